// The RTF subset the rich edit reads (platform/docs/gui-layer.md §4.6, §4.11): groups, the font and colour
// tables, character colour, weight and size, paragraphs with tab stops, tabs, escaped bytes in the
// declared code page and Unicode escapes. Everything else is skipped, so a document this reader does not
// fully understand still shows its text.
#include <cctype>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/win/dialogs/common_controls.h"

namespace ui::win {

// Turns RTF source into text runs that each carry one set of character attributes, plus font
// names, colours and tab stops. ParseRtf makes one pass: Read splits the bytes into braces,
// control sequences and text, Word changes the state on top of the group stack, and Byte sends
// characters to the table or the text which that state selects. Text enters a run only through
// Char. Runs hold colour table indexes until the whole input is read, and only then get real
// colours.
std::string RtfDocument::PlainText() const {
    std::string s;
    for (const RtfRun& r : runs) s += r.text;
    return s;
}

namespace {

enum class Dest { Text, FontTable, ColorTable, Skip };

// Copied when a group opens and dropped when it closes, so a change inside braces ends with them.
// dest is inherited too, which keeps groups nested in a skipped one skipped.
struct CharState {
    bool bold = false;
    int colorIndex = 0;
    int halfPoints = 24;
    int font = 0;
    int uc = 1;  // characters of fallback after \u
    Dest dest = Dest::Text;
};

class Reader {
public:
    explicit Reader(const std::string& in) : in_(in) {}

    RtfDocument Read() {
        stack_.push_back({});
        while (pos_ < in_.size()) {
            char c = in_[pos_++];
            if (c == '{') {
                stack_.push_back(stack_.back());
                newGroup_ = true;
                continue;
            }
            if (c == '}') {
                EndGroup();
                // The bottom state stays even when the input has too many closing braces, because
                // St() needs a non-empty stack.
                if (stack_.size() > 1) stack_.pop_back();
                newGroup_ = false;
                continue;
            }
            if (c == '\\') {
                ControlSequence();
                continue;
            }
            newGroup_ = false;
            if (c == '\r' || c == '\n') continue;  // line breaks of the file are not text
            Byte(static_cast<unsigned char>(c));
        }
        // doc_ is a member, so without the move it would be copied. The reader is spent after
        // this.
        return std::move(doc_);
    }

private:
    CharState& St() { return stack_.back(); }

    void EndGroup() {
        // Catches a font name whose group closes without a semicolon. It must run before the pop,
        // while the state still says FontTable.
        if (St().dest == Dest::FontTable && !fontName_.empty()) {
            doc_.fonts.push_back(plat::Trim(fontName_));
            fontName_.clear();
        }
    }

