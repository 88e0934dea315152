// Reading registry files as regedit reads them (docs/registry-files.md).
#include "store/backends/RegFileReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "store/AnsiText.h"
#include "store/RegistryPath.h"
#include "store/Utf16Words.h"
#include "store/backends/RegFile.h"
#include "store/backends/RegFileSyntax.h"

namespace quorvane {

namespace regfile {

namespace {

// Turns the bytes of a registry file into events for keys and values, and from those into a list
// of operations that can be replayed. A Reader settles the encoding and header first, then pulls
// lines from one LineSource; key lines set the open key that later value lines go to. Hex data
// draws its continuation lines from that same LineSource, so they never come back as lines of
// their own. Trouble has two outcomes: Fail throws and ends the reading, while Ignored reports a
// line and goes on. StrictEvents turns the second into the first, and ApplyRegOperations replays
// its list in file order.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The size test comes first, so a text shorter than the prefix is refused before the names are
// compared.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameRegistryName(text.substr(0, prefix.size()), prefix);
}

// Shown in messages: at most 40 characters of the text, control characters
// (a NUL among them) as \xNN, so that a message is never cut short.
std::string Excerpt(std::string_view text) {
    std::string shown = "\"";
    // The limit counts bytes of the source text, not of the output: 40 control characters give 160
    // characters here, since each becomes four.
    for (std::size_t i = 0; i < std::min<std::size_t>(text.size(), 40); ++i) {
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

[[noreturn]] void Fail(int line, const std::string& what) { throw RegFileError(line, what); }

// The lines of a file, one at a time, decoded to UTF-8: UTF-16LE after its
// byte-order mark, or ANSI. A line ends at CR, LF or CRLF, as regedit splits.
class LineSource {
public:
    // The counter starts one below the first line's number because Next raises it before use.
    // `start` must be the first byte of a line.
    LineSource(std::string_view bytes, bool utf16, std::size_t start, int firstNumber = 1)
        : bytes_(bytes), utf16_(utf16), next_(start), number_(firstNumber - 1) {}

    // Gives the line's offsets and its decoded text, overwriting `text`, so views into the text of
    // the line before are no longer valid. A break at the very end of the file does not produce a
    // further empty line.
    bool Next(Line& line, std::string& text) {
        if (next_ >= bytes_.size()) return false;
        const std::size_t width = utf16_ ? 2 : 1;
        line.begin = next_;
        line.number = ++number_;
        std::size_t i = next_;
        for (; i + width <= bytes_.size(); i += width) {
            // UTF-16LE: four units at a time up to the word that holds a
            // control character, a line break among them.
            while (utf16_ && i + utf16::kWordBytes <= bytes_.size() &&
                   !utf16::AnyControl(utf16::WordAt(bytes_.data() + i))) {
                // Only whole words free of control characters are skipped. A word with a tab in
                // it, say, is walked unit by unit by the outer loop, and the word test is tried
                // again after each unit.
                i += utf16::kWordBytes;
            }
            // The skip above can land exactly on the end of the bytes, where Unit would read past
            // them; the loop condition was tested before the skip and does not cover this.
            if (i + width > bytes_.size()) break;
            const unsigned unit = Unit(i);
            if (unit == '\r' || unit == '\n') break;
            if (unit == 0) {
                Fail(line.number,
                     "a NUL character: regedit stops reading the file there (or skips a part of "
                     "it that depends on its buffer), so it cannot be read as regedit reads it");
            }
        }
        line.contentEnd = std::min(i, bytes_.size());
        line.end = line.contentEnd;
        if (line.end < bytes_.size()) {
            const unsigned unit = Unit(line.end);
            line.end += width;
            // CR followed by LF counts as one break, so "a", CR, LF, CR, LF is two lines, "a" and
            // an empty one. LF followed by CR is two breaks. In UTF-16 the pair takes four bytes.
            if (unit == '\r' && line.end + width <= bytes_.size() && Unit(line.end) == '\n') line.end += width;
        }
        next_ = line.end;
        // The two offsets differ only when a break was consumed, so they are equal just for a last
        // line that runs to the end of the file.
        endedWithBreak_ = line.end > line.contentEnd;
        const std::string_view content = bytes_.substr(line.begin, line.contentEnd - line.begin);
        if (utf16_) {
            Utf8FromUtf16LeInto(text, content);
        } else {
            Utf8FromAnsiInto(text, content);
        }
        return true;
    }

    // Where the next line starts, and its number.
    std::size_t Position() const { return next_; }
    int NextNumber() const { return number_ + 1; }

    // Whether the last line read ends in a line break.
    bool EndedWithBreak() const { return endedWithBreak_; }

private:
    // Takes a byte offset, not a character index. In UTF-16 it reads two bytes, low byte first, so
    // the caller must know that i + 1 is still inside the file.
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

// regedit's reading of a registry file, line by line, without recursion.
class Reader {
public:
    // The bytes are held as a view and the events by reference, so both must outlive the reader.
    Reader(std::string_view bytes, ReadEvents& events, bool textsAsWritten)
        : bytes_(bytes), events_(events), textsAsWritten_(textsAsWritten) {}

    // The header, then the lines that start before `end`.
    LinesRead Run(std::size_t end) {
        // This must come before the LineSource is made: it sets the encoding and the offset of the
        // first line, which the LineSource takes as fixed.
        CheckEncoding();
        LineSource lines(bytes_, layout_.utf16, layout_.bodyStart);
        Line line;
        std::string text;
        // A file that holds nothing but a byte-order mark ends up here too, as its body starts at
        // its end.
        if (!lines.Next(line, text)) Fail(1, "empty file: expected \"" + std::string(kVersion5Header) + "\"");
        Header(line, text);
        // The header's line break stands for the whole file; later lines may end differently
        // without changing it. A header with no break after it leaves the default CRLF.
        if (line.end > line.contentEnd) {
            layout_.lineEnd = Decoded(line.contentEnd, line.end);
        }
        layout_.endsWithLineBreak = lines.EndedWithBreak();
        return Lines(lines, end);
    }

    // The lines from `begin` that start before `end`, in a file of `layout`.
    LinesRead RunLines(const Layout& layout, std::size_t begin, std::size_t end, int number) {
        // The encoding comes from the caller's layout, and neither it nor the header is checked
        // again. Flags already set in that layout stay set, and the lines read here can add to
        // them.
        layout_ = layout;
        LineSource lines(bytes_, layout_.utf16, begin, number);
        return Lines(lines, end);
    }

private:
    LinesRead Lines(LineSource& lines, std::size_t end) {
        Line line;
        std::string text;
        bool any = false;
        // `end` is compared with where a line starts, so a line that begins before it is read
        // whole. Hex moves the same LineSource on, so a value begun before `end` takes its
        // continuation lines from beyond it.
        while (lines.Position() < end && lines.Next(line, text)) {
            any = true;
            LineStart(lines, line, text);
        }
        // When no line was read, the LineSource still has its initial true, which says nothing
        // about the file, so the layout keeps what it had.
        if (any) layout_.endsWithLineBreak = lines.EndedWithBreak();
        return {layout_, lines.Position(), lines.NextNumber()};
    }

    std::string Decoded(std::size_t from, std::size_t to) const {
        const std::string_view part = bytes_.substr(from, to - from);
        return layout_.utf16 ? Utf8FromUtf16Le(part) : std::string(part);
    }

    // Refuses what cannot be read before any line is split. The order matters: the guess about a
    // missing mark comes last, after the real marks have been ruled out.
    void CheckEncoding() {
        const std::string_view b = bytes_;
        if (b.size() > kMaxRegFileBytes) {
            Fail(1, "the file holds " + std::to_string(b.size()) + " bytes, more than the " +
                        std::to_string(kMaxRegFileBytes >> 20) + " MiB a registry file is read up to");
        }
        if (b.size() >= 2 && b[0] == '\xFF' && b[1] == '\xFE') {
            layout_.utf16 = true;
            layout_.bodyStart = 2;
            // The mark itself takes two bytes, so an odd total means half a unit at the end. An
            // even length is also what lets Next read the unit at a line's end without running
            // past the file.
            if (b.size() % 2 != 0) {
                Fail(1, "the file ends in the middle of a UTF-16 character; it may be cut short");
            }
            return;
        }
        layout_.utf16 = false;
        if (b.size() >= 2 && b[0] == '\xFE' && b[1] == '\xFF') {
            Fail(1,
                 "the file is in big-endian UTF-16, which regedit does not read; save it as UTF-16LE "
                 "(\"Unicode\") or ANSI");
        }
        if (b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") {
            Fail(1,
                 "the file is in UTF-8 (it starts with a UTF-8 byte-order mark), which regedit does not "
                 "read; save it as UTF-16LE (\"Unicode\") or ANSI");
        }
        // A first character of plain Latin text in UTF-16LE is a nonzero byte followed by a zero
        // one, as in 52 00 for "R". Read as ANSI, the second byte would be a NUL.
        if (b.size() >= 2 && b[0] != '\0' && b[1] == '\0') {
            Fail(1,
                 "the file looks like UTF-16LE without its byte-order mark (FF FE), which regedit reads as "
                 "ANSI and refuses; save it with the mark");
        }
    }

    // Blanks are dropped only in front; after that the header must match exactly, so a trailing
    // blank or another letter case is refused.
    void Header(const Line& line, const std::string& text) {
        std::string_view header = text;
        while (!header.empty() && IsBlank(header.front())) header.remove_prefix(1);
        if (header == kVersion5Header) return;
        if (header == kVersion4Header) {
            layout_.version4 = true;
            return;
        }
        if (header == "REGEDIT") {
            Fail(line.number, "a REGEDIT (Windows 3.1) file, which holds only HKEY_CLASSES_ROOT keys");
        }
        // This comes after the exact comparisons because the prefix alone would match "REGEDIT" as
        // well. A shorter header is no problem, as substr then gives what there is.
        if (header.substr(0, 7) == "REGEDIT") {
            Fail(line.number, "the header " + Excerpt(header) +
                                  " is taken by regedit as a registry file of "
                                  "which it imports nothing; expected \"" +
                                  std::string(kVersion5Header) + "\"");
        }
        Fail(line.number, "not a registry file: expected \"" + std::string(kVersion5Header) + "\" or \"" +
                              std::string(kVersion4Header) + "\" on the first line, found " + Excerpt(header));
    }

    // Closed means a value line is reported as ignored, LocalMachine that it goes to keyPath_, and
    // OtherRoot that it is dropped without a report, since the key line has already raised one.
    enum class KeyState { Closed, LocalMachine, OtherRoot };

    void LineStart(LineSource& lines, const Line& line, const std::string& text) {
        std::size_t p = 0;
        while (p < text.size() && IsBlank(text[p])) ++p;
        // "#" starts a comment only here, at the start of a line. After a value, or between the
        // lines of continued hex data, only ";" does.
        if (p == text.size() || text[p] == ';' || text[p] == '#') return;
        if (text[p] == '[') {
            KeyLine(line, std::string_view(text).substr(p + 1));
            return;
        }
        std::string name;
        if (text[p] == '@') {
            ++p;
        } else if (text[p] == '"') {
            // p is both the source of the start position and the place for the result: p + 1 is
            // worked out before the call, and on success p is moved past the closing quote. On
            // failure it is untouched.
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
        // An "@" leaves the name empty, which is how the registry names a key's default value. The
        // rest is a view into `text`, which stays unchanged because Hex reads further lines into a
        // buffer of its own.
        Data(lines, line, std::string_view(text).substr(p), std::move(name));
    }

    void KeyLine(const Line& line, std::string_view rest) {
        // The last "]" closes the key, so a name may hold brackets and what follows is dropped:
        // "[HKLM\A]b] x" opens A]b.
        const std::size_t close = rest.rfind(']');
        // This return comes before key_ is touched, so values that follow still go to the key that
        // was open.
        if (rest.empty() || IsBlank(rest.front()) || close == std::string_view::npos) {
            events_.Ignored(line,
                            std::string(rest.empty() || IsBlank(rest.front()) ? "a blank after \"[\"" : "no \"]\"") +
                                " in the key line; the key before it stays open");
            return;
        }
        std::string_view name = rest.substr(0, close);
        const bool remove = name.front() == '-';
        if (remove) name.remove_prefix(1);
        // Closed first, so that the returns below leave no key open unless they set another state.
        // After "[-HKLM\A]", for example, value lines are reported as outside a key until the next
        // key line.
        key_ = KeyState::Closed;
        std::size_t rootLength = 0;
        const int root = Root(name, rootLength);
        if (root < 0) {
            events_.Ignored(line, "not a registry key: " + Excerpt(name) + "; no key is open until the next one");
            return;
        }
        // Worked out before the roots are told apart, so a key that is too deep ends the reading
        // under another root as well.
        std::string path = Path(line, name.substr(rootLength));
        if (root > 0) {
            if (!remove) key_ = KeyState::OtherRoot;
            events_.OtherRoot(line, name);
            return;
        }
        if (remove) {
            // Only deletion is refused for the root. "[HKEY_LOCAL_MACHINE]" opens it with an empty
            // path, and values then go to that path.
            if (path.empty()) {
                events_.Ignored(line, "HKEY_LOCAL_MACHINE itself cannot be deleted");
                return;
            }
            events_.DeleteKey(line, path);
            return;
        }
        // Values on later lines carry no path of their own; they use keyPath_, which is meaningful
        // only while the state is LocalMachine.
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
        } kRoots[] = {{"HKEY_LOCAL_MACHINE", 0},  {"HKLM", 0}, {"HKEY_CURRENT_USER", 1}, {"HKCU", 1},
                      {"HKEY_CLASSES_ROOT", 1},   {"HKCR", 1}, {"HKEY_USERS", 1},        {"HKU", 1},
                      {"HKEY_CURRENT_CONFIG", 1}, {"HKCC", 1}};
        for (const auto& root : kRoots) {
            // The name must end or go on with a backslash right after the root, so "HKLMX\A" has
            // no root. This also makes the order of the table irrelevant. `length` is set only on
            // a match.
            if (StartsWithNoCase(name, root.name) &&
                (name.size() == root.name.size() || name[root.name.size()] == '\\')) {
                length = root.name.size();
                return root.root;
            }
        }
        return -1;
    }

    // The key path after the root; empty components are dropped, as the
    // registry drops them.
    static std::string Path(const Line& line, std::string_view rest) {
        // From "\A\\B\" this builds "A\B" and counts two levels, because empty components add
        // neither to the path nor to the depth.
        std::string path;
        std::size_t depth = 0;
        for (std::size_t start = 0; start < rest.size();) {
            // Without a further backslash, find gives npos, which min turns into the end of the
            // text; `start` then steps past the end and the loop stops.
            const std::size_t end = std::min(rest.find('\\', start), rest.size());
            if (end > start) {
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
        // For the text a\"b\\c" the result is a"b\c, and `end` lands after the last quote. Nothing
        // is returned, and `end` is left alone, when no closing quote is found.
        std::string result;
        for (std::size_t i = start;;) {
            // Up to the next quote or backslash, most often the whole text, at once.
            std::size_t stop = i;
            while (stop < text.size() && text[stop] != '"' && text[stop] != '\\') ++stop;
            result.append(text, i, stop - i);
            if (stop == text.size()) return std::nullopt;
            if (text[stop] == '"') {
                end = stop + 1;
                return result;
            }
            // A backslash as the very last character has nothing to escape, so the text counts as
            // unclosed.
            if (++stop == text.size()) return std::nullopt;
            char c = text[stop];
            if (c == '0') return std::nullopt;
            if (c == 'n') c = '\n';
            if (c == 'r') c = '\r';
            result.push_back(c);
            i = stop + 1;
        }
    }

    static std::string_view TrimRight(std::string_view text) {
        while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
        return text;
    }
    static std::string_view TrimLeft(std::string_view text) {
        while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
        return text;
    }
    static bool EndOrComment(std::string_view rest) {
        rest = TrimLeft(rest);
        return rest.empty() || rest.front() == ';';
    }

    // The data are checked before the key state is looked at, so a malformed value is reported
    // even under a root whose values are dropped.
    void Data(LineSource& lines, const Line& line, std::string_view rest, std::string name) {
        rest = TrimLeft(rest);
        if (rest.empty() || rest.front() != '=') {
            events_.Ignored(line, "no \"=\" after the value name");
            return;
        }
        // With nothing after "=", the view is empty; the tests for "-" and a quote check for that
        // before they look at the front, and the line ends up as unknown value data.
        rest = TrimRight(TrimLeft(rest.substr(1)));
        NamedValue value;
        value.name = std::move(name);
        // Stays equal to the first line unless Hex moves it on, so a one-line value has the same
        // first and last line.
        Line last = line;
        if (!rest.empty() && rest.front() == '-') {
            // Blanks or a comment may follow the "-", but "=-5" is passed over and not taken as a
            // deletion.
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
                events_.Ignored(
                    line, "a string without its closing quote, with \\0 in it or text after it: " + Excerpt(rest));
                return;
            }
            value.type = win32::kRegSz;
            // The two zero bytes are one UTF-16 NUL, so an empty string is stored as two bytes and
            // "A" as 41 00 00 00.
            if (events_.TakesData()) value.bytes = BytesOf(Utf16LeFromUtf8(*text) + std::string(2, '\0'));
        } else if (rest.substr(0, 6) == "dword:") {
            const std::optional<std::uint32_t> number = Dword(rest.substr(6));
            if (!number) {
                events_.Ignored(line,
                                "bad dword " + Excerpt(rest.substr(6)) + ": expected up to eight hexadecimal digits");
                return;
            }
            value.type = win32::kRegDword;
            // Stored low byte first: dword:12345678 becomes 78 56 34 12.
            value.bytes = {static_cast<std::uint8_t>(*number), static_cast<std::uint8_t>(*number >> 8),
                           static_cast<std::uint8_t>(*number >> 16), static_cast<std::uint8_t>(*number >> 24)};
        } else if (rest.substr(0, 4) == "hex:" || rest.substr(0, 4) == "hex(") {
            // Four is the length of "hex:", whose type is binary. For "hex(" HexType replaces both
            // the offset and the type.
            std::size_t dataStart = 4;
            value.type = win32::kRegBinary;
            if (rest[3] == '(') {
                const std::optional<std::uint32_t> type = HexType(rest, dataStart);
                if (!type) {
                    events_.Ignored(line,
                                    "bad value type in " + Excerpt(rest) + ": expected hex(N): with N in hexadecimal");
                    return;
                }
                value.type = *type;
            }
            std::string why;
            // Data only checked are read into one buffer for the whole file.
            std::vector<std::uint8_t>& bytes = events_.TakesData() ? value.bytes : checkedBytes_;
            bytes.clear();
            // Continuation lines read before a failure are used up and are not looked at again as
            // lines of their own. The report names the value's first line.
            if (!Hex(lines, line, rest.substr(dataStart), bytes, last, why)) {
                events_.Ignored(line, why);
                return;
            }
            if (win32::IsTextType(value.type) && events_.TakesData()) TerminateText(value.bytes);
        } else {
            events_.Ignored(line, "unknown value data " + Excerpt(rest) +
                                      " (regedit takes \"text\", dword:, hex:, hex(N): and - only, in lower case)");
            return;
        }
        // The key state is asked for only now, after Hex has run, so that a wrapped value with no
        // key to go to still takes its continuation lines with it.
        if (Valued(line)) events_.SetValue(line, last, keyPath_, std::move(value));
    }

    // True when a value line has a key of HKEY_LOCAL_MACHINE to go to.
    bool Valued(const Line& line) {
        if (key_ == KeyState::LocalMachine) return true;
        // Only a closed state is reported; under another root the value is dropped quietly.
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
            number = number * 16 + static_cast<std::uint32_t>(HexDigit(digits[count]));
            ++count;
        }
        // Digits are counted, not the size of the number, so 000000001 is refused although it is
        // 1. More than eight digits make the number wrap around, which does no harm as it is then
        // thrown away.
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
        // The prefix is skipped only if a digit follows it. Otherwise "0x" reads as the number 0
        // and `end` stays at the "x", for the caller to judge.
        if (i + 2 < text.size() + 0 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
            HexDigit(text[i + 2]) >= 0) {
            i += 2;
        }
        std::uint64_t value = 0;
        digits = 0;
        for (; i < text.size() && HexDigit(text[i]) >= 0; ++i, ++digits) {
            // Once above the limit the value stays at limit + 1. With a limit of FF, "1234" goes
            // 1, 12, 100, 100. Even with the largest limit used here, FFFFFFFF, the product fits
            // in 64 bits, so a long run of digits cannot overflow.
            value = std::min(value * 16 + static_cast<std::uint64_t>(HexDigit(text[i])), limit + 1);
        }
        // `end` is left as the caller set it when there is no digit; HexType depends on that.
        if (digits == 0) return std::nullopt;
        end = i;
        // A negative number counts as out of range, but "-0" is accepted as 0.
        if (negative && value != 0) value = limit + 1;
        return value;
    }

    static std::optional<std::uint32_t> HexType(std::string_view rest, std::size_t& dataStart) {
        // rest starts with "hex("
        if (rest.size() <= 4 || (rest.size() > 5 && (rest[5] == 'x' || rest[5] == 'X'))) return std::nullopt;
        std::size_t end = 4;
        std::size_t digits = 0;
        std::uint64_t type = 0;
        // Without a number, the type stays 0 and `end` stays 4, so "hex():" passes as type 0 if
        // the bracket and colon follow directly.
        if (const std::optional<std::uint64_t> number = Number(rest, 4, end, digits, 0xFFFFFFFFu)) {
            if (*number > 0xFFFFFFFFu) return std::nullopt;
            type = *number;
        }
        // Both characters must be present before they are read. In "hex(2):00" `end` is 5 and the
        // data start at 7.
        if (end + 1 >= rest.size() || rest[end] != ')' || rest[end + 1] != ':') return std::nullopt;
        dataStart = end + 2;
        return static_cast<std::uint32_t>(type);
    }

    // Done ends the value with this line, Continued asks Hex for another one, and Bad gives up the
    // whole value, including bytes already taken from earlier lines.
    enum class CsvEnd { Bad, Done, Continued };

    // One line of comma-separated hex bytes as regedit takes it; for
    // Continued, `rest` is what follows the "\".
    CsvEnd Csv(std::string_view text, std::vector<std::uint8_t>& bytes, std::string_view& rest) {
        std::size_t i = 0;
        while (i < text.size()) {
            // Two digits and a comma (or the end), most bytes: as Number reads them.
            if (i + 2 <= text.size() && (i + 2 == text.size() || text[i + 2] == ',') && HexDigit(text[i]) >= 0 &&
                HexDigit(text[i + 1]) >= 0) {
                bytes.push_back(static_cast<std::uint8_t>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1])));
                lastByteDigits_ = 2;
                // Steps over the comma as well. In "1a,2b" the index goes 0, 3, 5; a comma at the
                // end simply ends the loop, so "1a," is complete.
                i = i + 2 < text.size() ? i + 3 : i + 2;
                continue;
            }
            std::size_t end = i;
            std::size_t digits = 0;
            const std::optional<std::uint64_t> number = Number(text, i, end, digits, 0xFF);
            if (!number) {
                // No number here means a place where a byte could start: a backslash continues the
                // data and ";" ends them. An empty item, as in "1a,,2b", is bad.
                const std::string_view after = TrimLeft(text.substr(i));
                if (!after.empty() && after.front() == '\\') {
                    rest = after.substr(1);
                    return CsvEnd::Continued;
                }
                return !after.empty() && after.front() == ';' ? CsvEnd::Done : CsvEnd::Bad;
            }
            if (*number > 0xFF) return CsvEnd::Bad;
            bytes.push_back(static_cast<std::uint8_t>(*number));
            lastByteDigits_ = digits;
            // Only blanks or a comment may follow a byte that has no comma. A backslash does not
            // qualify, so "1a,\" goes on in the next line while "1a\" is bad.
            if (end < text.size() && text[end] != ',')
                return EndOrComment(text.substr(end)) ? CsvEnd::Done : CsvEnd::Bad;
            i = end < text.size() ? end + 1 : end;
        }
        return CsvEnd::Done;
    }

    // Hex data over one or more lines: a line ending in "\" goes on in the
    // next line that is neither blank nor a comment. `last` is set to the
    // value's last line.
    bool Hex(LineSource& lines, const Line& first, std::string_view text, std::vector<std::uint8_t>& bytes, Line& last,
             std::string& why) {
        last = first;
        // "hex:" with nothing after it is a valid value of no bytes.
        if (text.empty()) return true;
        std::string held;
        // Reset for this value, because the count left from an earlier one would otherwise be used
        // when no byte is read.
        lastByteDigits_ = 2;
        for (;;) {
            std::string_view rest;
            const CsvEnd end = Csv(text, bytes, rest);
            if (end == CsvEnd::Bad) {
                why = "bad hex data " + Excerpt(text) +
                      ": expected bytes of one or two hexadecimal digits, "
                      "separated by commas";
                return false;
            }
            if (end == CsvEnd::Done) {
                // Only a value that stayed on one line counts, and the length is that of its data,
                // without the "hex:" in front.
                if (last.number == first.number && text.size() > kHexWrapColumn) layout_.sawLongHexLine = true;
                // A single digit right at the end of the file may be half of a byte: "0a,1" with
                // no line break fails, while "0a,01", or "0a,1" followed by a break, is accepted.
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
                // Only the end of the file stops this, not the `end` given to Lines. Each call
                // overwrites `held`, so `text` has to be set again afterwards.
                if (!lines.Next(line, held)) {
                    Fail(last.number, "the file ends inside a hex value continued with \"\\\"; it may be cut short");
                }
                last = line;
                text = TrimLeft(held);
                if (!text.empty() && text.front() != ';') break;
            }
            // Stricter than Csv, which would also take a sign or a lone backslash at the start.
            // The line is already consumed, so a key line standing here opens nothing, and values
            // after it go to the key that was open before.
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
    // UTF-16LE. Read as written, the bytes stay as they are (an ANSI file's
    // converted).
    void TerminateText(std::vector<std::uint8_t>& bytes) const {
        // Data of no bytes stay that way; no NUL is added to them.
        if (bytes.empty()) return;
        if (!layout_.utf16) {
            // Only the last byte is looked at, and the NUL goes in before the conversion: 41
            // becomes 41 00 and then 41 00 00 00. The conversion takes place even when the text is
            // kept as written.
            if (bytes.back() != 0 && !textsAsWritten_) bytes.push_back(0);
            bytes = BytesOf(Utf16LeFromAnsi(TextOf(bytes)));
            return;
        }
        // The last unit must be zero in both bytes. In 41 00 the final zero is just the high half
        // of "A", so the result is 41 00 00 00. The bytes are not empty here, so an even size is
        // at least two.
        if (!textsAsWritten_ && bytes.size() % 2 == 0 && (bytes[bytes.size() - 2] != 0 || bytes.back() != 0)) {
            bytes.push_back(0);
            bytes.push_back(0);
        }
    }

    std::string_view bytes_;
    ReadEvents& events_;
    bool textsAsWritten_;
    // Filled in as the reading goes on: encoding first, then header, then what the hex values
    // show. It is complete only once Lines returns.
    Layout layout_;
    KeyState key_ = KeyState::Closed;
    std::string keyPath_;
    std::size_t lastByteDigits_ = 2;
    std::vector<std::uint8_t> checkedBytes_;
};

// The strict reading: operations, and an error for anything passed over.
class StrictEvents : public ReadEvents {
public:
    void Key(const Line& line, const std::string& path) override {
        // Operations are added in file order, which ApplyRegOperations relies on.
        operations.push_back({RegOperation::Kind::CreateKey, path, {}, line.number});
    }
    void DeleteKey(const Line& line, const std::string& path) override {
        operations.push_back({RegOperation::Kind::DeleteKey, path, {}, line.number});
    }
    void OtherRoot(const Line& line, std::string_view name) override {
        // Opening and deleting a key of another root both come here, so either one ends a strict
        // reading.
        Fail(line.number, "only keys below HKEY_LOCAL_MACHINE are supported, found " + Excerpt(name));
    }
    void SetValue(const Line& first, const Line&, const std::string& path, NamedValue value) override {
        // The line kept is the value's first one, even when its data run over several lines.
        operations.push_back({RegOperation::Kind::SetValue, path, std::move(value), first.number});
    }
    void DeleteValue(const Line& line, const std::string& path, const std::string& name) override {
        // Only the name matters for a deletion; the type and the empty bytes are placeholders.
        operations.push_back({RegOperation::Kind::DeleteValue, path, {name, win32::kRegNone, {}}, line.number});
    }
    void Ignored(const Line& line, const std::string& why) override { Fail(line.number, why); }

    std::vector<RegOperation> operations;
};

}  // namespace

Layout ReadRegFile(std::string_view bytes, ReadEvents& events, bool textsAsWritten) {
    return Reader(bytes, events, textsAsWritten).Run(bytes.size()).layout;
}

// Texts get their terminating NUL here, as `textsAsWritten` is false for readings of a part of a
// file.
LinesRead ReadRegFileHead(std::string_view bytes, ReadEvents& events, std::size_t end) {
    return Reader(bytes, events, false).Run(end);
}

LinesRead ReadRegFileLines(std::string_view bytes, const Layout& layout, std::size_t begin, std::size_t end, int number,
                           ReadEvents& events) {
    // `begin` and `number` have to describe the same line, since the reader counts on from them
    // for its messages. No key is open at the start, so values before the first key line are
    // reported as ignored.
    return Reader(bytes, events, false).RunLines(layout, begin, end, number);
}

PartStarts PartStartsOf(std::string_view bytes, std::size_t count) {
    PartStarts parts;
    // The same test for the mark as in CheckEncoding, but without refusing anything.
    parts.layout.utf16 = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    parts.layout.bodyStart = parts.layout.utf16 ? 2 : 0;
    const std::size_t width = parts.layout.utf16 ? 2 : 1;
    const auto unit = [&](std::size_t at) {
        const unsigned low = static_cast<unsigned char>(bytes[at]);
        return width == 2 ? low | static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8 : low;
    };
    // One unit past the start, so that the unit before a candidate can be read. The first line is
    // the header and is no place to cut.
    std::size_t from = parts.layout.bodyStart + width;
    for (std::size_t k = 1; k < count; ++k) {
        // For 1000 bytes and 4 parts the search starts from 250, 500 and 750. If the first key
        // line was found at 600, the second search goes on from just after it, so the starts rise
        // and none comes twice. Dividing first keeps the product within the file's size.
        from = std::max(from, bytes.size() / count * k);
        for (;;) {
            const void* found =
                from < bytes.size() ? std::memchr(bytes.data() + from, '[', bytes.size() - from) : nullptr;
            // No "[" is left up to the end, so later parts would find none either, and the starts
            // found so far are returned.
            if (!found) return parts;
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
            from = at + 1;
            // memchr looks for a byte, not a character. In UTF-16 the byte 5B can be the high half
            // of a unit, or the low half of another character, as in U+015B; the offset and the
            // whole unit are therefore both checked. The last test makes sure a unit follows the
            // bracket.
            if ((at - parts.layout.bodyStart) % width != 0 || unit(at) != '[' || at + 2 * width > bytes.size())
                continue;
            const unsigned before = unit(at - width);
            const unsigned after = unit(at + width);
            // A blank after "[" is ruled out because KeyLine passes over such a line and leaves
            // the earlier key open, so a part starting there would lack that key. Key lines with
            // blanks before the "[" are not found either.
            if ((before == '\n' || before == '\r') && after != ' ' && after != '\t') {
                parts.starts.push_back(at);
                from = at + width;
                break;
            }
        }
    }
    return parts;
}

}  // namespace regfile

// A line of 0 or less means that no line applies, and the message then has no line in front.
RegFileError::RegFileError(int line, const std::string& what)
    : Error(line > 0 ? "line " + std::to_string(line) + ": " + what : what, ErrorKind::BadInput), line_(line) {}

// The earlier message already names its line, so only the prefix goes in front, and the number
// itself is carried over.
RegFileError::RegFileError(const std::string& prefix, const RegFileError& error)
    : Error(prefix + error.what(), ErrorKind::BadInput), line_(error.line_) {}

// A file with any line that the reader would pass over raises RegFileError, so the caller gets
// either the full list or none.
std::vector<RegOperation> ParseRegFile(std::string_view fileBytes, HexTexts texts) {
    regfile::StrictEvents events;
    regfile::ReadRegFile(fileBytes, events, texts == HexTexts::AsWritten);
    return std::move(events.operations);
}

void ApplyRegOperations(const std::vector<RegOperation>& operations, MemoryRegistry& registry) {
    // The order of the list decides the result: deleting a key and then creating it leaves it
    // empty, and the reverse leaves it gone. If a call throws, the operations before it remain
    // applied.
    for (const RegOperation& operation : operations) {
        switch (operation.kind) {
        case RegOperation::Kind::CreateKey: registry.CreateKey(operation.keyPath); break;
        case RegOperation::Kind::DeleteKey: registry.DeleteKey(operation.keyPath); break;
        case RegOperation::Kind::SetValue:
            registry.SetValue(operation.keyPath, operation.value.name, operation.value.type, operation.value.bytes);
            break;
        case RegOperation::Kind::DeleteValue: registry.DeleteValue(operation.keyPath, operation.value.name); break;
        }
    }
}

}  // namespace quorvane
