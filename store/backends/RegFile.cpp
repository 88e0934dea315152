/*
 * Reads registry text line by line and turns registry contents back into such text. LineSource
 * cuts the bytes into decoded lines, Reader interprets them and reports to a ReadEvents.
 * StrictEvents collects operations and throws on what Reader passes over, while DocumentEvents
 * fills a MemoryRegistry and records the byte range each value came from. RegFileDocument::Rewrite
 * compares a registry with those ranges and edits the differing parts, so the other bytes are
 * copied as they stand. The export and format functions go the other way, from registry to
 * operations to text. In between, names are UTF-8 and string data is UTF-16LE, whatever the file's
 * encoding.
 */
#include "store/backends/RegFile.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <new>
#include <optional>
#include <set>

#include "store/AnsiText.h"
#include "store/FileAccess.h"
#include "store/RegistryPath.h"
#include "store/backends/HeldName.h"

namespace quorvane {

namespace {

constexpr std::string_view kVersion5Header = "Windows Registry Editor Version 5.00";
constexpr std::string_view kVersion4Header = "REGEDIT4";
constexpr std::string_view kLocalMachine = "HKEY_LOCAL_MACHINE";
// regedit wraps hex data once a line reaches this many characters.
constexpr std::size_t kHexWrapColumn = 77;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Gives -1 for a character that is no hexadecimal digit, so callers test for >= 0 before they use
// the result.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameRegistryName(text.substr(0, prefix.size()), prefix);
}

// Shown in messages: at most 40 characters of the text, control characters
// (a NUL among them) as \xNN, so that a message is never cut short.
std::string Excerpt(std::string_view text) {
    std::string shown = "\"";
    for (std::size_t i = 0; i < std::min<std::size_t>(text.size(), 40); ++i) {
        // The cast matters where char is signed: bytes of UTF-8 characters would be negative
        // there, pass the < 0x20 test and be shown as control characters.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        } else {
            shown.push_back(static_cast<char>(c));
        }
    }
    if (text.size() > 40) shown += "...";
    return shown + "\"";
}

