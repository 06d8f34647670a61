// BUFR TEMP: the framing walk on the files of tests/data/formats/bufr/ and
// on damaged copies of them; the ascents as ecCodes decodes them, checked
// against values read by hand from the bits of section 4.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "files/files.h"
#include "formats/bufr_temp.h"
#include "formats/import.h"
#include "test_support.h"

namespace convcast {
namespace {

namespace bufr = import_detail::bufr;

std::string bufr_file(const std::string& name) {
    return read_file(testing::source_dir() / "tests" / "data" / "formats" / "bufr" / name);
}

const std::string praha_file = "IUSD40_OKLI.bufr";
const std::string lindenberg_file = "VerticalSoundings_Radiosonde.buf";
const std::string giles_file = "IUSK73_AMMC_040000.bufr";
const std::string ship_file = "upper_air_temp_ship-1.0-binary_raw-binary-1.0_202601060000_LRYQE3U_orig.bufr";
const std::string japan_file = "A_IUSC10RJTD280000_C_RJTD_20191028021231_41.bufr";
const std::string alaska_file = "temp_101.bufr";

ImportOptions with_index(int index) {
    ImportOptions o;
    o.index = index;
    return o;
}

// Decoding a high-resolution ascent takes a while: each is imported once.
const ImportedSounding& imported(const std::string& file_name, int index) {
    static std::map<std::pair<std::string, int>, ImportedSounding> done;
    const auto key = std::make_pair(file_name, index);
    auto it = done.find(key);
    if (it == done.end()) it = done.emplace(key, import_sounding(bufr_file(file_name), with_index(index))).first;
    return it->second;
}

std::string refusal(const std::string& content, const ImportOptions& options = {}) {
    try {
        (void)import_sounding(content, options);
    } catch (const ImportError& e) {
        return e.message();
    }
    return "imported";
}

void put_length(std::string& bytes, std::size_t at, std::uint32_t length) {
    bytes[at] = static_cast<char>(length >> 16);
    bytes[at + 1] = static_cast<char>(length >> 8);
    bytes[at + 2] = static_cast<char>(length);
}

TEST(BufrFraming, EveryMessageOfTheFilesAndTheirEnvelopes) {
    const struct {
        const std::string& file_name;
        std::vector<std::size_t> offsets;  // of "BUFR"
        int edition;
        int subsets;
        int first_descriptor;
    } cases[] = {
        {praha_file, {31, 1892, 3605, 4926}, 3, 1, 309052},  // each in its SOH ... ETX envelope
        {alaska_file, {0, 1470, 3386, 5060}, 3, 1, 309007},
        {lindenberg_file, {0}, 4, 1, 309057},
        {giles_file, {0}, 4, 1, 309052},
        {ship_file, {21}, 4, 1, 309057},  // heading before, NNNN after
        {japan_file, {21}, 4, 6, 309052},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file_name);
        const std::string content = bufr_file(c.file_name);
        EXPECT_EQ(detect_format(content), SourceFormat::bufr_temp);
        const bufr::Framing f = bufr::frame(content);
        EXPECT_TRUE(f.notes.empty()) << f.notes.front();
        ASSERT_EQ(f.messages.size(), c.offsets.size());
        for (std::size_t k = 0; k < c.offsets.size(); ++k) {
            const bufr::Message& m = f.messages[k];
            EXPECT_EQ(m.fault, "");
            EXPECT_EQ(m.offset, c.offsets[k]);
            EXPECT_EQ(m.edition, c.edition);
            EXPECT_EQ(m.subsets, c.subsets);
            EXPECT_FALSE(m.compressed);
            ASSERT_FALSE(m.descriptors.empty());
            EXPECT_EQ(m.descriptors[0], c.first_descriptor);
        }
    }
    EXPECT_EQ(bufr::descriptor_text(309052), "3 09 052");
    EXPECT_EQ(bufr::descriptor_text(31002), "0 31 002");
}

// Damage done to the second message of Praha (at byte 1892, 1678 bytes,
// edition 3: section 1 of 18 bytes, no section 2, section 3 of 10 bytes).
TEST(BufrFraming, DamagedMessagesAreNamedBeforeTheLibrarySeesThem) {
    const std::string praha = bufr_file(praha_file);
    const std::size_t at = 1892;
    const struct {
        const char* damage;
        std::string bytes;
        std::string fault;
    } cases[] = {
        {"cut short", praha.substr(0, at + 900),
         "it declares 1678 bytes, but the file ends 900 bytes after its start: the message is cut short"},
        {"cut inside section 0", praha.substr(0, at + 6), "the file ends inside its first 8 bytes"},
        {"no 7777", [&] { std::string b = praha; b[at + 1677] = '6'; return b; }(),
         "it does not end in \"7777\" where its length (1678 bytes) says"},
        {"total length one byte short", [&] { std::string b = praha; put_length(b, at + 4, 1677); return b; }(),
         "it does not end in \"7777\" where its length (1677 bytes) says"},
        {"section 1 too long", [&] { std::string b = praha; put_length(b, at + 8, 4000); return b; }(),
         "section 1 declares 4000 bytes, more than the 1666 left in the message"},
        {"section 3 too short", [&] { std::string b = praha; put_length(b, at + 26, 5); return b; }(),
         "section 3 declares 5 bytes, fewer than the 9 it needs"},
        {"section 4 shorter than its data", [&] { std::string b = praha; put_length(b, at + 36, 1000); return b; }(),
         "its sections end 638 bytes before its \"7777\""},
        {"no subset", [&] { std::string b = praha; b[at + 30] = 0; b[at + 31] = 0; return b; }(),
         "section 3 declares no subset"},
        {"edition 1", [&] { std::string b = praha; b[at + 7] = 1; return b; }(),
         "BUFR edition 1; editions 3 and 4 are read"},
        {"edition 2", [&] { std::string b = praha; b[at + 7] = 2; return b; }(),
         "BUFR edition 2; editions 3 and 4 are read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        const bufr::Framing f = bufr::frame(c.bytes);
        ASSERT_GE(f.messages.size(), 2u);
        EXPECT_EQ(f.messages[0].fault, "");
        EXPECT_EQ(f.messages[1].offset, at);
        EXPECT_EQ(f.messages[1].fault, c.fault);
    }
    // Bytes between messages that are no envelope are noted and passed over.
    std::string junk = praha;
    junk[at - 5] = '\xFE';
    const bufr::Framing f = bufr::frame(junk);
    EXPECT_EQ(f.messages.size(), 4u);
    EXPECT_EQ(f.notes, std::vector<std::string>{
                           "bytes 1857 to 1891 are neither a BUFR message nor the heading of a bulletin; passed over"});
}

// temp_101.bufr, message 1: 3 09 007, the wind shear (1 04 000 ...), then
// the quality information (2 22 000 and its data-present bitmap), which the
// library is not given.
TEST(BufrFraming, TheQualityInformationIsCutFromWhatTheLibraryReads) {
    const std::string alaska = bufr_file(alaska_file);
    const bufr::Framing f = bufr::frame(alaska);
    const bufr::Message& m = f.messages[0];
    ASSERT_EQ(m.descriptors.size(), 16u);
    EXPECT_EQ(m.descriptors[7], 222000);
    EXPECT_TRUE(bufr::is_bitmap_operator(222000));
    EXPECT_TRUE(bufr::is_bitmap_operator(237000));
    EXPECT_FALSE(bufr::is_bitmap_operator(207001));
    EXPECT_FALSE(bufr::is_bitmap_operator(222255));
    const std::string bytes = bufr::library_bytes(alaska, m);
    // Section 3 of 40 bytes (16 descriptors and a pad byte) becomes 22 (7).
    EXPECT_EQ(bytes.size(), m.length - 18);
    const bufr::Framing cut = bufr::frame(bytes);
    ASSERT_EQ(cut.messages.size(), 1u);
    EXPECT_EQ(cut.messages[0].fault, "");
    EXPECT_EQ(cut.messages[0].descriptors,
              (std::vector<int>{309007, 104000, 31001, 7004, 8001, 11061, 11062}));
    // A message without such operators goes to the library as it is.
    const std::string praha = bufr_file(praha_file);
    const bufr::Framing praha_framing = bufr::frame(praha);
    const bufr::Message& p = praha_framing.messages[0];
    EXPECT_EQ(bufr::library_bytes(praha, p), praha.substr(p.offset, p.length));
}

TEST(BufrFraming, AVersionOfTheTablesTheLibraryLacksIsReadWithTheNextOne) {
    const std::vector<int> at_hand = {2, 6, 7, 8, 13, 39};
    const struct {
        int wanted;
        std::optional<int> used;
    } cases[] = {{13, 13}, {2, 2}, {3, 6}, {0, 2}, {9, 13}, {40, 39}, {255, 39}};
    for (const auto& c : cases) EXPECT_EQ(bufr::table_version_to_use(c.wanted, at_hand), c.used) << c.wanted;
    EXPECT_EQ(bufr::table_version_to_use(13, {}), std::nullopt);
}

TEST(BufrImport, ABuildWithoutTheLibrarySaysSo) {
    if (bufr_supported()) GTEST_SKIP() << "built with ecCodes";
    EXPECT_EQ(refusal(bufr_file(praha_file)),
              "this is a BUFR file, and this convcast was built without the ecCodes library (configure with "
              "-DCONVCAST_ECCODES=ON and the package libeccodes-dev)");
}

class BufrWithLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bufr_supported()) GTEST_SKIP() << "built without ecCodes";
    }
};

