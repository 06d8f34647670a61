#pragma once
// The framing of a BUFR file, walked before the ecCodes library sees any of
// it: where each message starts and ends, its edition, subsets and
// descriptors, and whether its sections add up to its length.
//
// A file is BUFR messages one after the other, each "BUFR", three bytes of
// total length and the edition; sections 1 to 4 with their own lengths; and
// "7777". Between messages a bulletin may carry its GTS envelope: the start
// and end of a transmission (SOH, ETX), a sequence number, the heading line
// (IUSD40 OKLI 201800), CR CR LF, NNNN.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace convcast::import_detail::bufr {

struct Message {
    int number = 0;          // from 1, in file order
    std::size_t offset = 0;  // of "BUFR"
    std::size_t length = 0;  // the total length section 0 declares
    int edition = 0;
    int subsets = 0;
    bool compressed = false;
    std::vector<int> descriptors;  // of section 3, as FXXYYY (309052)
    std::size_t section_3 = 0;     // where section 3 starts, from "BUFR"
    int master_table = 0;          // of section 1: 0 for meteorology
    int master_version = 0;        // the version of the WMO tables the message was written with
    std::string fault;             // why the message cannot be decoded; empty when it can
};

struct Framing {
    std::vector<Message> messages;
    std::vector<std::string> notes;  // bytes between messages that are neither envelope nor BUFR
};

// The messages of `content`. A message whose lengths do not add up, that is
// cut short or that lacks its "7777" gets a fault; the walk goes on at the
// next "BUFR" after its start.
[[nodiscard]] Framing frame(std::string_view content);

// The bytes of the message as the library is given them. The operators that
// attach quality information, substituted values or statistics to the data
// before them (2 22 000 to 2 25 000, 2 32 000, 2 35 000 to 2 37 000) and
// their bitmaps are of no use to a profile, and ecCodes 2.28 crashes or
// loses memory when such a bitmap is damaged (a data-present bitmap of no
// values): the descriptors from the first of these operators on are cut
// from a copy of section 3, the lengths set to match. The data that follows
// them in section 4 is then not read. `master_version`, when given, replaces
// the version of the tables in section 1. Other messages are passed unchanged.
[[nodiscard]] std::string library_bytes(std::string_view content, const Message& message,
                                        std::optional<int> master_version = std::nullopt);

// The version to read a message of `wanted` with, among the versions of the
// tables at hand: itself when at hand, else the next one above (WMO tables
// only add entries from one version to the next), else the highest; nothing
// when none is at hand.
[[nodiscard]] std::optional<int> table_version_to_use(int wanted, const std::vector<int>& at_hand);

// True for 2 22 000 and its kin above.
[[nodiscard]] bool is_bitmap_operator(int fxxyyy);

// "3 09 052" for 309052.
[[nodiscard]] std::string descriptor_text(int fxxyyy);

}  // namespace convcast::import_detail::bufr