std::vector<std::uint8_t> BytesOf(std::string_view text) { return {text.begin(), text.end()}; }
// The view points into the vector, so it holds until the vector is changed or destroyed.
std::string_view TextOf(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

[[noreturn]] void Fail(int line, const std::string& what) { throw RegFileError(line, what); }

// One physical line of the file: byte offsets of its start, of its line break
// and past the line break.
struct Line {
    // begin to contentEnd is the text, contentEnd to end the line break, and the two are equal
    // when the file stops without one. For "a" and CRLF at the start of an ANSI file they are 0, 1
    // and 3; in UTF-16 after the byte-order mark they are 2, 4 and 8.
    std::size_t begin = 0;
    std::size_t contentEnd = 0;
    std::size_t end = 0;
    int number = 0;
};

// The lines of a file, one at a time, decoded to UTF-8: UTF-16LE after its
// byte-order mark, or ANSI. A line ends at CR, LF or CRLF, as regedit splits.
class LineSource {
public:
    // The counter starts one below firstNumber because Next raises it before it stores it. The
    // bytes are held as a view and must outlive the source.
    LineSource(std::string_view bytes, bool utf16, std::size_t start, int firstNumber = 1)
        : bytes_(bytes), utf16_(utf16), next_(start), number_(firstNumber - 1) {}

    bool Next(Line& line, std::string& text) {
        if (next_ >= bytes_.size()) return false;
        const std::size_t width = utf16_ ? 2 : 1;
        line.begin = next_;
        line.number = ++number_;
        std::size_t i = next_;
        // The bound is tested for a whole unit, since Unit reads two bytes in UTF-16.
        for (; i + width <= bytes_.size(); i += width) {
            const unsigned unit = Unit(i);
            if (unit == '\r' || unit == '\n') break;
            if (unit == 0) {
                Fail(line.number, "a NUL character: regedit stops reading the file there (or skips a part of "
                                  "it that depends on its buffer), so it cannot be read as regedit reads it");
            }
        }
        line.contentEnd = std::min(i, bytes_.size());
        line.end = line.contentEnd;
        if (line.end < bytes_.size()) {
            const unsigned unit = Unit(line.end);
            line.end += width;
            // CR followed by LF counts as one break. A CR followed by something else ends the line
            // alone, so CR CR LF makes two lines, the second of them empty.
            if (unit == '\r' && line.end + width <= bytes_.size() && Unit(line.end) == '\n') line.end += width;
        }
        next_ = line.end;
        endedWithBreak_ = line.end > line.contentEnd;
        // The break is left out of the decoded text, so later checks for the end of a line are
        // plain checks for the end of the string.
        const std::string_view content = bytes_.substr(line.begin, line.contentEnd - line.begin);
        text = utf16_ ? Utf8FromUtf16Le(content) : Utf8FromAnsi(content);
        return true;
    }

    // Whether the last line read ends in a line break.
    bool EndedWithBreak() const { return endedWithBreak_; }

private:
    // In UTF-16 the low byte comes first, and the caller must make sure that i + 1 is still inside
    // the bytes.
    unsigned Unit(std::size_t i) const {
        const unsigned low = static_cast<unsigned char>(bytes_[i]);
        return utf16_ ? low | static_cast<unsigned>(static_cast<unsigned char>(bytes_[i + 1])) << 8 : low;
    }

    std::string_view bytes_;
    bool utf16_;
    std::size_t next_;
    int number_;
    bool endedWithBreak_ = true;
};

// What the reader finds, in file order. Paths are below HKEY_LOCAL_MACHINE.
class ReadEvents {
public:
    virtual ~ReadEvents() = default;
    // SetValue and DeleteValue follow a Key event for the same path, with no deletion, other root
    // or other key reported in between. DocumentEvents relies on this to know which key is
    // current.
    virtual void Key(const Line& line, const std::string& path) = 0;
    virtual void DeleteKey(const Line& line, const std::string& path) = 0;
    // A key of another root opened or deleted: its values are not read.
    virtual void OtherRoot(const Line& line, std::string_view name) = 0;
    // The value's lines run from `first.begin` to `last.end`.
    virtual void SetValue(const Line& first, const Line& last, const std::string& path, NamedValue value) = 0;
    virtual void DeleteValue(const Line& line, const std::string& path, const std::string& name) = 0;
    // A line regedit passes over; `keyClosed` when it also leaves no key open.
    virtual void Ignored(const Line& line, const std::string& why) = 0;
};

// What the reader learns of the file's layout, for writing it again.
struct Layout {
    bool utf16 = true;
    bool version4 = false;
    std::size_t bodyStart = 0;  // past the byte-order mark
    // Taken from the break after the header line; CRLF stays when the header is the whole file.
    // Rewrite ends its new lines with it.
    std::string lineEnd = "\r\n";
    bool endsWithLineBreak = true;
    bool sawContinuation = false;  // some hex value is wrapped with "\"
    bool sawLongHexLine = false;   // some hex value runs past the wrap column on one line
};

// regedit's reading of a registry file, line by line, without recursion.
class Reader {
public:
    // Both the bytes and the events object are held by reference and must outlive the reader. An
    // object serves one Run, as the open key and the layout are kept in it.
    Reader(std::string_view bytes, ReadEvents& events) : bytes_(bytes), events_(events) {}

    Layout Run() {
        CheckEncoding();
        LineSource lines(bytes_, layout_.utf16, layout_.bodyStart);
        Line line;
        std::string text;
        // Also reached by a file that holds just a byte-order mark, since the body then starts at
        // the end of the bytes.
        if (!lines.Next(line, text)) Fail(1, "empty file: expected \"" + std::string(kVersion5Header) + "\"");
        Header(line, text);
        if (line.end > line.contentEnd) {
            layout_.lineEnd = Decoded(line.contentEnd, line.end);
        }
        while (lines.Next(line, text)) LineStart(lines, line, text);
        layout_.endsWithLineBreak = lines.EndedWithBreak();
        return layout_;
    }

private:
    // Used for line breaks, whose characters are the same byte in ANSI and UTF-8, so the ANSI case
    // needs no conversion.
    std::string Decoded(std::size_t from, std::size_t to) const {
        const std::string_view part = bytes_.substr(from, to - from);
        return layout_.utf16 ? Utf8FromUtf16Le(part) : std::string(part);
    }

    // Settles the encoding from the first bytes alone; the version in the header has no part in
    // it. The UTF-16LE mark is tested first, and the other tests then give a precise message for
    // encodings that would otherwise end in a puzzling header error.
    void CheckEncoding() {
        const std::string_view b = bytes_;
        if (b.size() > kMaxRegFileBytes) {
            Fail(1, "the file holds " + std::to_string(b.size()) + " bytes, more than the " +
                        std::to_string(kMaxRegFileBytes >> 20) + " MiB a registry file is read up to");
        }
        if (b.size() >= 2 && b[0] == '\xFF' && b[1] == '\xFE') {
            layout_.utf16 = true;
            layout_.bodyStart = 2;
            // With an even length ensured here, LineSource can step through the body two bytes at
            // a time and end exactly at the end of the file.
            if (b.size() % 2 != 0) {
                Fail(1, "the file ends in the middle of a UTF-16 character; it may be cut short");
            }
            return;
        }
        layout_.utf16 = false;
        if (b.size() >= 2 && b[0] == '\xFE' && b[1] == '\xFF') {
            Fail(1, "the file is in big-endian UTF-16, which regedit does not read; save it as UTF-16LE "
                    "(\"Unicode\") or ANSI");
        }
        if (b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") {
            Fail(1, "the file is in UTF-8 (it starts with a UTF-8 byte-order mark), which regedit does not "
                    "read; save it as UTF-16LE (\"Unicode\") or ANSI");
        }
        // Text such as "W" in UTF-16LE begins with 57 00. Read as ANSI it would fail in LineSource
        // as a NUL character, which would not tell the user what to change.
        if (b.size() >= 2 && b[0] != '\0' && b[1] == '\0') {
            Fail(1, "the file looks like UTF-16LE without its byte-order mark (FF FE), which regedit reads as "
                    "ANSI and refuses; save it with the mark");
        }
    }

    void Header(const Line& line, const std::string& text) {
        std::string_view header = text;
        while (!header.empty() && IsBlank(header.front())) header.remove_prefix(1);
        // Blanks before the header are dropped, but the rest must match exactly, letter case and
        // the end of the line included.
        if (header == kVersion5Header) return;
        if (header == kVersion4Header) {
            layout_.version4 = true;
            return;
        }
        if (header == "REGEDIT") {
            Fail(line.number, "a REGEDIT (Windows 3.1) file, which holds only HKEY_CLASSES_ROOT keys");
        }
        // The full match with REGEDIT4 was made above, so what arrives here is that word with
        // something else after it, for example "REGEDIT5" or "REGEDIT4" with a trailing blank.
        if (header.substr(0, 7) == "REGEDIT") {
            Fail(line.number, "the header " + Excerpt(header) + " is taken by regedit as a registry file of "
                              "which it imports nothing; expected \"" + std::string(kVersion5Header) + "\"");
        }
        Fail(line.number, "not a registry file: expected \"" + std::string(kVersion5Header) + "\" or \"" +
                              std::string(kVersion4Header) + "\" on the first line, found " + Excerpt(header));
    }

    // Tells Valued what to do with a value line: LocalMachine reports it under keyPath_, Closed
    // notes it as ignored, and OtherRoot drops it silently because the key line itself was already
    // reported.
    enum class KeyState { Closed, LocalMachine, OtherRoot };

    void LineStart(LineSource& lines, const Line& line, const std::string& text) {
        std::size_t p = 0;
        while (p < text.size() && IsBlank(text[p])) ++p;
        // Blank lines and comments cause no event, so the strict reading accepts them too.
        if (p == text.size() || text[p] == ';' || text[p] == '#') return;
        if (text[p] == '[') {
            KeyLine(line, std::string_view(text).substr(p + 1));
            return;
        }
        std::string name;
        // The name stays empty for "@", which is how the key's default value is named from here
        // on.
        if (text[p] == '@') {
            ++p;
        } else if (text[p] == '"') {
            // The start is passed by value, so p can also receive the position past the closing
            // quote, where the search for "=" goes on.
            std::optional<std::string> unescaped = Unescape(text, p + 1, p);
            if (!unescaped) {
                events_.Ignored(line, "a value name without its closing quote, or with \\0 in it: " + Excerpt(text));
                return;
            }
            name = std::move(*unescaped);
        } else {
            events_.Ignored(line, "neither a [key], a \"name\"=value nor a comment: " + Excerpt(text));
            return;
        }
        // The line source goes along because hex data may take further lines from it; LineStart
        // then resumes after the last one taken.
        Data(lines, line, std::string_view(text).substr(p), std::move(name));
    }

    void KeyLine(const Line& line, std::string_view rest) {
        // The last "]" closes the key, so a name may hold one itself: [HKLM\a]b] opens a]b. What
        // follows the last "]" is not looked at.
        const std::size_t close = rest.rfind(']');
        if (rest.empty() || IsBlank(rest.front()) || close == std::string_view::npos) {
            events_.Ignored(line, std::string(rest.empty() || IsBlank(rest.front()) ? "a blank after \"[\"" : "no \"]\"") +
                                      " in the key line; the key before it stays open");
            return;
        }
        std::string_view name = rest.substr(0, close);
        const bool remove = name.front() == '-';
        if (remove) name.remove_prefix(1);
        // Closed before the root is checked, so a name with an unknown root leaves no key open.
        // The return above comes earlier and therefore keeps the former key.
        key_ = KeyState::Closed;
        std::size_t rootLength = 0;
        const int root = Root(name, rootLength);
        if (root < 0) {
            events_.Ignored(line, "not a registry key: " + Excerpt(name) + "; no key is open until the next one");
            return;
        }
        // Built before the root is told apart, so the depth limit holds for keys of other roots as
        // well.
        std::string path = Path(line, name.substr(rootLength));
        if (root > 0) {
            if (!remove) key_ = KeyState::OtherRoot;
            events_.OtherRoot(line, name);
            return;
        }
        if (remove) {
            if (path.empty()) {
                events_.Ignored(line, "HKEY_LOCAL_MACHINE itself cannot be deleted");
                return;
            }
            // The state stays Closed here, so a value line right after a deletion is noted as
            // outside a key.
            events_.DeleteKey(line, path);
            return;
        }
        key_ = KeyState::LocalMachine;
        keyPath_ = std::move(path);
        events_.Key(line, keyPath_);
    }

    // 0 for HKEY_LOCAL_MACHINE, 1 for another root, -1 for none; `length`
    // is the root name's length.
    static int Root(std::string_view name, std::size_t& length) {
        static constexpr struct {
            std::string_view name;
            int root;
        } kRoots[] = {{"HKEY_LOCAL_MACHINE", 0}, {"HKLM", 0},           {"HKEY_CURRENT_USER", 1},
                      {"HKCU", 1},               {"HKEY_CLASSES_ROOT", 1}, {"HKCR", 1},
                      {"HKEY_USERS", 1},         {"HKU", 1},             {"HKEY_CURRENT_CONFIG", 1},
                      {"HKCC", 1}};
        // The root must be the whole name or be followed by a backslash, so HKLMX matches nothing.
        // For hklm\Soft the length is 4 and the remainder starts with the backslash, which Path
        // drops as an empty component.
        for (const auto& root : kRoots) {
            if (StartsWithNoCase(name, root.name) && (name.size() == root.name.size() || name[root.name.size()] == '\\')) {
                length = root.name.size();
                return root.root;
            }
        }
        return -1;
    }

    // The key path after the root; empty components are dropped, as the
    // registry drops them.
    static std::string Path(const Line& line, std::string_view rest) {
        std::string path;
        std::size_t depth = 0;
        for (std::size_t start = 0; start < rest.size();) {
            const std::size_t end = std::min(rest.find('\\', start), rest.size());
            if (end > start) {
                // The depth is raised before it is compared, so a path of exactly kMaxRegKeyDepth
                // components passes. Empty components do not count: \A\\B has depth 2 and becomes
                // A\B.
                if (++depth > kMaxRegKeyDepth) {
                    Fail(line.number, "the key is more than " + std::to_string(kMaxRegKeyDepth) +
                                          " levels deep, deeper than the registry allows");
                }
                if (!path.empty()) path.push_back('\\');
                path.append(rest.substr(start, end - start));
            }
            start = end + 1;
        }
        return path;
    }

    // A quoted text as regedit unescapes it (\\, \", \n, \r; any other
    // character after "\" stands for itself; \0 is refused), from `start`
    // (past the opening quote); `end` is set past the closing quote.
    static std::optional<std::string> Unescape(std::string_view text, std::size_t start, std::size_t& end) {
        // Works byte by byte, which suits UTF-8: the bytes of a character beyond ASCII are 0x80 or
        // more and cannot be mistaken for a quote or a backslash. When nothing is returned, `end`
        // is left unchanged.
        std::string result;
        for (std::size_t i = start; i < text.size(); ++i) {
            char c = text[i];
            if (c == '"') {
                end = i + 1;
                return result;
            }
            if (c == '\\') {
                // A backslash as the last character escapes nothing, and the closing quote is
                // missing as well.
                if (++i == text.size()) return std::nullopt;
                c = text[i];
                if (c == '0') return std::nullopt;
                if (c == 'n') c = '\n';
                if (c == 'r') c = '\r';
            }
            result.push_back(c);
        }
        return std::nullopt;
    }

    static std::string_view TrimRight(std::string_view text) {
        while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
        return text;
    }
    static std::string_view TrimLeft(std::string_view text) {
        while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
        return text;
    }
    // What may follow a finished value on its line: blanks, then nothing or a ";" comment. A "#"
    // starts a comment at the beginning of a line but not here.
    static bool EndOrComment(std::string_view rest) {
        rest = TrimLeft(rest);
        return rest.empty() || rest.front() == ';';
    }

    // Decides the kind of data by its first characters, builds type and bytes, and reports the
    // value at the end. Each refusal goes to Ignored and leaves the open key as it is, so the
    // lines after it still find it.
    void Data(LineSource& lines, const Line& line, std::string_view rest, std::string name) {
        rest = TrimLeft(rest);
        if (rest.empty() || rest.front() != '=') {
            events_.Ignored(line, "no \"=\" after the value name");
            return;
        }
        rest = TrimRight(TrimLeft(rest.substr(1)));
        NamedValue value;
        value.name = std::move(name);
        // For data on one line the first line is also the last; Hex moves this on when the data is
        // continued.
        Line last = line;
        if (!rest.empty() && rest.front() == '-') {
            if (!EndOrComment(rest.substr(1))) {
                events_.Ignored(line, "text after \"=-\": " + Excerpt(rest));
                return;
            }
            if (Valued(line)) events_.DeleteValue(line, keyPath_, value.name);
            return;
        }
        if (!rest.empty() && rest.front() == '"') {
            std::size_t end = 0;
            const std::optional<std::string> text = Unescape(rest, 1, end);
            if (!text || !EndOrComment(rest.substr(end))) {
                events_.Ignored(line, "a string without its closing quote, with \\0 in it or text after it: " +
                                          Excerpt(rest));
                return;
            }
            value.type = win32::kRegSz;
            // The two NUL bytes are the UTF-16 terminator: "A" becomes 41 00 00 00 and an empty
            // string 00 00. The count is given explicitly because a literal would end at its first
            // NUL.
            value.bytes = BytesOf(Utf16LeFromUtf8(*text) + std::string(2, '\0'));
        } else if (rest.substr(0, 6) == "dword:") {
            const std::optional<std::uint32_t> number = Dword(rest.substr(6));
            if (!number) {
                events_.Ignored(line, "bad dword " + Excerpt(rest.substr(6)) + ": expected up to eight hexadecimal digits");
                return;
            }
            value.type = win32::kRegDword;
            // Lowest byte first, as REG_DWORD data is stored: dword:0000000a gives 0a 00 00 00.
            value.bytes = {static_cast<std::uint8_t>(*number), static_cast<std::uint8_t>(*number >> 8),
                           static_cast<std::uint8_t>(*number >> 16), static_cast<std::uint8_t>(*number >> 24)};
        } else if (rest.substr(0, 4) == "hex:" || rest.substr(0, 4) == "hex(") {
            std::size_t dataStart = 4;
            value.type = win32::kRegBinary;
            if (rest[3] == '(') {
                const std::optional<std::uint32_t> type = HexType(rest, dataStart);
                if (!type) {
                    events_.Ignored(line, "bad value type in " + Excerpt(rest) + ": expected hex(N): with N in hexadecimal");
                    return;
                }
                value.type = *type;
            }
            std::string why;
            if (!Hex(lines, line, rest.substr(dataStart), value.bytes, last, why)) {
                events_.Ignored(line, why);
                return;
            }
            // Done once the data of all lines has been joined, since the terminator is judged by
            // the last bytes of the whole value.
            if (win32::IsTextType(value.type)) TerminateText(value.bytes);
        } else {
            events_.Ignored(line, "unknown value data " + Excerpt(rest) +
                                      " (regedit takes \"text\", dword:, hex:, hex(N): and - only, in lower case)");
            return;
        }
        // The open key is asked for last, so that continued hex data is consumed even when the
        // value has nowhere to go. Otherwise its further lines would be read as lines of their
        // own.
        if (Valued(line)) events_.SetValue(line, last, keyPath_, std::move(value));
    }

    // True when a value line has a key of HKEY_LOCAL_MACHINE to go to.
    bool Valued(const Line& line) {
        if (key_ == KeyState::LocalMachine) return true;
        if (key_ == KeyState::Closed) events_.Ignored(line, "a value outside a key: no key is open");
        return false;
    }

    // dword: as regedit reads it: blanks, up to eight hexadecimal digits,
    // blanks, then the end or a comment.
    static std::optional<std::uint32_t> Dword(std::string_view digits) {
        digits = TrimLeft(digits);
        if (digits.empty()) return std::nullopt;
        std::size_t count = 0;
        std::uint32_t number = 0;
        while (count < digits.size() && HexDigit(digits[count]) >= 0) {
            // With more than eight digits the number wraps around, but the count check below
            // refuses that text before the number is used.
            number = number * 16 + static_cast<std::uint32_t>(HexDigit(digits[count]));
            ++count;
        }
        // A comment may stand in place of the digits: dword:;x reads as 0, whereas a text with
        // nothing after the colon was refused above.
        if (count > 8 || !EndOrComment(digits.substr(count))) return std::nullopt;
        return number;
    }

    // An unsigned hexadecimal number as the C library reads it (blanks, a
    // sign, "0x"); nothing when no digit follows. `end` is past the digits;
    // `digits` is their count. Values above `limit` give limit + 1.
    static std::optional<std::uint64_t> Number(std::string_view text, std::size_t start, std::size_t& end,
                                               std::size_t& digits, std::uint64_t limit) {
        std::size_t i = start;
        while (i < text.size() && (IsBlank(text[i]) || text[i] == '\v' || text[i] == '\f')) ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        // The prefix is skipped when a hexadecimal digit follows it. In "0xg" the 0 is therefore
        // the number itself and reading stops at the x.
        if (i + 2 < text.size() + 0 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
            HexDigit(text[i + 2]) >= 0) {
            i += 2;
        }
        std::uint64_t value = 0;
        digits = 0;
        for (; i < text.size() && HexDigit(text[i]) >= 0; ++i, ++digits) {
            // Held at limit + 1, so long input cannot overflow: with the largest limit used,
            // 0xFFFFFFFF, the product stays near 2 to the 36th. With limit 0xFF, "1ff" goes 1, 31,
            // then 511 cut down to 256, which the caller sees as too large.
            value = std::min(value * 16 + static_cast<std::uint64_t>(HexDigit(text[i])), limit + 1);
        }
        if (digits == 0) return std::nullopt;
        end = i;
        // A negative number other than zero is out of range for callers, so it gets the same mark
        // as one that is too large; "-0" stays 0.
        if (negative && value != 0) value = limit + 1;
        return value;
    }

    // Reads N from hex(N): and sets dataStart past the colon. An x as the second character is
    // refused at once, because Number would accept the 0x prefix.
    static std::optional<std::uint32_t> HexType(std::string_view rest, std::size_t& dataStart) {
        // rest starts with "hex("
        if (rest.size() <= 4 || (rest.size() > 5 && (rest[5] == 'x' || rest[5] == 'X'))) return std::nullopt;
        std::size_t end = 4;
        std::size_t digits = 0;
        std::uint64_t type = 0;
        // Number leaves `end` alone when it finds no digits, so hex(): passes the check below with
        // type 0 and its data starts at 6.
        if (const std::optional<std::uint64_t> number = Number(rest, 4, end, digits, 0xFFFFFFFFu)) {
            if (*number > 0xFFFFFFFFu) return std::nullopt;
            type = *number;
        }
        // Both characters must be there before they are read. For hex(7):41 the digits end at 5,
        // so the data starts at 7.
        if (end + 1 >= rest.size() || rest[end] != ')' || rest[end + 1] != ':') return std::nullopt;
        dataStart = end + 2;
        return static_cast<std::uint32_t>(type);
    }

    // Bad refuses the value, Done ends it, and Continued asks Hex for another line.
    enum class CsvEnd { Bad, Done, Continued };

    // One line of comma-separated hex bytes as regedit takes it; for
    // Continued, `rest` is what follows the "\".
    CsvEnd Csv(std::string_view text, std::vector<std::uint8_t>& bytes, std::string_view& rest) {
        std::size_t i = 0;
        while (i < text.size()) {
            std::size_t end = i;
            std::size_t digits = 0;
            const std::optional<std::uint64_t> number = Number(text, i, end, digits, 0xFF);
            if (!number) {
                const std::string_view after = TrimLeft(text.substr(i));
                if (!after.empty() && after.front() == '\\') {
                    rest = after.substr(1);
                    return CsvEnd::Continued;
                }
                // A comment may follow a comma, as in "01,;x", which gives one byte.
                return !after.empty() && after.front() == ';' ? CsvEnd::Done : CsvEnd::Bad;
            }
            if (*number > 0xFF) return CsvEnd::Bad;
            bytes.push_back(static_cast<std::uint8_t>(*number));
            lastByteDigits_ = digits;
            // After a byte comes a comma, a comment or the end. A backslash directly after the
            // digits, as in "01\", is therefore Bad: the comma has to stand before it.
            if (end < text.size() && text[end] != ',') return EndOrComment(text.substr(end)) ? CsvEnd::Done : CsvEnd::Bad;
            // A comma at the end of the text moves i to the end and the loop stops, so "01," is
            // one byte and Done.
            i = end < text.size() ? end + 1 : end;
        }
        return CsvEnd::Done;
    }

    // Hex data over one or more lines: a line ending in "\" goes on in the
    // next line that is neither blank nor a comment. `last` is set to the
    // value's last line.
    bool Hex(LineSource& lines, const Line& first, std::string_view text, std::vector<std::uint8_t>& bytes,
             Line& last, std::string& why) {
        last = first;
        // Empty hex data is accepted and gives a value of zero bytes.
        if (text.empty()) return true;
        // From the second line on, `text` and `rest` point into this string, so it has to live
        // outside the loop.
        std::string held;
        // Reset for each value, so that a digit count from an earlier value cannot trigger the
        // check for a cut file below.
        lastByteDigits_ = 2;
        for (;;) {
            std::string_view rest;
            const CsvEnd end = Csv(text, bytes, rest);
            if (end == CsvEnd::Bad) {
                why = "bad hex data " + Excerpt(text) + ": expected bytes of one or two hexadecimal digits, "
                      "separated by commas";
                return false;
            }
            if (end == CsvEnd::Done) {
                if (last.number == first.number && text.size() > kHexWrapColumn) layout_.sawLongHexLine = true;
                // A single digit at the very end of the bytes may be the first half of a byte: "0"
                // could have been "0a". With a line break after it, the single digit is accepted
                // as a whole byte.
                if (last.end == last.contentEnd && lastByteDigits_ == 1 && last.end == bytes_.size()) {
                    Fail(last.number, "the file ends in the middle of a hex byte; it may be cut short");
                }
                return true;
            }
            if (!EndOrComment(rest)) {
                why = "text after the \"\\\" that continues hex data: " + Excerpt(rest);
                return false;
            }
            layout_.sawContinuation = true;
            Line line;
            for (;;) {
                // Fail throws whichever ReadEvents is in use, while Ignored leaves the choice to
                // it. A file that stops here has probably lost data, so even the lenient reading
                // gives up.
                if (!lines.Next(line, held)) {
                    Fail(last.number, "the file ends inside a hex value continued with \"\\\"; it may be cut short");
                }
                last = line;
                text = TrimLeft(held);
                // A line starting with "#" is not skipped here, unlike between values; it fails
                // the digit test below.
                if (!text.empty() && text.front() != ';') break;
            }
            // Only the first character is tested here and Csv judges the rest of the line. The
            // line has been consumed already, so LineStart does not look at it again.
            if (HexDigit(text.front()) < 0) {
                why = "the hex data continued from the line before goes on with " + Excerpt(text) +
                      "; regedit passes over the value and this line";
                return false;
            }
        }
    }

    // regedit ends a text read from hex(1), hex(2) or hex(7) with a NUL when it
    // has none: in a UTF-16 file one UTF-16 NUL (an odd length is kept as it
    // stands), in an ANSI file one NUL byte, the whole then converted to
    // UTF-16LE.
    void TerminateText(std::vector<std::uint8_t>& bytes) const {
        if (bytes.empty()) return;
        if (!layout_.utf16) {
            if (bytes.back() != 0) bytes.push_back(0);
            // The NUL is added before the conversion, so it is widened with the text: the ANSI
            // byte 41 becomes 41 00 and then 41 00 00 00.
            bytes = BytesOf(Utf16LeFromAnsi(TextOf(bytes)));
            return;
        }
        // Not empty and of even length means at least two bytes, so the index is in range. 41 00
        // ends in a unit that is not NUL and gets 00 00; data already ending in 00 00 is left as
        // it is.
        if (bytes.size() % 2 == 0 && (bytes[bytes.size() - 2] != 0 || bytes.back() != 0)) {
            bytes.push_back(0);
            bytes.push_back(0);
        }
    }

    std::string_view bytes_;
    ReadEvents& events_;
    Layout layout_;
    KeyState key_ = KeyState::Closed;
    // Has a meaning while key_ is LocalMachine; after a closed or foreign key it still holds the
    // path of an earlier one.
    std::string keyPath_;
    std::size_t lastByteDigits_ = 2;
};

// The strict reading: operations, and an error for anything passed over.
class StrictEvents : public ReadEvents {
public:
    void Key(const Line& line, const std::string& path) override {
        operations.push_back({RegOperation::Kind::CreateKey, path, {}, line.number});
    }
    void DeleteKey(const Line& line, const std::string& path) override {
        operations.push_back({RegOperation::Kind::DeleteKey, path, {}, line.number});
    }
    void OtherRoot(const Line& line, std::string_view name) override {
        Fail(line.number, "only keys below HKEY_LOCAL_MACHINE are supported, found " + Excerpt(name));
    }
    void SetValue(const Line& first, const Line&, const std::string& path, NamedValue value) override {
        operations.push_back({RegOperation::Kind::SetValue, path, std::move(value), first.number});
    }
    void DeleteValue(const Line& line, const std::string& path, const std::string& name) override {
        // A deletion needs just the name, so type and bytes are filled with REG_NONE and nothing.
        operations.push_back({RegOperation::Kind::DeleteValue, path, {name, win32::kRegNone, {}}, line.number});
    }
    // Makes a note of the lenient reading into an exception, so the first line passed over ends
    // the whole parse.
    void Ignored(const Line& line, const std::string& why) override { Fail(line.number, why); }

    std::vector<RegOperation> operations;
};

// Mixes in the four bytes of the type, lowest first, then the data, then the length. With the type
// included, a value changed from REG_SZ to REG_EXPAND_SZ with the same bytes counts as changed.
// Rewrite takes equal digests as equal values.
std::uint64_t Digest(std::uint32_t type, const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    const auto mix = [&](std::uint8_t byte) { hash = (hash ^ byte) * 1099511628211ull; };
    for (int shift = 0; shift < 32; shift += 8) mix(static_cast<std::uint8_t>(type >> shift));
    for (std::uint8_t byte : bytes) mix(byte);
    return hash ^ bytes.size();
}

// --- writing -----------------------------------------------------------------

std::string Escaped(std::string_view text) {
    // Doubles backslashes and escapes quotes, so that Unescape gives the text back: C:\x is
    // written C:\\x.
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string ValueNameText(const std::string& name) {
    if (name.empty()) return "@";
    std::string text(1, '"');
    text.append(Escaped(name)).push_back('"');
    return text;
}

// The length of a UTF-8 text in UTF-16 units, as regedit counts columns.
std::size_t Columns(std::string_view text) {
    std::size_t units = 0;
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Continuation bytes add nothing, and a character of four bytes counts two because UTF-16
        // needs a surrogate pair for it. An accented letter of two bytes counts one.
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

// The text of a REG_SZ that "text" writes back exactly: whole UTF-16 units,
// one NUL, at the end, no line break, no lone surrogate. Nothing for any other value.
std::optional<std::string> PlainString(const NamedValue& value) {
    const std::vector<std::uint8_t>& bytes = value.bytes;
    // Two bytes are the least, as the terminator alone is an empty string. The checks for an even
    // length and for its presence also keep the index arithmetic below in range.
    if (value.type != win32::kRegSz || bytes.size() < 2 || bytes.size() % 2 != 0) return std::nullopt;
    if (bytes[bytes.size() - 2] != 0 || bytes.back() != 0) return std::nullopt;
    const std::string_view units = TextOf(bytes).substr(0, bytes.size() - 2);
    for (std::size_t i = 0; i < units.size(); i += 2) {
        // The high byte must be zero for a match, so a character such as U+0A0D, whose two bytes
        // look like line breaks, is not mistaken for one.
        if (units[i + 1] == 0 && (units[i] == 0 || units[i] == '\r' || units[i] == '\n')) return std::nullopt;
    }
    std::string text = Utf8FromUtf16Le(units);
    if (!IsUtf8(text)) return std::nullopt;  // a lone surrogate: kept only in hex(1)
    return text;
}

// How a value is written: its line end, and whether hex data is wrapped.
struct ValueStyle {
    std::string_view lineEnd = "\r\n";  // inside wrapped data
    std::string_view lastEnd = "\r\n";  // after the value; empty at the end of a file without one
    bool wrap = true;
};

// The line break just before `end` in the file, in UTF-8; empty for none.
std::string LineBreakBefore(std::string_view bytes, bool utf16, std::size_t end) {
    const std::size_t width = utf16 ? 2 : 1;
    // Gives the unit `count` places before `end`, or 0 when there is none or, in UTF-16, when its
    // high byte is set. The byte-order mark therefore cannot pass for a line break.
    const auto unit = [&](std::size_t count) -> char {
        if (end < count * width) return 0;
        const std::size_t at = end - count * width;
        if (utf16 && bytes[at + 1] != 0) return 0;
        return bytes[at];
    };
    if (unit(1) == '\n') return unit(2) == '\r' ? "\r\n" : "\n";
    if (unit(1) == '\r') return "\r";
    return {};
}

void AppendHexData(std::string& out, std::string prefix, std::string_view bytes, const ValueStyle& style) {
    // The first line is wrapped by the width of name and prefix together. With "A"=hex: that is 8,
    // so the column reaches 77 after 23 bytes; the lines after it start at 2 and hold 25 bytes.
    std::size_t column = Columns(prefix);
    out += prefix;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(bytes[i]));
        out += byte;
        // Leaves before the comma, so the data does not end in a comma or in a continuation
        // without a next line.
        if (i + 1 == bytes.size()) break;
        out += ',';
        column += 3;
        // Broken after a comma, and the next line starts with two blanks and a digit, which is the
        // form Csv and Hex ask for.
        if (style.wrap && column >= kHexWrapColumn) {
            out += "\\";
            out += style.lineEnd;
            out += "  ";
            column = 2;
        }
    }
    out += style.lastEnd;
}

// A value's lines in UTF-8; strings as they are held (UTF-16LE) or, for
// `ansiData`, text types' hex data in ANSI, as an ANSI file holds it.
void AppendValue(std::string& out, const NamedValue& value, const ValueStyle& style, bool ansiData = false) {
    // Tries the readable forms first and falls back to hex data, which can carry a value of
    // whatever type or length. A REG_SZ without its terminator thus becomes hex(1): and a
    // REG_DWORD of three bytes hex(4):.
    const std::string name = ValueNameText(value.name);
    if (const std::optional<std::string> text = PlainString(value)) {
        out += name + "=\"" + Escaped(*text) + "\"";
        out += style.lastEnd;
        return;
    }
    if (value.type == win32::kRegDword && value.bytes.size() == 4) {
        char digits[16];
        // The inverse of the reading in Data: 0a 00 00 00 is written as 0000000a. The top byte is
        // widened to an unsigned type before its shift, since a signed int could not hold the
        // result.
        std::snprintf(digits, sizeof digits, "%08lx",
                      static_cast<unsigned long>(value.bytes[0] | (value.bytes[1] << 8) | (value.bytes[2] << 16) |
                                                 (static_cast<unsigned long>(value.bytes[3]) << 24)));
        out += name + "=dword:" + digits;
        out += style.lastEnd;
        return;
    }
    std::string data(TextOf(value.bytes));
    // Undoes what TerminateText does on reading an ANSI file, where the bytes of hex text data are
    // ANSI and not UTF-16LE. Other types are raw bytes and stay as they are.
    if (ansiData && win32::IsTextType(value.type)) data = AnsiFromUtf16Le(data);
    if (value.type == win32::kRegBinary) {
        AppendHexData(out, name + "=hex:", data, style);
        return;
    }
    char type[24];
    std::snprintf(type, sizeof type, "hex(%lx):", static_cast<unsigned long>(value.type));
    AppendHexData(out, name + "=" + type, data, style);
}

// A value as a key gives it, in the form a file holds it.
NamedValue UnicodeValueOf(const NamedValue& value) {
    NamedValue held{Utf8FromAnsi(value.name), value.type, value.bytes};
    // The name is converted in each case, the data just for REG_SZ and REG_EXPAND_SZ. A
    // REG_MULTI_SZ passes unconverted, because keys give it as held.
    if (win32::IsAnsiGivenType(value.type)) held.bytes = BytesOf(Utf16LeFromAnsi(TextOf(value.bytes)));
    return held;
}

std::string UnicodePathOf(const MemoryRegistry& registry, const std::string& path) {
    return registry.Form() == MemoryRegistry::TextForm::Ansi ? Utf8FromAnsi(path) : path;
}

std::vector<RegOperation> HeldValues(std::string_view keyPath, const std::vector<NamedValue>& values) {
    std::vector<RegOperation> operations;
    RegOperation key;
    key.kind = RegOperation::Kind::CreateKey;
    key.keyPath = std::string(keyPath);
    // The key comes first as an operation of its own, so a key without values is still exported.
    operations.push_back(key);
    for (const NamedValue& value : values) {
        RegOperation set;
        set.kind = RegOperation::Kind::SetValue;
        set.keyPath = std::string(keyPath);
        set.value = value;
        operations.push_back(std::move(set));
    }
    return operations;
}

// Every key below `path` (itself first), parents before children, without recursion.
template <typename Visit>
void ForEachKey(const MemoryRegistry& registry, const std::string& path, Visit visit) {
    // The stack takes the place of recursion, so deep trees do not use up the call stack. The key
    // is visited before its subkeys are listed.
    std::vector<std::string> pending{path};
    while (!pending.empty()) {
        std::string key = std::move(pending.back());
        pending.pop_back();
        visit(key);
        std::vector<std::string> subkeys = registry.SubkeysOf(key);
        // Pushed in reverse because the last one pushed is taken first: for subkeys A and B, A
        // comes out first, then what is below A, then B.
        for (auto it = subkeys.rbegin(); it != subkeys.rend(); ++it) {
            pending.push_back(key.empty() ? *it : key + "\\" + *it);
        }
    }
}

}  // namespace