TEST_F(BufrWithLibrary, EveryFileImportsItsAscents) {
    const struct {
        const std::string& file_name;
        int index;
        int count;
        const char* description;
        const char* surface;  // the first level as imported
        std::size_t levels;
    } cases[] = {
        {praha_file, 1, 4, "11520 50.00833N 14.44806E 302 m, launch 2007-11-20 17:30:00Z", "982.3 2.05 -0.85", 60},
        {praha_file, 2, 4, "11520 50.00833N 14.44806E 302 m, launch 2007-11-20 11:15:00Z", "982.5 2.45 -0.75", 48},
        {praha_file, 3, 4, "11520 50.00833N 14.44806E 302 m, launch 2007-11-20 05:29:00Z", "981.6 1.15 -0.65", 42},
        {praha_file, 4, 4, "11520 50.00833N 14.44806E 302 m, launch 2007-11-19 23:15:00Z", "982.6 0.65 -0.85", 51},
        {lindenberg_file, 1, 1, "10393 52.2093N 14.12041E 103.8 m, launch 2023-08-27 22:45:40Z", "996.43 15.6 14.31", 1836},
        {giles_file, 1, 1, "94461 25.0341S 128.301E 598 m, launch 2016-04-03 23:15:38Z", "950 24.2 6.97", 1448},
        {ship_file, 1, 1, "LRYQE3U 51.07554N 11.99987W 40 m, launch 2026-01-05 22:35:00Z", "1020.72 8.2 0", 287},
        {alaska_file, 1, 4, "70219 60.77N 161.83W 44 m, launch 2012-10-30 00:00Z", "1020 -1.05 -2.75", 49},
        {alaska_file, 4, 4, "70361 59.52N 139.67W 13 m, launch 2012-10-30 00:00Z", "1012 1.65 -4.35", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file_name + " " + std::to_string(c.index));
        const ImportedSounding& s = imported(c.file_name, c.index);
        EXPECT_EQ(s.format, SourceFormat::bufr_temp);
        EXPECT_EQ(s.sounding_number, c.index);
        EXPECT_EQ(s.sounding_count, c.count);
        EXPECT_EQ(s.description, c.description);
        ASSERT_GE(s.levels.size(), 2u);
        const ImportedLevel& first = s.levels[0];
        EXPECT_EQ(first.pressure_hpa.text + " " + first.temperature_c.text + " " + first.dew_point_c.text, c.surface);
        if (c.levels > 0) {
            EXPECT_EQ(s.levels.size(), c.levels);
        }
        EXPECT_TRUE(s.notes.empty());
        for (std::size_t k = 1; k < s.levels.size(); ++k)
            ASSERT_LT(s.levels[k].pressure_hpa.value, s.levels[k - 1].pressure_hpa.value) << s.levels[k].where;
    }
}

