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

// "3 09 052" for 309052.
[[nodiscard]] std::string descriptor_text(int fxxyyy);

}  // namespace convcast::import_detail::bufr