// --- the document ------------------------------------------------------------

struct RegFileDocument::Site {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::uint64_t digest = 0;
    bool wrapped = false;
};

// One entry serves all sections of a key, since a key may be opened repeatedly in a file. A later
// section moves insertAt on and adds to the same values.
struct RegFileDocument::KeySites {
    std::string path;                     // as first written
    std::size_t insertAt = std::string::npos;  // past the last line of its last section; npos: none
    std::map<std::string, Site, std::less<>> values;  // by folded name
};

// Layout lives in the unnamed namespace, so the document reaches it through this nested type and
// Rewrite reads it as its base.
struct RegFileDocument::Style : Layout {};

namespace {

class DocumentEvents : public ReadEvents {
public:
    DocumentEvents(MemoryRegistry& registry, std::vector<RegFileNote>& notes,
                   std::map<std::string, RegFileDocument::KeySites, std::less<>>& keys)
        : registry_(registry), notes_(notes), keys_(keys) {}

    // The handle is looked up once here and then used for the values of the section. The pointer
    // kept in current_ stays valid while other keys are added, because map entries do not move.
    void Key(const Line& line, const std::string& path) override {
        handle_ = registry_.CreateKeyHandle(path);
        RegFileDocument::KeySites& key = Sites(path);
        // Set at the key line already, so a section without values takes new ones right below its
        // heading.
        key.insertAt = line.end;
        current_ = &key;
    }
    void DeleteKey(const Line&, const std::string& path) override {
        registry_.DeleteKey(path);
        const std::string folded = FoldHeldName(path);
        keys_.erase(folded);
        // Removes the subkeys: in the sorted map they lie between the path with "\" and the path
        // with "]", the next character in ASCII. For key a this takes a\b but leaves ab and a]b.
        keys_.erase(keys_.lower_bound(folded + "\\"), keys_.lower_bound(folded + "]"));
        // The entry pointed to may just have been erased. Reader reports no value until another
        // Key event sets the pointer again.
        current_ = nullptr;
    }
    void OtherRoot(const Line&, std::string_view) override { current_ = nullptr; }
    void SetValue(const Line& first, const Line& last, const std::string&, NamedValue value) override {
        RegFileDocument::KeySites& key = *current_;
        // A name set twice keeps the place of its last occurrence, whose data is also what the
        // registry ends up with.
        key.values[FoldHeldName(value.name)] =
            RegFileDocument::Site{first.begin, last.end, Digest(value.type, value.bytes), last.number != first.number};
        key.insertAt = last.end;
        registry_.SetValue(handle_, value.name, value.type, value.bytes);
    }
    void DeleteValue(const Line& line, const std::string&, const std::string& name) override {
        current_->values.erase(FoldHeldName(name));
        // Moved past the deleting line, so that a value of the same name inserted later stands
        // after it and is not removed again on reading.
        current_->insertAt = line.end;
        registry_.DeleteValue(handle_, name);
    }
    void Ignored(const Line& line, const std::string& why) override { notes_.push_back({line.number, why}); }