// The levels at 850, 500 and 300 hPa. The raw integers were read by hand
// from section 4 (bit offsets counted from the first bit after its 4-byte
// header) with the widths, scales and references of WMO table B: pressure
// 0 07 004 in 10 Pa (1 Pa in 3 09 057), temperatures 0 12 101 and 0 12 103
// in 0.01 K (0 12 001 and 0 12 003 in 0.1 K in 3 09 007).
TEST_F(BufrWithLibrary, LevelsDecodedByHandFromTheBits) {
    const struct {
        const std::string& file_name;
        int index;
        const char* pressure;
        const char* temperature;
        const char* dew_point;
        const char* bits;
    } cases[] = {
        {praha_file, 1, "850", "7.35", "-14.65", "level 10: p 8500 (bits 1883-1896), T 28050 (1965-1980), Td 25850 (1981-1996)"},
        {praha_file, 1, "500", "-17.15", "-20.25", "level 23: p 5000 (4067-4080), T 25600 (4149-4164), Td 25290 (4165-4180)"},
        {praha_file, 1, "300", "-46.15", "-59.85", "level 38: p 3000 (6587-6600), T 22700 (6669-6684), Td 21330 (6685-6700)"},
        {praha_file, 4, "850", "5.55", "-4.15", "level 11: p 8500 (bits 2051-2064), T 27870 (2133-2148), Td 26900"},
        {praha_file, 4, "500", "-20.35", "-45.15", "level 21: p 5000 (3731-3744), T 25280 (3813-3828), Td 22800"},
        {praha_file, 4, "300", "-48.25", "-55.55", "level 32: p 3000 (5579-5592), T 22490 (5661-5676), Td 21760"},
        {lindenberg_file, 1, "850", "8.63", "4.62", "level 288: p 85000 (51467-51484), T 28178 (51557-51572), Td 27777"},
        {lindenberg_file, 1, "500", "-15.02", "-16.94", "level 1092: p 50000 (192971-192988), T 25813, Td 25621"},
        {lindenberg_file, 1, "300", "-38.26", "-42.55", "level 1837: p 30000 (324091-324108), T 23489, Td 23060"},
        {giles_file, 1, "850", "22.07", "-0.83", "level 88: p 8500 (14987-15000), T 29522, Td 27232"},
        // Level 478 is a sample at 500 hPa; the standard level 479 repeats the pressure and is left out.
        {giles_file, 1, "500", "-5.68", "-46.62", "level 478: p 5000 (80507-80520), T 26747, Td 22653"},
        {giles_file, 1, "300", "-34.07", "-45.31", "level 800: p 3000 (134603-134616), T 23908, Td 22784"},
        {ship_file, 1, "850", "-4.39", "-11.47", "level 28: p 85000 (5707-5724), T 26876, Td 26168"},
        {ship_file, 1, "500", "-27.99", "-32.11", "level 99: p 50000 (18203-18220), T 24516, Td 24104"},
        {ship_file, 1, "300", "-54.28", "-58.1", "level 157: p 30000 (28411-28428), T 21887, Td 21505"},
        {alaska_file, 1, "850", "-8.25", "-10.45", "level 11: p 8500 (1012-1025), T 2649 (1050-1061), Td 2627"},
        {alaska_file, 1, "500", "-24.25", "-43.25", "level 23: p 5000 (2008-2021), T 2489 (2046-2057), Td 2299"},
        {alaska_file, 1, "300", "-47.05", "-59.05", "level 29: p 3000 (2506-2519), T 2261 (2544-2555), Td 2141"},
        {alaska_file, 2, "850", "-15.45", "-17.85", "level 9: p 8500 (846-859), T 2577 (884-895), Td 2553 (896-907)"},
        {alaska_file, 2, "500", "-36.85", "-40.65", "level 25: p 5000 (2174-2187), T 2363 (2212-2223), Td 2325"},
        {alaska_file, 2, "300", "-52.05", "-68.05", "level 41: p 3000 (3502-3515), T 2211 (3540-3551), Td 2051"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file_name + ": " + c.bits);
        const ImportedSounding& s = imported(c.file_name, c.index);
        const auto it = std::find_if(s.levels.begin(), s.levels.end(),
                                     [&c](const ImportedLevel& l) { return l.pressure_hpa.text == c.pressure; });
        ASSERT_NE(it, s.levels.end());
        EXPECT_EQ(it->where, std::string(c.bits).substr(0, std::string(c.bits).find(':')));
        EXPECT_EQ(it->temperature_c.text, c.temperature);
        EXPECT_EQ(it->dew_point_c.text, c.dew_point);
    }
}