    void ControlSequence() {
        if (pos_ >= in_.size()) return;
        char c = in_[pos_];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++pos_;
            switch (c) {
                case '\\':
                case '{':
                case '}': Byte(static_cast<unsigned char>(c)); break;
                // Two hex digits give one byte: \'e9 is 14 * 16 + 9 = 233.
                case '\'': {
                    int v = 0, n = 0;
                    while (n < 2 && pos_ < in_.size() && std::isxdigit(static_cast<unsigned char>(in_[pos_]))) {
                        char h = char(std::tolower(static_cast<unsigned char>(in_[pos_++])));
                        v = v * 16 + (h <= '9' ? h - '0' : h - 'a' + 10);
                        ++n;
                    }
                    if (skipFallback_ > 0) {
                        --skipFallback_;
                        break;
                    }
                    Byte(static_cast<unsigned char>(v));
                    break;
                }
                case '*': St().dest = Dest::Skip; break;
                case '~': Char(0xA0); break;
                case '\r':
                case '\n': Char('\n'); break;  // "\" + line break is a paragraph end
                default: break;                // \- \_ \| \: and the rest
            }
            newGroup_ = false;
            return;
        }
        std::string word;
        while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_]))) word += in_[pos_++];
        bool hasParam = false;
        long param = 0;
        bool neg = false;
        if (pos_ < in_.size() && in_[pos_] == '-') {
            neg = true;
            ++pos_;
        }
        while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_]))) {
            hasParam = true;
            // Further digits are consumed but no longer added. The largest result is 99999999 * 10
            // + 9 = 999999999, which still fits an int.
            if (param < 100000000) param = param * 10 + (in_[pos_] - '0');
            ++pos_;
        }
        if (neg) param = -param;
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;  // the delimiting space belongs to the word
        // Word needs to know whether this word opened its group, so the flag is read before it is
        // cleared.
        bool first = newGroup_;
        newGroup_ = false;
        Word(word, hasParam, int(param), first);
    }

    // The order of the tests matters. Table words, the code page and colour components are handled
    // in any destination; the destination test then stops the formatting words, so an \f0 inside
    // the font table does not change the font of the text.
    void Word(const std::string& w, bool hasParam, int p, bool groupStart) {
        CharState& s = St();
        if (w == "fonttbl") s.dest = Dest::FontTable;
        else if (w == "colortbl") {
            s.dest = Dest::ColorTable;
            sawColorTable_ = true;
            color_ = {};
        } else if (groupStart && (w == "stylesheet" || w == "info" || w == "pict" || w == "header" ||
                                  w == "footer" || w == "listtable" || w == "object" || w == "field"))
            s.dest = Dest::Skip;
        else if (w == "ansicpg" && hasParam) doc_.codePage = plat::IsSupportedCodePage(p) ? p : 1252;
        else if (w == "red") color_.r = p, color_.any = true;
        else if (w == "green") color_.g = p, color_.any = true;
        else if (w == "blue") color_.b = p, color_.any = true;
        else if (s.dest == Dest::FontTable || s.dest == Dest::ColorTable || s.dest == Dest::Skip) return;
        else if (w == "cf") s.colorIndex = hasParam ? p : 0;
        else if (w == "b") s.bold = !hasParam || p != 0;
        else if (w == "fs") s.halfPoints = hasParam ? p : 24;
        else if (w == "f") s.font = hasParam ? p : 0;
        else if (w == "plain") s.bold = false, s.colorIndex = 0, s.halfPoints = 24, s.font = 0;
        else if (w == "par" || w == "line") Char('\n');
        else if (w == "tab") Char('\t');
        else if (w == "pard") doc_.tabStops.clear();
        else if (w == "tx" && hasParam) doc_.tabStops.push_back(p);  // the paragraph's stops so far
        else if (w == "uc" && hasParam) s.uc = p < 0 ? 0 : p;
        else if (w == "u" && hasParam) {
            // The parameter is a signed 16-bit number, so values above 32767 arrive negative:
            // -4051 becomes 61485.
            Char(char32_t(p < 0 ? p + 65536 : p));
            skipFallback_ = s.uc;
        }
    }

    void Byte(unsigned char b) {
        CharState& s = St();
        if (s.dest == Dest::ColorTable) {
            // A semicolon ends an entry, and one without components is stored as kAuto. In
            // {\colortbl;\red255\green0\blue0;} entry 0 is therefore automatic and entry 1, chosen
            // by \cf1, is red.
            if (b == ';') {
                doc_.colors.push_back(color_.any ? gdi::RGB(color_.r, color_.g, color_.b) : kAuto);
                color_ = {};
            }
            return;
        }
        if (s.dest == Dest::FontTable) {
            // Names are kept in table order; the \f number before each is not stored.
            if (b == ';') {
                doc_.fonts.push_back(plat::Trim(fontName_));
                fontName_.clear();
            } else {
                fontName_ += char(b);
            }
            return;
        }
        if (s.dest == Dest::Skip) return;
        if (skipFallback_ > 0) {
            --skipFallback_;
            return;
        }
        // Bytes are converted as they arrive, so \ansicpg affects only the text after it.
        Char(b < 0x80 ? char32_t(b) : plat::CodePageCharToUnicode(b, doc_.codePage));
    }

    void Char(char32_t c) {
        CharState& s = St();
        if (s.dest != Dest::Text) return;
        std::vector<RtfRun>& runs = doc_.runs;
        // A new run starts only when an attribute differs from the last run's, so formatting words
        // with no text between them leave no empty runs.
        if (runs.empty() || runs.back().bold != s.bold || runs.back().colorIndex != s.colorIndex ||
            runs.back().halfPoints != s.halfPoints || runs.back().font != s.font) {
            RtfRun r;
            r.bold = s.bold;
            r.colorIndex = s.colorIndex;
            r.halfPoints = s.halfPoints;
            r.font = s.font;
            runs.push_back(r);
        }
        plat::AppendUtf8(runs.back().text, c);
    }

    // Marks a colour table entry without components until ResolveColours replaces it.
    static constexpr gdi::COLORREF kAuto = 0xFFFFFFFF;

    struct Colour {
        int r = 0, g = 0, b = 0;
        bool any = false;
    };

    // A reference, not a copy: the string must outlive the reader.
    const std::string& in_;
    std::size_t pos_ = 0;
    std::vector<CharState> stack_;
    RtfDocument doc_;
    Colour color_;
    bool sawColorTable_ = false;
    std::string fontName_;
    // One counter for the whole document, not per group, so a closing brace does not reset it.
    int skipFallback_ = 0;
    bool newGroup_ = false;

public:
    // Resolves each run's colour once the table is known (a table may follow text in broken input).
    static void ResolveColours(RtfDocument& d) {
        gdi::COLORREF text = gdi::GetSysColor(gdi::COLOR_WINDOWTEXT);
        for (RtfRun& r : d.runs) {
            // Index 0, an index past the table and an automatic entry all fall back to the window
            // text colour.
            bool known = r.colorIndex > 0 && std::size_t(r.colorIndex) < d.colors.size() &&
                         d.colors[std::size_t(r.colorIndex)] != kAuto;
            r.color = known ? d.colors[std::size_t(r.colorIndex)] : text;
        }
        for (gdi::COLORREF& c : d.colors)
            if (c == kAuto) c = text;
    }
};

}  // namespace

// The system text colour is written into the result here, so a later change of system colours
// needs a new parse.
RtfDocument ParseRtf(const std::string& rtf) {
    RtfDocument d = Reader(rtf).Read();
    Reader::ResolveColours(d);
    return d;
}

}  // namespace ui::win