    RegFileDocument::KeySites& Sites(const std::string& path) {
        auto [it, added] = keys_.try_emplace(FoldHeldName(path));
        // A later spelling in other letter case finds the same entry and leaves the first spelling
        // in place.
        if (added) it->second.path = path;
        return it->second;
    }

private:
    MemoryRegistry& registry_;
    std::vector<RegFileNote>& notes_;
    std::map<std::string, RegFileDocument::KeySites, std::less<>>& keys_;
    RegFileDocument::KeySites* current_ = nullptr;
    MemoryRegistry::KeyHandle handle_;
};

// The texts of a rewrite in the file's encoding.
std::string Encoded(const std::string& utf8, const Layout& layout, const std::string& what) {
    if (layout.utf16) return Utf16LeFromUtf8(utf8);
    std::string ansi;
    if (!AnsiFromUtf8(utf8, ansi) || Utf8FromAnsi(ansi) != utf8) {
        throw RegFileError(0, what + " has characters that the file's ANSI encoding cannot hold; save the file "
                                     "as UTF-16LE (\"Unicode\") first");
    }
    return ansi;
}

}  // namespace

// Reads with notes instead of errors for ignored lines. The reader runs over the member bytes_,
// since the recorded offsets index it and Rewrite copies from it.
RegFileDocument::RegFileDocument(std::string fileBytes)
    : bytes_(std::move(fileBytes)), registry_(MemoryRegistry::TextForm::Unicode), style_(std::make_unique<Style>()) {
    DocumentEvents events(registry_, notes_, keys_);
    Reader reader(bytes_, events);
    static_cast<Layout&>(*style_) = reader.Run();
    // Keys that exist only as parents of others have no section yet.
    registry_.VisitKeys([&](const std::string& path, const std::vector<const NamedValue*>&) {
        if (!path.empty()) events.Sites(path);
    });
}

