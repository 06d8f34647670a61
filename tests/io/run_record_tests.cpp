// output.digest, the record of what made a folder's output.dat, and the
// renaming of an earlier run's outputs by a run that fails.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "io/run_record.h"
#include "test_support.h"

namespace convcast {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::slurp;
using testing::spit;

// A record goes to text and back. The text is checked for its heading and one setting line, and
// the record read back is compared with the one written.
TEST(RunRecord, ReadsBackAsWrittenWithEveryValueExact) {
    RunRecord record;
    record.version = "0.1.0";
    record.settings = default_settings();
    record.settings.mixing_coefficient = 0.1 + 0.2;  // 0.30000000000000004: no digit may be lost
    // A whole number held as a double has to appear in the text without a decimal point or
    // exponent, as "2500".
    record.settings.cloud_radius_m = 2500;
    record.report_digest = content_digest("report");
    record.sounding_digest = content_digest("sounding");
    record.winds_digest = no_file_digest;
    const std::string text = run_record_text(record);
    EXPECT_THAT(text, ::testing::StartsWith("convcast run record: what made output.dat in this folder"));
    EXPECT_THAT(text, ::testing::HasSubstr("\nsetting cloud_radius_m 2500\n"));
    const std::optional<RunRecord> back = read_run_record(text);
    ASSERT_TRUE(back);
    EXPECT_TRUE(record_differences(record, *back).empty());
    // This exact comparison of doubles does not rely on record_differences: a value shortened to
    // 0.3 on the way through the text would fail here.
    EXPECT_EQ(back->settings.mixing_coefficient, 0.1 + 0.2);

    // FNV-1a 64 of the published test vectors.
    EXPECT_EQ(content_digest(""), "cbf29ce484222325");
    EXPECT_EQ(content_digest("a"), "af63dc4c8601ec8c");
    EXPECT_EQ(content_digest("foobar"), "85944171f73967e8");
}

TEST(RunRecord, AnythingElseIsNoRecord) {
    RunRecord record;
    record.settings = default_settings();
    // Fixed digits let a case below name the whole "output.dat" line that it removes.
    record.report_digest = record.sounding_digest = "0123456789abcdef";
    record.winds_digest = no_file_digest;
    const std::string text = run_record_text(record);
    // Takes out one whole line, newline included, so no blank line stays behind. The line has to
    // be in the text: otherwise find gives npos and erase throws, so a case can't pass by accident
    // on unchanged text.
    const auto without = [&](const std::string& line) {
        std::string t = text;
        t.erase(t.find(line), line.size());
        return t;
    };
    // Each case starts from the same complete text. The replaced nz line is added at the end, not
    // in its old place.
    const struct {
        const char* name;
        std::string text;
    } bad[] = {
        {"empty", ""},
        {"another heading", "x" + text},
        {"a setting missing", without("setting nz 81\n")},
        {"the report's digest missing", without("output.dat 0123456789abcdef\n")},
        {"an unknown setting", text + "setting nzz 81\n"},
        {"a value that is no number", without("setting nz 81\n") + "setting nz eighty\n"},
        {"an unknown line", text + "colour blue\n"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(read_run_record(c.text));
    }
}

// All files renamed by one run share one ending. In the third case output.dat.old is free, but
// case.svg.old exists, so all three files take .old.2.
TEST(RetireEarlierOutputs, RenamesTheGroupToTheFirstFreeEndingAndOverwritesNothing) {
    const std::vector<std::string> group(std::begin(earlier_output_names), std::end(earlier_output_names));
    const struct {
        const char* name;
        std::vector<std::string> before;  // files in the folder, each holding its own name
        // Compared as a vector, so the order of the renames counts too; the folder's listing has
        // no fixed order and is compared as a set.
        std::vector<std::string> renames;
        std::set<std::string> after;
    } cases[] = {
        {"nothing to rename", {"error.log"}, {}, {"error.log"}},
        {"report and page",
         {"output.dat", "case.svg"},
         {"output.dat to output.dat.old", "case.svg to case.svg.old"},
         {"output.dat.old", "case.svg.old"}},
        {"an earlier .old of one of them is kept",
         {"output.dat", "case.svg", "output.digest", "case.svg.old"},
         {"output.dat to output.dat.old.2", "case.svg to case.svg.old.2", "output.digest to output.digest.old.2"},
         {"case.svg.old", "output.dat.old.2", "case.svg.old.2", "output.digest.old.2"}},
        {"and so is a second",
         {"output.dat", "output.dat.old", "output.dat.old.2"},
         {"output.dat to output.dat.old.3"},
         {"output.dat.old", "output.dat.old.2", "output.dat.old.3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        // With its own name as content, a file can still be recognised after a rename.
        for (const std::string& name : c.before) spit(dir / name, name);
        EXPECT_EQ(retire_earlier_outputs(dir.path(), group), c.renames);
        std::set<std::string> after;
        for (const auto& entry : fs::directory_iterator(dir.path())) after.insert(entry.path().filename().string());
        EXPECT_EQ(after, c.after);
        for (const std::string& rename : c.renames) {  // each file's bytes under its new name
            // For "output.dat to output.dat.old", the separator is at 10 and the new name starts
            // at 14, four characters on.
            const std::size_t to = rename.find(" to ");
            EXPECT_EQ(slurp(dir / rename.substr(to + 4)), rename.substr(0, to));
        }
        // A file still under its old name must hold its old bytes: a case.svg.old overwritten by
        // the rename would hold "case.svg". Names that are gone were checked above under their new
        // ones.
        for (const std::string& name : c.before)
            if (after.count(name) != 0) {
                EXPECT_EQ(slurp(dir / name), name);
            }
    }
    // With no renames there is no note at all, rather than one with an empty list.
    EXPECT_FALSE(retired_outputs_note({}));
    EXPECT_EQ(*retired_outputs_note({"output.dat to output.dat.old"}),
              "this run made no forecast; the outputs of an earlier run are renamed so that none looks current: "
              "output.dat to output.dat.old");
}

}  // namespace
}  // namespace convcast
