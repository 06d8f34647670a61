/*
 * Runs the program's plot command on case folders and checks the SVG page it writes. Each page
 * test sets up a folder with settings and a sounding, runs the program, lets xmllint check the
 * file and then loads it into a Page, whose elements are searched by id, class and text. These
 * searches rest on XmlReader, so its strictness is tested first. Where possible the expected
 * values come from outside the page: from output.dat, from a run made in the test's own process,
 * or from indices computed from the same sounding.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "common/text_output.h"
#include "program.h"
#include "io/case_run.h"
#include "forecast/settings_fixture.h"
#include "common/number_reader.h"
#include "indices/indices.h"
#include "sounding/sounding_file.h"
#include "test_support.h"
#include "xml_reader.h"

namespace convcast {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::ProgramRun;
using testing::run_program;
using testing::ScratchDir;
using testing::slurp;
using testing::spit;
using testing::XmlElement;
using testing::XmlReader;

// The good document mixes what the reader must cope with: a declaration, both kinds of quotes,
// entities, a comment and an element closed in its own tag.
TEST(XmlReader, AcceptsAWellFormedDocumentAndRejectsEachFault) {
    const auto root = XmlReader::parse("<?xml version=\"1.0\"?>\n<svg a=\"1\" b='&amp;'><g><text>x &lt; y</text></g>"
                                       "<!-- note --><rect/></svg>\n");
    EXPECT_EQ(root->name, "svg");
    // Attribute values and texts come back decoded, so the tests can search for plain characters.
    EXPECT_EQ(root->attributes.at("b"), "&");
    EXPECT_EQ(root->all_text(), "x < y");

    // Each string has a single fault, for example a wrong closing tag, a second root, an attribute
    // given twice, a bare ampersand, an entity XML does not define, text before the root, or no
    // space between two attributes. A reader that let one through could hide the same fault in a
    // page.
    for (const char* bad : {"<svg><g></svg>", "<svg></svg><svg></svg>", "<svg a=1></svg>", "<svg a=\"1\" a=\"2\"/>",
                            "<svg>a & b</svg>", "<svg>&nbsp;</svg>", "<svg><text>1 < 2</text></svg>", "<svg>",
                            "text<svg/>", "<svg a=\"x<y\"/>", "<svg a=\"1\"b=\"2\"/>"}) {
        EXPECT_THROW(XmlReader::parse(bad), std::runtime_error) << bad;
    }
}

// The page of a case, parsed, with lookups by id and by class.
struct Page {
    // Must stay declared before root: members are initialised in this order, and root is parsed
    // from these bytes.
    std::string bytes;
    std::unique_ptr<XmlElement> root;
    // Plain pointers into the tree that root owns, valid only as long as the Page lives.
    std::vector<const XmlElement*> elements;

    // A page that is not well formed throws here, which ends the test before any lookup.
    explicit Page(const fs::path& file) : bytes(slurp(file)), root(XmlReader::parse(bytes)) {
        root->collect(elements);
    }
    // Gives the first element with the id, or null when there is none. Tests that need the element
    // go through part instead.
    [[nodiscard]] const XmlElement* by_id(const std::string& id) const {
        for (const XmlElement* e : elements) {
            const auto it = e->attributes.find("id");
            if (it != e->attributes.end() && it->second == id) return e;
        }
        return nullptr;
    }
};

// The class attribute must equal cls as a whole; an element with two classes is not found by one
// of them. Searching within one panel keeps the legend's samples out of the counts.
std::vector<const XmlElement*> with_class(const XmlElement& within, const std::string& name, const std::string& cls) {
    std::vector<const XmlElement*> all, found;
    within.collect(all);
    for (const XmlElement* e : all) {
        const auto it = e->attributes.find("class");
        if (e->name == name && it != e->attributes.end() && it->second == cls) found.push_back(e);
    }
    return found;
}

std::string collapse_spaces(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // Drops a space at the start or after another space, so only the first of a run is kept.
        // One may remain at the end, which the loop below removes.
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Every text of an element, one string each, with runs of spaces collapsed as a renderer shows them.
std::vector<std::string> texts_of(const XmlElement& within) {
    std::vector<const XmlElement*> all;
    within.collect(all);
    std::vector<std::string> texts;
    for (const XmlElement* e : all)
        if (e->name == "text") texts.push_back(collapse_spaces(e->all_text()));
    return texts;
}

// The part must lie within a single text element; words split over two elements are not joined.
// Runs of spaces are already collapsed, so the part must be written with single ones.
bool has_text_containing(const XmlElement& within, const std::string& part) {
    const auto texts = texts_of(within);
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// The report's lines as a reader sees them, without the empty ones.
std::vector<std::string> report_lines(const fs::path& output_dat) {
    std::vector<std::string> lines;
    // The report is in code page 1251 and the page in UTF-8, so the bytes are converted before the
    // two can be compared.
    for (const std::string& line : testing::split(cp1251_to_utf8(slurp(output_dat)), '\n')) {
        std::string text = line;
        // The lines end in CR LF, and splitting at the LF leaves the CR behind.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        const std::size_t first = text.find_first_not_of(' ');
        if (first != std::string::npos) lines.push_back(collapse_spaces(text.substr(first)));
    }
    return lines;
}

// libxml2's checker reads the page as well, besides the reader here.
void expect_xmllint_accepts(const fs::path& file) {
    // A missing tool is a failure and not a silent pass. It is non-fatal, so the test's other
    // checks still run.
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) {
        ADD_FAILURE() << "xmllint is needed to check " << file
                      << ": install the Debian package libxml2-utils (scripts/install-deps.sh installs it)";
        return;
    }
    // The path is quoted for the shell, since one test uses a folder name with an ampersand, a
    // space and angle brackets.
    const std::string command = "xmllint --noout " + testing::shell_quoted(file.string()) + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "xmllint rejects " << file;
}

// Throws instead of returning null, so that a missing part fails the test with its id in the
// message. The reference points into the page, which must outlive it.
const XmlElement& part(const Page& page, const std::string& id) {
    const XmlElement* e = page.by_id(id);
    if (!e) throw std::runtime_error("the page has no element with id " + id);
    return *e;
}

TEST(PlotPage, DeepStormShowsBothPanelsWithAxesLegendsAndTheReport) {
    ScratchDir dir;
    testing::make_case(dir / "oun_19970617_00z", "oun_19970617_00z");
    // The case folder is the working directory, so the relative output name ends up inside it.
    const ProgramRun run = run_program(dir / "oun_19970617_00z", {"plot", "-o", "page.svg"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path file = dir / "oun_19970617_00z" / "page.svg";
    expect_xmllint_accepts(file);
    const Page page(file);

    EXPECT_EQ(page.root->name, "svg");
    EXPECT_EQ(page.root->attributes.at("viewBox"), "0 0 210 297");  // A4 portrait, in mm
    EXPECT_EQ(page.root->attributes.at("width"), "210mm");
    EXPECT_EQ(page.root->attributes.at("height"), "297mm");
    for (const char* id : {"heading", "skew-t", "skew-t-legend", "section", "section-legend", "caption"})
        EXPECT_NE(page.by_id(id), nullptr) << id;

    const XmlElement& heading = part(page, "heading");
    // The numbers agree with each other: 1800 steps of 2 s are 3600 s, the 60.0 min shown.
    for (const char* text : {"oun_19970617_00z", "dz = 200 m", "nz = 81", "dt = 2 s", "1800 steps (60.0 min)"})
        EXPECT_TRUE(has_text_containing(heading, text)) << text;

    // Skew-T: its axes, every level of the conditioned sounding in both curves, the guide lines.
    int sounding_levels = 0;
    // The page does not state how many levels the sounding has after conditioning, so the case is
    // run again in this process and the hook notes the count.
    RunOptions options;
    options.on_prepared = [&](const Settings&, const ConditionedSounding& s, const EnvironmentProfile&) {
        sounding_levels = s.level_count;
    };
    // The hook fires during this call, so the count is 0 until it returns. It must come before the
    // curves are checked.
    ASSERT_EQ(run_case(dir / "oun_19970617_00z", options).outcome, RunOutcome::completed);
    const XmlElement& skew = part(page, "skew-t");
    for (const char* text : {"Pressure, hPa", "Temperature, °C", "Model height, km", "1000", "500", "100", "-40", "50"})
        EXPECT_TRUE(has_text_containing(skew, text)) << text;
    for (const char* curve : {"temperature", "dewpoint"}) {
        // Exactly one polyline per curve: the SVG writer breaks a line at a point that is not a
        // number, so a second one would mean a gap.
        const auto lines = with_class(skew, "polyline", curve);
        ASSERT_EQ(lines.size(), 1u) << curve;
        // The points are separated by spaces, so the number of pieces is the number of points. It
        // must equal the level count, with no level dropped.
        EXPECT_EQ(testing::split(lines[0]->attributes.at("points"), ' ').size(),
                  static_cast<std::size_t>(sounding_levels))
            << curve;
    }
    EXPECT_EQ(with_class(skew, "polyline", "cloud-t").size(), 1u);
    // A lower bound only, so that the spacing of the guide lines can change without breaking the
    // test.
    for (const char* guide : {"dry", "moist", "ratio"}) EXPECT_GE(with_class(skew, "polyline", guide).size(), 5u);
    // The sounding's parcels: the mixed layer's path with its CAPE shaded and
    // its levels marked, the most unstable one beside it, the indices box
    // with the values the indices give.
    EXPECT_EQ(with_class(skew, "polyline", "parcel").size(), 1u);
    EXPECT_EQ(with_class(skew, "polyline", "parcel-mu").size(), 1u);
    EXPECT_FALSE(with_class(skew, "polygon", "cape").empty());
    for (const char* level : {"LCL", "LFC", "EL"}) EXPECT_TRUE(has_text_containing(skew, level)) << level;
    // Computed from the same input.dat that the program read, so the box is compared with the
    // indices code and not with numbers typed in here.
    const Indices ix = compute_indices(read_sounding_levels(slurp(dir / "oun_19970617_00z" / "input.dat")));
    const XmlElement& box = part(page, "indices");
    EXPECT_TRUE(has_text_containing(box, "ML CAPE " + fixed_text(*ix.mixed_layer.cape_jkg, 0) + " J/kg"));
    EXPECT_TRUE(has_text_containing(box, "K index " + fixed_text(*ix.k_index, 1)));
    const XmlElement& skew_legend = part(page, "skew-t-legend");
    EXPECT_TRUE(has_text_containing(skew_legend, "mixed-layer parcel"));
    for (const char* text : {"temperature", "dew point", "cloud at its highest top", "14.2 km at", "isotherm",
                             "dry adiabat", "moist adiabat", "saturation mixing ratio"})
        EXPECT_TRUE(has_text_containing(skew_legend, text)) << text;

    // The section: shaded water, hail and updraft contours, freezing level, both hail layers.
    const XmlElement& section = part(page, "section");
    for (const char* text : {"Model time, min", "Height above the lowest level, km", "60"})
        EXPECT_TRUE(has_text_containing(section, text)) << text;
    // Only some shades and contours are asked for, and at least one element of each; their exact
    // number depends on the run.
    for (const char* shade : {"l1", "l3", "l5"}) EXPECT_FALSE(with_class(section, "rect", shade).empty()) << shade;
    for (const char* contour : {"hail1", "hail3", "up", "top-line"})
        EXPECT_FALSE(with_class(section, "polyline", contour).empty()) << contour;
    EXPECT_EQ(with_class(section, "line", "freezing").size(), 1u);
    EXPECT_EQ(with_class(section, "rect", "hail-dangerous").size(), 1u);
    EXPECT_EQ(with_class(section, "rect", "hail-severe").size(), 1u);
    const XmlElement& section_legend = part(page, "section-legend");
    for (const char* text : {"Cloud water + rain, g/m³", "≥ 4", "hail 0.1 g/m³", "updraft, m/s", "freezing level, 4.0 km",
                             "dangerous hail", "5.6 – 14.0 km", "6.0 – 13.8 km"})
        EXPECT_TRUE(has_text_containing(section_legend, text)) << text;

    // The caption holds the report's every line, in Russian, as output.dat has it.
    const XmlElement& caption = part(page, "caption");
    const std::vector<std::string> lines = report_lines(dir / "oun_19970617_00z" / "output.dat");
    // Nine lines are required first, because the loop below would pass on an empty list without
    // checking anything.
    ASSERT_EQ(lines.size(), 9u);
    for (const std::string& line : lines) EXPECT_TRUE(has_text_containing(caption, line)) << line;
    EXPECT_TRUE(has_text_containing(caption, "Гроза прогнозируется."));
}

// The counterpart of the deep storm: the run has no hail, so the layers and the contour must be
// absent while the legend and the caption say so in words.
TEST(PlotPage, StableSoundingHasNoHailLayers) {
    ScratchDir dir;
    testing::make_case(dir / "case", "oun_20130120_12z");
    // No output name is given, so the page gets the default one, case.svg, in the case folder.
    const ProgramRun run = run_program(dir / "case", {"plot"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    expect_xmllint_accepts(dir / "case" / "case.svg");
    const Page page(dir / "case" / "case.svg");
    const XmlElement& section = part(page, "section");
    EXPECT_TRUE(with_class(section, "rect", "hail-dangerous").empty());
    EXPECT_TRUE(with_class(section, "rect", "hail-severe").empty());
    EXPECT_TRUE(with_class(section, "polyline", "hail1").empty());
    const auto legend = texts_of(part(page, "section-legend"));
    // The whole text must be "none", once for each of the two hail layers.
    EXPECT_EQ(std::count(legend.begin(), legend.end(), "none"), 2);
    for (const std::string& line : report_lines(dir / "case" / "output.dat"))
        EXPECT_TRUE(has_text_containing(part(page, "caption"), line)) << line;
    EXPECT_TRUE(has_text_containing(part(page, "caption"), "Град опасного размера в облаке отсутствует"));
}

TEST(PlotPage, RunWithoutStepsAndAFolderNameThatNeedsEscaping) {
    ScratchDir dir;
    const fs::path folder = dir / "r&d <test>";
    fs::create_directories(folder);
    // The override gives a run of no steps, so there is a sounding to draw but no model history.
    spit(folder / "in_settings.dat", testing::settings_text({{15, "0"}}));
    fs::copy_file(testing::soundings_dir() / "oun_19970617_00z" / "input.dat", folder / "input.dat");
    // Here the folder is an argument and the working directory is its parent; the page must still
    // be written in the case folder.
    const ProgramRun run = run_program(dir.path(), {"plot", folder.string()}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    expect_xmllint_accepts(folder / "case.svg");
    const Page page(folder / "case.svg");
    // The search uses the plain name because the reader has decoded the entities. Written
    // unescaped, the name would have broken the XML.
    EXPECT_TRUE(has_text_containing(part(page, "heading"), "r&d <test>"));
    EXPECT_TRUE(has_text_containing(part(page, "heading"), "0 steps"));
    EXPECT_TRUE(has_text_containing(part(page, "section"), "No cloud top formed during the run"));
    EXPECT_TRUE(has_text_containing(part(page, "skew-t-legend"), "no cloud top in the run"));
    EXPECT_TRUE(with_class(part(page, "skew-t"), "polyline", "cloud-t").empty());
    // The sounding comes from the input and not from the steps, so its curve is drawn even when
    // the cloud's is not.
    EXPECT_EQ(with_class(part(page, "skew-t"), "polyline", "temperature").size(), 1u);
    EXPECT_TRUE(with_class(part(page, "section"), "rect", "l1").empty());
}

TEST(PlotPage, UnstableRunStillGivesAWellFormedPageWithTheWarning) {
    // A time step far too long for the grid: the state runs away and turns non-finite.
    ScratchDir dir;
    // Two folders with the same inputs, one for a plain run and one for a plot run, so that any
    // difference comes from plotting.
    for (const char* name : {"plain", "plot"}) {
        fs::create_directories(dir / name);
        spit(dir / name / "in_settings.dat", testing::settings_text({{14, "40.0"}}));
        fs::copy_file(testing::soundings_dir() / "oun_19970617_00z" / "input.dat", dir / name / "input.dat");
    }
    const ProgramRun plain = run_program(dir / "plain", {}, dir.path());
    const ProgramRun run = run_program(dir / "plot", {"plot"}, dir.path());
    // The plain run sets the standard: status 3 for a state that became non-finite. Plotting must
    // keep that status, the same error output and the same report, byte for byte.
    ASSERT_EQ(plain.status, 3) << plain.err;
    EXPECT_EQ(run.status, plain.status);
    EXPECT_EQ(run.err, plain.err);
    EXPECT_EQ(slurp(dir / "plot" / "output.dat"), slurp(dir / "plain" / "output.dat"));
    // NaN and infinite values reach the drawing code here, and the page must stay well formed all
    // the same.
    expect_xmllint_accepts(dir / "plot" / "case.svg");
    const Page page(dir / "plot" / "case.svg");
    EXPECT_TRUE(has_text_containing(part(page, "heading"), "Warning: the model state became non-finite"));
}

}  // namespace
}  // namespace convcast
