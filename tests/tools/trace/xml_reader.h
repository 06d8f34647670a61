/*
 * Parses a document by recursive descent into a tree of elements that owns its strings, so the
 * tree may outlive the text it came from. The static parse sets up a reader, whose document()
 * passes over the prolog, reads the root with element() and accepts only comments, instructions
 * and white space after it; element() calls itself for each child. All steps share the view and
 * the offset i_, and each begins where the last one stopped. A fault throws, so a partial tree is
 * never returned.
 */
#pragma once
// A small strict reader of XML 1.0 documents, enough to check that a page is
// well-formed and to look into its elements: one root element, matching
// tags, quoted and unique attributes, known entities, no stray '<' or '&'.

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace convcast::testing {

struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::vector<std::unique_ptr<XmlElement>> children;
    // Pieces between children are joined: <a>x<b/>y</a> gives "xy", and the child's place among
    // them is lost.
    std::string text;  // the character data directly inside, entities decoded

    // Every element below this one (and this one) in document order.
    void collect(std::vector<const XmlElement*>& out) const {
        out.push_back(this);
        for (const auto& child : children) child->collect(out);
    }
    // An element's own text comes first and its children's after it, so the result can differ from
    // document order: <a>x<b>y</b>z</a> gives "xzy".
    [[nodiscard]] std::string all_text() const {
        std::string t = text;
        for (const auto& child : children) t += child->all_text();
        return t;
    }
};

class XmlReader {
public:
    // Throws std::runtime_error naming the byte offset of the first fault.
    static std::unique_ptr<XmlElement> parse(std::string_view document) {
        XmlReader reader(document);
        return reader.document();
    }

private:
    explicit XmlReader(std::string_view text) : s_(text) {}

    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("XML fault at byte " + std::to_string(i_) + ": " + what);
    }
    // At the end of the text substr gives an empty view and the test is false. An offset beyond
    // the end would make substr throw, so i_ is advanced only over characters already seen.
    bool starts(std::string_view p) const { return s_.substr(i_, p.size()) == p; }
    void skip_space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
    }
    void skip_past(std::string_view end) {
        const std::size_t at = s_.find(end, i_);
        if (at == std::string_view::npos) fail("unterminated construct, expected " + std::string(end));
        i_ = at + end.size();
    }
    // Comments, processing instructions and white space between the parts of the prolog and epilog.
    void skip_misc() {
        // Goes round until neither kind follows, as they may alternate. A "<!DOCTYPE" is not
        // skipped; it fails later in name(), on the '!'.
        while (true) {
            skip_space();
            if (starts("<?")) skip_past("?>");
            else if (starts("<!--")) skip_past("-->");
            else return;
        }
    }
    static bool name_char(char c, bool first) {
        // A plain char may be signed, and then no byte would reach 0x80. Bytes from there up are
        // accepted without decoding, which lets UTF-8 names through.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':') return true;
        return !first && ((c >= '0' && c <= '9') || c == '-' || c == '.');
    }
    std::string name() {
        const std::size_t start = i_;
        if (i_ >= s_.size() || !name_char(s_[i_], true)) fail("a name expected");
        while (i_ < s_.size() && name_char(s_[i_], false)) ++i_;
        return std::string(s_.substr(start, i_ - start));
    }
    // Character data up to `stop`, with the five predefined entities and character references.
    std::string decode(std::string_view raw) const {
        std::string out;
        for (std::size_t k = 0; k < raw.size(); ++k) {
            const char c = raw[k];
            // Text between tags is cut before the next '<', so this can only be met in an
            // attribute value.
            if (c == '<') fail("'<' inside character data");
            if (c != '&') {
                out += c;
                continue;
            }
            const std::size_t semi = raw.find(';', k);
            if (semi == std::string_view::npos) fail("'&' without ';'");
            // The result is not scanned again, so "&amp;lt;" becomes the text "&lt;". A character
            // reference yields a single "?" whichever character it names; tests cannot compare
            // such characters.
            const std::string_view entity = raw.substr(k + 1, semi - k - 1);
            if (entity == "amp") out += '&';
            else if (entity == "lt") out += '<';
            else if (entity == "gt") out += '>';
            else if (entity == "quot") out += '"';
            else if (entity == "apos") out += '\'';
            else if (entity.size() > 1 && entity[0] == '#') out += "?";  // a character reference
            else fail("unknown entity &" + std::string(entity) + ";");
            // The loop's own ++k then moves past the semicolon.
            k = semi;
        }
        return out;
    }
    std::unique_ptr<XmlElement> document() {
        skip_misc();
        if (!starts("<")) fail("the root element expected");
        auto root = element();
        skip_misc();
        if (i_ != s_.size()) fail("content after the root element");
        return root;
    }
    std::unique_ptr<XmlElement> element() {
        ++i_;  // '<'
        auto e = std::make_unique<XmlElement>();
        e->name = name();
        while (true) {
            // Remembers whether any space was skipped. The tag's end needs none and is tested
            // first, but in <a x="1"y="2"> the offset has not moved before y, which is a fault.
            const std::size_t before = i_;
            skip_space();
            if (starts("/>")) {
                i_ += 2;
                return e;
            }
            if (starts(">")) {
                ++i_;
                break;
            }
            if (i_ == before) fail("white space expected before an attribute");
            const std::string attribute = name();
            skip_space();
            if (!starts("=")) fail("'=' expected after attribute " + attribute);
            ++i_;
            skip_space();
            if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\'')) fail("a quoted value expected");
            const char quote = s_[i_++];
            const std::size_t end = s_.find(quote, i_);
            if (end == std::string_view::npos) fail("unterminated attribute value");
            // emplace leaves an existing key alone and reports false, which is how a repeated
            // attribute is noticed.
            if (!e->attributes.emplace(attribute, decode(s_.substr(i_, end - i_))).second)
                fail("attribute " + attribute + " given twice");
            i_ = end + 1;
        }
        while (true) {
            const std::size_t lt = s_.find('<', i_);
            if (lt == std::string_view::npos) fail("end tag of <" + e->name + "> missing");
            e->text += decode(s_.substr(i_, lt - i_));
            i_ = lt;
            // A child consumes its own end tag in the recursion, so an end tag seen here must be
            // this element's: <a><b></a> fails inside b. Comments and CDATA are tested before
            // children because element() would fail on their '!'.
            if (starts("</")) {
                i_ += 2;
                const std::string end = name();
                skip_space();
                if (end != e->name) fail("</" + end + "> closes <" + e->name + ">");
                if (!starts(">")) fail("'>' expected");
                ++i_;
                return e;
            }
            if (starts("<!--")) skip_past("-->");
            else if (starts("<![CDATA[")) {
                // Nine is the length of "<![CDATA[" and three that of "]]>". For <![CDATA[x]]> at
                // offset 0, start is 9 and i_ becomes 13, leaving one character. It is not
                // decoded, so '&' and '<' stand for themselves.
                const std::size_t start = i_ + 9;
                skip_past("]]>");
                e->text += std::string(s_.substr(start, i_ - 3 - start));
            } else if (starts("<?")) skip_past("?>");
            else e->children.push_back(element());
        }
    }

    // Only a view: the document must stay alive while the reader works, which parse ensures by
    // finishing before it returns.
    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace convcast::testing