// Defaulted at this point, where Style is a complete type, as destroying the object behind style_
// requires.
RegFileDocument::RegFileDocument(RegFileDocument&&) noexcept = default;
RegFileDocument& RegFileDocument::operator=(RegFileDocument&&) noexcept = default;
RegFileDocument::~RegFileDocument() = default;

// Collects byte-range edits against the original text and splices them in at the end; with no
// difference it returns the file byte for byte. The registry has to hold its texts in the Unicode
// form, like the one the document builds, because names and digests are compared as held.
std::string RegFileDocument::Rewrite(const MemoryRegistry& registry) const {
    const Layout& layout = *style_;
    // Replaces the range from begin to end. Equal offsets make an insertion, empty bytes a
    // removal.
    struct Edit {
        std::size_t begin;
        std::size_t end;
        std::string bytes;
    };
    std::vector<Edit> edits;
    // New hex data is wrapped unless the file shows long hex lines and no wrapped one. A file with
    // neither gets wrapped data.
    const ValueStyle newStyle{layout.lineEnd, layout.lineEnd, !(layout.sawLongHexLine && !layout.sawContinuation)};
    const auto valueBytes = [&](const NamedValue& value, const ValueStyle& style) {
        std::string text;
        AppendValue(text, value, style, !layout.utf16);
        return Encoded(text, layout, "the value " + ValueNameText(value.name));
    };

    std::string appended;  // sections added at the end, in UTF-8
    registry.VisitKeys([&](const std::string& path, const std::vector<const NamedValue*>& values) {
        const auto found = keys_.find(FoldHeldName(path));
        const KeySites* sites = found == keys_.end() ? nullptr : &found->second;
        std::string added;
        std::size_t matched = 0;
        for (const NamedValue* value : values) {
            const Site* site = nullptr;
            if (sites) {
                const auto it = sites->values.find(FoldHeldName(value->name));
                if (it != sites->values.end()) site = &it->second;
            }
            if (!site) {
                AppendValue(added, *value, newStyle, !layout.utf16);
                continue;
            }
            // Counted before the digest is compared, so unchanged values count as present too. The
            // comparison after the loop then tells whether some recorded value has gone.
            ++matched;
            if (site->digest == Digest(value->type, value->bytes)) continue;
            // The replaced value keeps the line end of its last line.
            const std::string end = LineBreakBefore(bytes_, layout.utf16, site->end);
            // Wrapped lines need a break even where the value ends the file without one, hence the
            // fallback for the first member; the second keeps the missing break missing. Both are
            // views of strings that outlive the call below.
            const ValueStyle style{end.empty() ? std::string_view(layout.lineEnd) : std::string_view(end), end, site->wrapped};
            edits.push_back({site->begin, site->end, valueBytes(*value, style)});
        }
        // The set of present names is built just when fewer values matched than were recorded. A
        // removal takes the lines of the value together with their last break.
        if (sites && matched != sites->values.size()) {
            std::set<std::string, std::less<>> present;
            for (const NamedValue* value : values) present.insert(FoldHeldName(value->name));
            for (const auto& [folded, site] : sites->values) {
                if (!present.count(folded)) edits.push_back({site.begin, site.end, {}});
            }
        }
        // The root is visited even when the file does not mention it, and it gets no section
        // unless it has values.
        if (path.empty() && !sites && added.empty()) return;
        if (sites && sites->insertAt != std::string::npos) {
            if (!added.empty()) {
                // After a last line that has no line break, one comes first.
                if (LineBreakBefore(bytes_, layout.utf16, sites->insertAt).empty()) added = layout.lineEnd + added;
                edits.push_back({sites->insertAt, sites->insertAt, Encoded(added, layout, "a new value")});
            }
            return;
        }
        // Reached by keys without a section. One known as a mere parent needs a heading when it
        // gains values; a new key needs one even without values, or it would be lost on the next
        // reading.
        if (!added.empty() || !sites) {
            appended += layout.lineEnd + "[" + std::string(kLocalMachine) + (path.empty() ? "" : "\\" + path) + "]" +
                        layout.lineEnd + added;
        }
    });
    // Keys read and gone now: one "[-key]" line for the topmost of each.
    std::string deleted;
    std::string lastDeleted;
    for (const auto& [folded, sites] : keys_) {
        // Deleting a key takes its subkeys with it, so those below the last deleted key need no
        // line. The backslash test keeps ab from being taken for a subkey of a.
        if (!lastDeleted.empty() && folded.size() > lastDeleted.size() && folded.compare(0, lastDeleted.size(), lastDeleted) == 0 &&
            folded[lastDeleted.size()] == '\\') {
            continue;
        }
        if (registry.KeyExists(sites.path)) continue;
        deleted += layout.lineEnd + "[-" + std::string(kLocalMachine) + "\\" + sites.path + "]" + layout.lineEnd;
        lastDeleted = folded;
    }
    if (!deleted.empty() || !appended.empty()) {
        // When the file ends without a line break, one is put first, so the heading does not run
        // on from the last line.
        std::string tail = (layout.endsWithLineBreak ? "" : layout.lineEnd) + deleted + appended;
        edits.push_back({bytes_.size(), bytes_.size(), Encoded(tail, layout, "a new key")});
    }

    // The sort must be stable: a value inserted at the end of the file and the tail with new keys
    // have the same offset, and the value has to come first to stay in its own section.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    std::string out;
    // An upper bound, as removed ranges are not subtracted; it lets the result be built in one
    // allocation.
    std::size_t size = bytes_.size();
    for (const Edit& edit : edits) size += edit.bytes.size();
    out.reserve(size);
    std::size_t at = 0;
    for (const Edit& edit : edits) {
        if (edit.begin > at) out.append(bytes_, at, edit.begin - at);
        out += edit.bytes;
        // Taking the larger offset keeps the copy from going back in the original text.
        at = std::max(at, edit.end);
    }
    out.append(bytes_, at, std::string::npos);
    return out;
}