// What the profile leaves out: the standard level below the ground, the
// pressures of the wind-shear levels, the samples whose pressure repeats.
TEST_F(BufrWithLibrary, BelowTheGroundWindShearAndRepeatedPressures) {
    // Praha, message 1: 82 levels and one wind-shear level (83 pressures);
    // level 1, 1000 hPa, lies below the surface at 982.3 hPa.
    const ImportedSounding praha = import_sounding(bufr_file(praha_file), {});
    EXPECT_EQ(praha.levels[0].where, "level 2");
    EXPECT_EQ(praha.levels.size() + praha.left_out.size(), 81u);
    EXPECT_EQ(praha.left_out.back().where, "level 82");

    // Giles: 2743 samples at 1 to 2 s, pressures in 10 Pa steps; 1000 hPa
    // below the ground first, the 10 hPa standard level (never reached,
    // no values) last.
    const ImportedSounding& giles = imported(giles_file, 1);
    EXPECT_EQ(giles.levels.size() + giles.left_out.size(), 2742u);
    std::size_t repeated = 0, above_top = 0, missing = 0;
    for (const LeftOutLevel& l : giles.left_out) {
        repeated += l.reason == LeftOutReason::pressure_not_decreasing;
        above_top += l.reason == LeftOutReason::above_top;
        missing += l.reason == LeftOutReason::missing_value;
    }
    EXPECT_EQ(repeated, 3u);
    EXPECT_EQ(above_top, 1290u);
    EXPECT_EQ(missing, 1u);
    EXPECT_EQ(giles.left_out.front().detail, "pressure 500 not below 500 of level 478");

    // With a lower top the samples that repeat above 100 hPa are counted too.
    ImportOptions low;
    low.top_hpa = 10;
    const ImportedSounding whole = import_sounding(bufr_file(giles_file), low);
    std::size_t repeated_whole = 0;
    for (const LeftOutLevel& l : whole.left_out) repeated_whole += l.reason == LeftOutReason::pressure_not_decreasing;
    EXPECT_GT(repeated_whole, repeated);
    EXPECT_EQ(whole.levels.size() + whole.left_out.size(), 2742u);
}

