#pragma once
// regedit's reading of a registry file, line by line, as events: the strict
// reading (ParseRegFile) and the document (RegFileDocument) both run on it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "store/RegistryBackend.h"

namespace quorvane::regfile {

// One physical line of the file: byte offsets of its start, of its line break
// and past the line break.
struct Line {
    std::size_t begin = 0;
    std::size_t contentEnd = 0;
    std::size_t end = 0;
    int number = 0;
};

// What the reader finds, in file order. Paths are below HKEY_LOCAL_MACHINE.
class ReadEvents {
public:
    virtual ~ReadEvents() = default;
    virtual void Key(const Line& line, const std::string& path) = 0;
    virtual void DeleteKey(const Line& line, const std::string& path) = 0;
    // A key of another root opened or deleted: its values are not read.
    virtual void OtherRoot(const Line& line, std::string_view name) = 0;
    // The value's lines run from `first.begin` to `last.end`.
    virtual void SetValue(const Line& first, const Line& last, const std::string& path, NamedValue value) = 0;
    virtual void DeleteValue(const Line& line, const std::string& path, const std::string& name) = 0;
    // A line regedit passes over; `keyClosed` when it also leaves no key open.
    virtual void Ignored(const Line& line, const std::string& why) = 0;
    // False when only where values stand matters, not their data: the data
    // are then checked but not converted (SetValue gets a value whose bytes
    // may be left out).
    virtual bool TakesData() const { return true; }
};

// What the reader learns of the file's layout, for writing it again.
struct Layout {
    bool utf16 = true;
    bool version4 = false;
    std::size_t bodyStart = 0;  // past the byte-order mark
    std::string lineEnd = "\r\n";
    bool endsWithLineBreak = true;
    bool sawContinuation = false;  // some hex value is wrapped with "\"
    bool sawLongHexLine = false;   // some hex value runs past the wrap column on one line
};

// Reads the whole file, telling `events` what it finds; raises RegFileError
// for a file that regedit would not read. `textsAsWritten`: hex(1), hex(2)
// and hex(7) data without a terminating NUL is given as written, where
// regedit adds one.
Layout ReadRegFile(std::string_view bytes, ReadEvents& events, bool textsAsWritten = false);

// What a reading of some of a file's lines found: the layout, with what
// those lines showed of it, and where it stopped (the start of the next line
// and that line's number).
struct LinesRead {
    Layout layout;
    std::size_t next = 0;
    int nextNumber = 0;
};

// ReadRegFile of the head of a file: its header and the lines after it that
// start before `end`.
LinesRead ReadRegFileHead(std::string_view bytes, ReadEvents& events, std::size_t end);

// Reads again, as ReadRegFile read them, the lines from `begin` (where line
// `number` starts) that start before `end`, in a file ReadRegFile read as
// `layout`: a key's section read again on its own, or a part of the file
// read beside the others. A value's continuation lines are read past `end`,
// as they were.
LinesRead ReadRegFileLines(std::string_view bytes, const Layout& layout, std::size_t begin, std::size_t end, int number,
                           ReadEvents& events);

// Where a file may be cut to read its parts beside one another: `count` - 1
// places or fewer, in order, each the start of a line that begins with "["
// and a character other than a blank (a key line, where reading starts
// afresh), found from the file's size / count, 2 * size / count, ... on.
// `layout` is what reading those parts needs of it before the header is read:
// the encoding and where the lines start. Whether a part read from there
// reads as the whole file does is for the caller to check: the part before
// must stop there, and the line there must open or delete a key.
struct PartStarts {
    Layout layout;
    std::vector<std::size_t> starts;
};
PartStarts PartStartsOf(std::string_view bytes, std::size_t count);

}  // namespace quorvane::regfile