RegFileError::RegFileError(int line, const std::string& what)
    : Error(line > 0 ? "line " + std::to_string(line) + ": " + what : what), line_(line) {}

RegFileError::RegFileError(const std::string& prefix, const RegFileError& error)
    : Error(prefix + error.what()), line_(error.line_) {}

std::vector<RegOperation> ParseRegFile(std::string_view fileBytes) {
    StrictEvents events;
    Reader(fileBytes, events).Run();
    // The list is a member of a local object, so it would be copied without the explicit move.
    return std::move(events.operations);
}

// The order of the list counts, since a deletion undoes what was set before it. Operations from
// ParseRegFile hold UTF-8 names and UTF-16LE strings, and the calls used here take texts as held,
// so the registry for them is one of Unicode form.
void ApplyRegOperations(const std::vector<RegOperation>& operations, MemoryRegistry& registry) {
    for (const RegOperation& operation : operations) {
        switch (operation.kind) {
        case RegOperation::Kind::CreateKey:
            registry.CreateKey(operation.keyPath);
            break;
        case RegOperation::Kind::DeleteKey:
            registry.DeleteKey(operation.keyPath);
            break;
        case RegOperation::Kind::SetValue:
            registry.SetValue(operation.keyPath, operation.value.name, operation.value.type, operation.value.bytes);
            break;
        case RegOperation::Kind::DeleteValue:
            registry.DeleteValue(operation.keyPath, operation.value.name);
            break;
        }
    }
}