TEST_F(BufrWithLibrary, AscentsChosenByIndexOrDate) {
    const std::string praha = bufr_file(praha_file);
    const struct {
        const char* date;
        int number;
    } cases[] = {
        {"2007112018", 1},  // the nominal hours of section 1
        {"2007112012", 2},
        {"2007112006", 3},
        {"2007112000", 4},
        {"2007112017", 1},  // or the hour of the launch
        {"2007111923", 4},
    };
    for (const auto& c : cases) {
        ImportOptions o;
        o.date = c.date;
        EXPECT_EQ(import_sounding(praha, o).sounding_number, c.number) << c.date;
    }
    ImportOptions o;
    o.date = "2007112100";
    EXPECT_EQ(refusal(praha, o), "no sounding of 2007112100 in the file; it holds 2007112018, 2007112012, 2007112006, "
                                 "2007112000");
    EXPECT_EQ(refusal(praha, with_index(5)), "sounding 5 asked for, but the file holds 4");
}

// The Japanese bulletin holds the part above 100 hPa of six ascents, one a
// subset: each is refused saying so.
TEST_F(BufrWithLibrary, AMessageOfTheUpperPartOnlyIsRefusedSayingWhy) {
    const std::string japan = bufr_file(japan_file);
    const char* stations[] = {"47401", "47412", "47418", "47580", "47582", "47600"};
    for (int k = 1; k <= 6; ++k) {
        const std::string why = refusal(japan, with_index(k));
        SCOPED_TRACE(why);
        EXPECT_EQ(why.rfind("message 1, subset " + std::to_string(k) + " (" + stations[k - 1], 0), 0u);
        EXPECT_NE(why.find("hPa): the message holds the upper part of the ascent only, and none of its levels has a "
                           "dew point"),
                  std::string::npos);
    }
    EXPECT_EQ(refusal(japan),
              "message 1, subset 1 (47401 45.415N 141.67888E 2.9 m, launch 2019-10-27 23:30:00Z): its 44 levels lie "
              "above 100 hPa (98.7 to 6.7 hPa): the message holds the upper part of the ascent only, and none of its "
              "levels has a dew point");
}