// The lenient reading: lines passed over become notes of the document, which are dropped with it
// here.
MemoryRegistry RegistryFromRegFile(std::string_view fileBytes) {
    RegFileDocument document{std::string(fileBytes)};
    return std::move(document.Registry());
}

std::vector<RegOperation> ExportKey(const MemoryRegistry& registry, std::string_view path, bool withSubkeys) {
    std::vector<RegOperation> operations;
    // A missing key gives an empty list, whereas an existing key without values gives one
    // CreateKey operation.
    if (!registry.KeyExists(path)) return operations;
    std::string keyPath;
    // The path is rebuilt from its components, joined by single backslashes, because it is written
    // into the operations.
    for (std::string_view part : SplitRegistryPath(path)) {
        if (!keyPath.empty()) keyPath += '\\';
        keyPath.append(part);
    }
    const auto append = [&](const std::string& key) {
        // ValuesOf returns a copy, so converting the values in place below leaves the registry as
        // it was.
        std::vector<NamedValue> held = registry.ValuesOf(key);
        if (registry.Form() == MemoryRegistry::TextForm::Ansi) {
            for (NamedValue& value : held) value = UnicodeValueOf(value);
        }
        std::vector<RegOperation> values = HeldValues(UnicodePathOf(registry, key), held);
        std::move(values.begin(), values.end(), std::back_inserter(operations));
    };
    if (withSubkeys) {
        ForEachKey(registry, keyPath, append);
    } else {
        append(keyPath);
    }
    return operations;
}

// For values as a key gives them, so names and strings are taken as ANSI and converted without
// asking for a text form.
std::vector<RegOperation> ExportValues(std::string_view keyPath, const std::vector<NamedValue>& values) {
    std::vector<NamedValue> held;
    held.reserve(values.size());
    for (const NamedValue& value : values) held.push_back(UnicodeValueOf(value));
    return HeldValues(Utf8FromAnsi(keyPath), held);
}

std::string FormatRegText(const std::vector<RegOperation>& operations) {
    std::string out = std::string(kVersion5Header) + "\r\n";
    // Optional, since an empty path is the root and has to differ from having no section open.
    std::optional<std::string> section;
    const auto keyLine = [](std::string_view prefix, const std::string& path) {
        return "\r\n[" + std::string(prefix) + std::string(kLocalMachine) + (path.empty() ? "" : "\\" + path) + "]\r\n";
    };
    const ValueStyle style;
    for (const RegOperation& operation : operations) {
        if (operation.kind == RegOperation::Kind::DeleteKey) {
            out += keyLine("-", operation.keyPath);
            // After a deletion no section is open. A following value for the same path must get a
            // heading again, which also creates the key anew.
            section.reset();
            continue;
        }
        // A CreateKey writes its heading even when the section is already open. Values that follow
        // with the same path go below it without another heading.
        if (operation.kind == RegOperation::Kind::CreateKey || section != operation.keyPath) {
            out += keyLine("", operation.keyPath);
            section = operation.keyPath;
        }
        if (operation.kind == RegOperation::Kind::SetValue) {
            AppendValue(out, operation.value, style);
        } else if (operation.kind == RegOperation::Kind::DeleteValue) {
            out += ValueNameText(operation.value.name) + "=-\r\n";
        }
    }
    return out + "\r\n";
}

std::string FormatRegFile(const std::vector<RegOperation>& operations) {
    // The two bytes are the UTF-16LE byte-order mark, by which CheckEncoding recognizes the
    // encoding when the text is read back.
    return "\xFF\xFE" + Utf16LeFromUtf8(FormatRegText(operations));
}

MemoryRegistry LoadRegFile(const std::filesystem::path& file) { return std::move(LoadRegFileDocument(file).Registry()); }

RegFileDocument LoadRegFileDocument(const std::filesystem::path& file) {
    return RegFileDocumentOf(ReadRegularFile(file), file);
}

MemoryRegistry RegistryFromRegFile(std::string_view fileBytes, const std::filesystem::path& file) {
    return std::move(RegFileDocumentOf(std::string(fileBytes), file).Registry());
}

RegFileDocument RegFileDocumentOf(std::string fileBytes, const std::filesystem::path& file) {
    // Kept before the bytes are moved into the document, because the message for lack of memory
    // needs the size afterwards.
    const std::size_t size = fileBytes.size();
    if (size > kMaxRegFileBytes) {
        throw FileError("cannot read " + QuotedPath(file) + ": it is " + std::to_string(size) + " bytes, more than the " +
                        std::to_string(kMaxRegFileBytes >> 20) + " MiB a registry file is read up to");
    }
    try {
        return RegFileDocument(std::move(fileBytes));
    } catch (const RegFileError& error) {
        throw RegFileError(file.string() + ": ", error);
    } catch (const std::bad_alloc&) {
        throw FileError("cannot read " + QuotedPath(file) + ": not enough memory for the registry it holds (" +
                        std::to_string(size) + " bytes of text)");
    }
}

void SaveRegFile(const std::filesystem::path& file, const std::vector<RegOperation>& operations) {
    // Formatted before the file is opened, since opening truncates it: an exception while
    // formatting leaves the old contents in place.
    const std::string bytes = FormatRegFile(operations);
    // Binary mode keeps the stream from translating line feeds, which would insert single bytes
    // into the UTF-16 text.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw Error("Cannot create " + file.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the last check, because buffered data may be written only now and a full disk
    // would show up here.
    out.close();
    if (!out) throw Error("Cannot write " + file.string());
}

}  // namespace quorvane