TEST_F(BufrWithLibrary, DamagedFilesAreRefusedOrReadAroundTheDamage) {
    const std::string praha = bufr_file(praha_file);
    // Cut inside message 3: messages 1 and 2 still import.
    const ImportedSounding cut = import_sounding(praha.substr(0, 4000), with_index(2));
    EXPECT_EQ(cut.sounding_count, 2);
    EXPECT_EQ(cut.notes, std::vector<std::string>{"message 3 (byte 3605): it declares 1286 bytes, but the file ends 395 "
                                                  "bytes after its start: the message is cut short; skipped"});
    // A message whose data section is cut, its lengths made to agree: the
    // library cannot decode it, and says so.
    std::string short_data = praha.substr(0, 31 + 1000);
    std::string message = praha.substr(31, 1826);
    message.resize(996);
    message += "7777";
    put_length(message, 4, 1000);
    put_length(message, 8 + 18 + 10, 1000 - 4 - 8 - 18 - 10);
    const std::string why = refusal(message);
    EXPECT_EQ(why.rfind("no BUFR TEMP ascent in the file; it holds 1 message: message 1 (byte 0): ecCodes cannot ", 0),
              0u)
        << why;
    // The data-present bitmap of the quality information given no values
    // (its replication factor, bits 6460-6475 of section 4 of message 1 of
    // temp_101.bufr, set to 0) crashed ecCodes: the profile before it reads
    // as from the undamaged message.
    const std::string alaska = bufr_file(alaska_file).substr(0, 1470);
    std::string no_bitmap = alaska;
    no_bitmap[930] = 0;
    no_bitmap[931] = 0;
    EXPECT_EQ(format_input_dat(import_sounding(no_bitmap, {})), format_input_dat(import_sounding(alaska, {})));
    // A message of a version of the WMO tables that the library lacks (it
    // stopped the process) is read with the next version it has.
    std::string future = praha.substr(0, 31 + 1826);
    future[31 + 8 + 10] = 45;  // section 1 of edition 3, octet 11
    const ImportedSounding read = import_sounding(future, {});
    EXPECT_EQ(format_input_dat(read), format_input_dat(import_sounding(praha, {})));
    ASSERT_EQ(read.notes.size(), 1u);
    EXPECT_EQ(read.notes[0].rfind("message 1 (byte 31): written with version 45 of the WMO tables, which ecCodes does "
                                  "not have (it has ",
                                  0),
              0u);
    // Every prefix of a message: refused with a message, never a crash.
    const std::string first = praha.substr(0, 31 + 1826);
    for (std::size_t n = 8; n < first.size(); n += 97) EXPECT_NE(refusal(first.substr(0, n)), "imported") << n;
}

}  // namespace
}  // namespace convcast
