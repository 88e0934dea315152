/*
 * Pins down how .reg files are read into registry values, written out and edited in place. The
 * reading tests build a whole file as bytes, often through Utf16File, and give it to
 * RegFileDocument, which notes the lines it passes over, or to ParseRegFile, which throws
 * RegFileError on such a line. The formatting tests go the other way, from a value list or a
 * MemoryRegistry through ExportValues or ExportKey to text and bytes. The rewriting tests change
 * the registry inside a document and compare the complete output, so that a stray change to a
 * comment, a blank line or a line end shows up.
 */
#include "store/backends/RegFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "store/AnsiText.h"
#include "store/RegistryAccess.h"
#include "tests/store/StoreFixtures.h"

namespace quorvane {
namespace {

using test::Bytes;

// The path is given without its root, as the registry lookups take it. The section line in kHeader
// names the same key, so the two must be changed together.
constexpr std::string_view kKey = "SOFTWARE\\Quorvane";
constexpr std::string_view kHeader =
    "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvane]\n";

// A file as regedit writes it: UTF-16LE after its byte-order mark.
std::string Utf16File(std::string_view utf8) { return "\xFF\xFE" + Utf16LeFromUtf8(utf8); }

// A REG_SZ's bytes as held: UTF-16LE and its NUL.
std::vector<std::uint8_t> BytesOf16(std::string_view utf8) {
    // The two zero bytes make one UTF-16 NUL unit: "a" gives 61 00 00 00.
    const std::string units = Utf16LeFromUtf8(utf8) + std::string(2, '\0');
    // Braces around two string iterators pick the vector's range constructor, which copies the
    // units byte by byte.
    return {units.begin(), units.end()};
}

// What `after` holds beyond `before` when it is `before` with bytes put in at
// one place; "(not an insertion)" otherwise.
std::string Inserted(const std::string& before, const std::string& after) {
    // The common prefix is taken as long as it goes. If the bytes put in begin like the bytes that
    // follow them, the result comes out rotated: "ay" put into "xab" after the x gives "xayab",
    // and "ya" is returned. The caller's new line starts with a quote where the old file has a
    // line end, so there the answer is exact.
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
    // Wraps around when `after` is the shorter one. The size test below comes first in its
    // condition, so the wrapped number is not used as a position.
    const std::size_t added = after.size() - before.size();
    if (after.size() < before.size() || after.compare(prefix + added, std::string::npos, before, prefix) != 0) {
        return "(not an insertion)";
    }
    // Reached once the tail of `after` past the added bytes has been found equal to the rest of
    // `before`.
    return after.substr(prefix, added);
}

// One value as written in a file and what must be held for it. The expected bytes are those
// stored, so a string case lists its UTF-16LE units and NUL rather than its characters.
struct ValueCase {
    const char* lines;  // below [HKEY_LOCAL_MACHINE\SOFTWARE\Quorvane]
    NamedValue expected;
};

// A dword's digits are hexadecimal and held lowest byte first: 0000003c becomes 3c 00 00 00. The
// number in hex(...) is hexadecimal too, so hex(b) is type 11, and empty brackets give kRegNone.
// The type does not force a length: hex(4) with two bytes stays two bytes. In the non-ASCII case
// the last character lies above U+FFFF and is held as the surrogate pair d83d de00, hence 3d d8 00
// de.
const ValueCase kValueCases[] = {
    // Strings are held in UTF-16LE, as Windows holds them.
    {R"("Name"="Text")", {"Name", win32::kRegSz, Bytes("54 00 65 00 78 00 74 00 00 00")}},
    {R"("Quote\"Back\\slash"="a\"b\\c")",
     {"Quote\"Back\\slash", win32::kRegSz, Bytes("61 00 22 00 62 00 5c 00 63 00 00 00")}},
    {R"("Lines"="a\nb\rc\td")", {"Lines", win32::kRegSz, Bytes("61 00 0a 00 62 00 0d 00 63 00 74 00 64 00 00 00")}},
    {R"(@="default")", {"", win32::kRegSz, Bytes("64 00 65 00 66 00 61 00 75 00 6c 00 74 00 00 00")}},
    {R"("Empty"="" ; a comment)", {"Empty", win32::kRegSz, Bytes("00 00")}},
    {"\"Name \xE8\xA1\xA8\"=\"\xE5\x80\xA4 \xF0\x9F\x98\x80\"",
     {"Name \xE8\xA1\xA8", win32::kRegSz, Bytes("24 50 20 00 3d d8 00 de 00 00")}},
    {R"("D"=dword:0000003c)", {"D", win32::kRegDword, Bytes("3c 00 00 00")}},
    {R"("D"=dword:FFFFFFFF)", {"D", win32::kRegDword, Bytes("ff ff ff ff")}},
    {"\"D\" = dword:1 ; spaces and a comment", {"D", win32::kRegDword, Bytes("01 00 00 00")}},
    {R"("B"=hex:19,20,10,80,00,00,00,60)", {"B", win32::kRegBinary, Bytes("19 20 10 80 00 00 00 60")}},
    {R"("B"=hex:)", {"B", win32::kRegBinary, {}}},
    {R"("B"=hex:0a, B,ff, ; a note after the data)", {"B", win32::kRegBinary, Bytes("0a 0b ff")}},
    {"\"B\"=hex:0x1,+2\t", {"B", win32::kRegBinary, Bytes("01 02")}},  // as the C library reads numbers
    // A continuation goes on past blank and comment lines.
    {"\"B\"=hex:01,02,\\ ; wrapped\n\n; a comment\n      03,04", {"B", win32::kRegBinary, Bytes("01 02 03 04")}},
    {R"("E"=hex(2):25,00,54,00,4d,00,50,00,25,00,00,00)",
     {"E", win32::kRegExpandSz, Bytes("25 00 54 00 4d 00 50 00 25 00 00 00")}},
    {R"("M"=hex(7):61,00,00,00,62,00,00,00,00,00)", {"M", win32::kRegMultiSz, Bytes("61 00 00 00 62 00 00 00 00 00")}},
    // Texts read from hex get their NUL when they lack one; an odd length stays.
    {R"("S"=hex(1):41,00)", {"S", win32::kRegSz, Bytes("41 00 00 00")}},
    {R"("S"=hex(1):00,4e,00,00)", {"S", win32::kRegSz, Bytes("00 4e 00 00")}},
    {R"("S"=hex(1):00,d8,41)", {"S", win32::kRegSz, Bytes("00 d8 41")}},
    {R"("S"=hex(1):)", {"S", win32::kRegSz, {}}},
    {R"("Q"=hex(b):01,00,00,00,00,00,00,00)", {"Q", win32::kRegQword, Bytes("01 00 00 00 00 00 00 00")}},
    {R"("N"=hex(0):)", {"N", win32::kRegNone, {}}},
    {R"("N"=hex():aa)", {"N", win32::kRegNone, Bytes("aa")}},
    {R"("X"=hex(1234):aa)", {"X", 0x1234, Bytes("aa")}},
    {R"("X"=hex(4):01,02)", {"X", win32::kRegDword, Bytes("01 02")}},
    {"\"Last\"=hex:01,2", {"Last", win32::kRegBinary, Bytes("01 02")}},  // not at the file's end: one digit is a byte
};

TEST(RegFile_Read, ValueForms) {
    for (const ValueCase& c : kValueCases) {
        // The extra value proves that reading goes on correctly after the case. A form that
        // swallowed the next line, as a wrongly handled continuation would, leaves one value
        // instead of two. It also keeps the case's text away from the end of the file, where a
        // lone hex digit is refused.
        const std::string text = std::string(kHeader) + c.lines + "\n\"After\"=dword:1\n";
        const MemoryRegistry registry = RegistryFromRegFile(Utf16File(text));
        std::vector<NamedValue> values = registry.ValuesOf(kKey);
        // Must hold before values[0] is touched, hence ASSERT. It ends the test at the first case
        // that fails it, while the comparison below lets the loop go on.
        ASSERT_EQ(values.size(), 2u) << c.lines;
        EXPECT_EQ(values[0], c.expected) << c.lines;
    }
}

// Lines regedit passes over, and what it then does with the lines after them.
struct PassedOverCase {
    const char* lines;                // below [HKEY_LOCAL_MACHINE\SOFTWARE\Quorvane] (line 3)
    // Counted from the top of the whole file, so the first line of a case is 4.
    int noteLine;                     // the line noted as passed over
    std::vector<std::string> values;  // the names set in SOFTWARE\Quorvane, in order
};

const PassedOverCase kPassedOverCases[] = {
    {"\"A\"=DWORD:00000001\n\"B\"=dword:2", 4, {"B"}},
    {"\"A\"=HEX:01\n\"B\"=dword:2", 4, {"B"}},
    {"\"A\"=hex:01 ,02\n\"B\"=dword:2", 4, {"B"}},
    {"\"A\"=hex:01,zz\n\"B\"=dword:2", 4, {"B"}},
    {"\"A\"=hex:100\n\"B\"=dword:2", 4, {"B"}},
    {"\"A\"=hex:01,,02\n\"B\"=dword:2", 4, {"B"}},
    {"\"A\"=hex(0x2):41,00\n\"B\"=dword:2", 4, {"B"}},
    {"\"A\"=dword:123456789\n\"B\"=dword:2", 4, {"B"}},
    {"\"A\"=qword:1\n\"B\"=dword:2", 4, {"B"}},
    {"\"A\"=\"a\\0b\"\n\"B\"=dword:2", 4, {"B"}},
    {"\"A\"=\"open\n\"B\"=dword:2", 4, {"B"}},
    {"\"A\"=\"text\" more\n\"B\"=dword:2", 4, {"B"}},
    {"\"A\"\n\"B\"=dword:2", 4, {"B"}},
    {"\"A\"=-1\n\"B\"=dword:2", 4, {"B"}},
    {"A=1\n\"B\"=dword:2", 4, {"B"}},
    // A continuation that goes on with anything but hex: the value and that line are passed over.
    {"\"A\"=hex:01,\\\n\"C\"=dword:3\n\"B\"=dword:2", 4, {"B"}},
    {"\"A\"=hex:01 \\\n02\n\"B\"=dword:2", 4, {"B"}},
    // "[" and a blank: the line is passed over and the key before it stays open.
    {"[ HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n\"B\"=dword:2", 4, {"B"}},
    {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other\n\"B\"=dword:2", 4, {"B"}},
    // A root that is none: no key is open until the next key line.
    {"[HKEY_LOCAL_MACHINEX\\Other]\n\"B\"=dword:2\n[HKLM\\SOFTWARE\\Quorvane]\n\"C\"=dword:3", 4, {"C"}},
    {"[-HKEY_LOCAL_MACHINE]\n\"B\"=dword:2", 4, {}},
};

TEST(RegFile_Read, LinesRegeditPassesOver) {
    for (const PassedOverCase& c : kPassedOverCases) {
        // This reading does not throw for a bad line; it records a note and carries on, which is
        // why both the surviving names and the notes can be checked.
        const RegFileDocument document(Utf16File(std::string(kHeader) + c.lines + "\n"));
        std::vector<std::string> names;
        for (const NamedValue& value : document.Registry().ValuesOf(kKey)) names.push_back(value.name);
        EXPECT_EQ(names, c.values) << c.lines;
        // Calling front() on an empty list is undefined, so the test stops here if nothing was
        // noted.
        ASSERT_FALSE(document.Notes().empty()) << c.lines;
        // Just the first note is compared, because one bad line can lead to more: after a root
        // that is none, the values below it have no open key.
        EXPECT_EQ(document.Notes().front().line, c.noteLine) << c.lines << "\n" << document.Notes().front().what;
        // The strict reading refuses the same line.
        try {
            (void)ParseRegFile(Utf16File(std::string(kHeader) + c.lines + "\n"));
            // Reached when no exception came. ADD_FAILURE records it and lets the remaining cases
            // run, where FAIL would leave the test.
            ADD_FAILURE() << "accepted: " << c.lines;
        } catch (const RegFileError& error) {
            // Ties the two readings together: the line that one notes first is the line at which
            // the other gives up.
            EXPECT_EQ(error.Line(), c.noteLine) << error.what();
        }
    }
}

// One file holds all the steps because their order is what counts: a later line must win over an
// earlier one, and a deletion must reach what was written before it but not what comes after.
TEST(RegFile_Read, KeysAndDeletions) {
    // Deletions, a key deleted and written again, names that differ in letter
    // case, sections of other roots (kept in the file, not read).
    const RegFileDocument document(Utf16File(R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\A\B\C]
"V"="1"
[HKEY_LOCAL_MACHINE\A] ; text after the key is passed over
"Keep"=dword:1
"Drop"=dword:2
"keep"=hex:05
"DROP"=-
[-HKEY_LOCAL_MACHINE\A\B]
"Lost"=dword:1
[HKEY_CURRENT_USER\Elsewhere]
"Other"=dword:1
[-hklm\a\b\c]
[hklm\a\\b\]
"Again"=dword:3
[HKEY_LOCAL_MACHINE\Café\Ärger\Sub]
[HKEY_LOCAL_MACHINE\Café\Ärger]
"Été"=dword:1
"Σύνοψη"=dword:1
"été"=-
"σύνοψη"=-
"Kept"=dword:1
[-HKEY_LOCAL_MACHINE\cafÉ\ärger\SUB]
)"));
    const MemoryRegistry& registry = document.Registry();
    // "keep"=hex:05 replaces the dword set under "Keep", type and bytes both, while the spelling
    // first used for the name stays. "DROP"=- removes "Drop" in the same case-blind way.
    EXPECT_EQ(registry.ValuesOf("A"), (std::vector<NamedValue>{{"Keep", win32::kRegBinary, Bytes("05")}}));
    // Deleting A\B took the subkey C with it. The later [-hklm\a\b\c] then names a key that is
    // already gone, which is accepted without a note.
    EXPECT_FALSE(registry.KeyExists("A\\B\\C"));
    // The section [hklm\a\\b\] made this key anew: doubled and trailing backslashes in a path
    // count for nothing. "V" and "Lost" do not reappear.
    EXPECT_EQ(registry.ValuesOf("A\\B"), (std::vector<NamedValue>{{"Again", win32::kRegDword, Bytes("03 00 00 00")}}));
    // Would be true if the root were ignored and the HKEY_CURRENT_USER section were read as one of
    // HKEY_LOCAL_MACHINE.
    EXPECT_FALSE(registry.KeyExists("Elsewhere"));
    // Names that differ in non-ASCII letter case are one name.
    EXPECT_EQ(registry.ValuesOf("Caf\xC3\xA9\\\xC3\x84rger"),
              (std::vector<NamedValue>{{"Kept", win32::kRegDword, Bytes("01 00 00 00")}}));
    // The deletion spells the path in other letter case, accented letters included, and still
    // finds the key.
    EXPECT_FALSE(registry.KeyExists("Caf\xC3\xA9\\\xC3\x84rger\\Sub"));
    EXPECT_EQ(document.Notes(), (std::vector<RegFileNote>{{11, "a value outside a key: no key is open"}}));
}

struct RefusedCase {
    // A std::string because one case holds a NUL, at which a C string would end; that case passes
    // its length explicitly.
    std::string bytes;
    // Compared as the beginning of the error text, so the wording after it can change freely.
    const char* message;
};

// Builds one section line with the given number of levels below the root, which itself is not
// counted: DeepKey(2) is [HKEY_LOCAL_MACHINE\k\k] and its line end. The limit is probed with
// exactly kMaxRegKeyDepth levels, which must pass, and with one more, which must not.
std::string DeepKey(std::size_t levels) {
    std::string key = "[HKEY_LOCAL_MACHINE";
    for (std::size_t i = 0; i < levels; ++i) key += "\\k";
    return key + "]\r\n";
}

// Files regedit would not read, or would read only in part: refused by both readings.
const RefusedCase kRefusedCases[] = {
    {"", "line 1: empty file"},
    {"\r\nREGEDIT4\r\n", "line 1: not a registry file"},
    {"Windows Registry Editor Version 4.00\r\n", "line 1: not a registry file"},
    {"REGEDIT\r\n", "line 1: a REGEDIT (Windows 3.1) file"},
    {"REGEDIT5\r\n",
     "line 1: the header \"REGEDIT5\" is taken by regedit as a registry file of which it imports nothing"},
    {"\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n", "line 1: the file is in UTF-8"},
    {Utf16LeFromUtf8("Windows Registry Editor Version 5.00\r\n"),
     "line 1: the file looks like UTF-16LE without its byte-order mark"},
    {"\xFE\xFF", "line 1: the file is in big-endian UTF-16"},
    {Utf16File("Windows Registry Editor Version 5.00\r\n") + "x",
     "line 1: the file ends in the middle of a UTF-16 character"},
    {std::string("REGEDIT4\r\n[HKLM\\K]\r\n\"A\"=\"a\0b\"\r\n", 29), "line 3: a NUL character"},
    {"REGEDIT4\r\n[HKLM\\K]\r\n\"A\"=hex:01,6", "line 3: the file ends in the middle of a hex byte"},
    {"REGEDIT4\r\n[HKLM\\K]\r\n\"A\"=hex:01,\\\r\n  02,\\\r\n", "line 4: the file ends inside a hex value"},
    {"REGEDIT4\r\n" + DeepKey(kMaxRegKeyDepth + 1), "line 2: the key is more than 512 levels deep"},
    {"REGEDIT4\r\n" + DeepKey(100000), "line 2: the key is more than 512 levels deep"},
};

TEST(RegFile_Read, FilesRegeditWouldNotReadAreRefused) {
    for (const RefusedCase& c : kRefusedCases) {
        // These faults concern the file as a whole, so the tolerant reading has to throw as well
        // instead of leaving a note.
        for (const bool strict : {false, true}) {
            try {
                if (strict) {
                    (void)ParseRegFile(c.bytes);
                } else {
                    (void)RegFileDocument(c.bytes);
                }
                // The excerpt is cut to 60 bytes since one case is a key of 100000 levels, and is
                // turned into UTF-8 because the cases contain arbitrary bytes.
                ADD_FAILURE() << "accepted: " << Utf8FromAnsi(c.bytes.substr(0, 60));
            } catch (const RegFileError& error) {
                const std::string message = error.what();
                // rfind with position 0 can match at the very start and nowhere else, which makes
                // it a "starts with" test.
                EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
                EXPECT_EQ(message.find('\0'), std::string::npos) << message;
            }
        }
    }
    // The same files, whole, are read.
    EXPECT_NO_THROW((void)RegFileDocument("REGEDIT4\r\n[HKLM\\K]\r\n\"A\"=hex:01,6\r\n"));
    // Two digits make a finished byte even with no line end after them. A single digit at the end
    // of the file is refused because its second half may be lost; the line end in the case before
    // settles that doubt.
    EXPECT_NO_THROW((void)RegFileDocument("REGEDIT4\r\n[HKLM\\K]\r\n\"A\"=hex:01,06"));
    // The deepest key that is still accepted.
    EXPECT_NO_THROW((void)RegFileDocument("REGEDIT4\r\n" + DeepKey(kMaxRegKeyDepth)));
}

TEST(RegFile_Read, StrictReadingRefusesOtherRoots) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"REGEDIT4\r\n\"A\"=\"b\"\r\n", "line 2: a value outside a key"},
        {"REGEDIT4\r\n[HKEY_CURRENT_USER\\X]\r\n", "line 2: only keys below HKEY_LOCAL_MACHINE"},
        {"REGEDIT4\r\n[-HKLM\\X]\r\n\"A\"=\"b\"\r\n", "line 3: a value outside a key"},
    };
    for (const auto& c : cases) {
        try {
            (void)ParseRegFile(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const RegFileError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
        }
    }
}

TEST(RegFile_Read, OperationsInFileOrderWithTheirLines) {
    // ParseRegFile returns the steps themselves, not their outcome, so a deletion of something
    // that does not exist is still in the list.
    const std::vector<RegOperation> operations = ParseRegFile(
        "REGEDIT4\r\n\r\n; a comment\r\n[-HKEY_LOCAL_MACHINE\\Old]\r\n[hklm\\New\\]\r\n\"Gone\"=-\r\n"
        "\"E\"=hex(2):25,54,25\r\n");
    const std::vector<RegOperation> expected = {
        {RegOperation::Kind::DeleteKey, "Old", {}, 4},
        {RegOperation::Kind::CreateKey, "New", {}, 5},
        {RegOperation::Kind::DeleteValue, "New", {"Gone", win32::kRegNone, {}}, 6},
        // An ANSI file gives hex(2) in ANSI; it gets its NUL and is held in UTF-16LE.
        {RegOperation::Kind::SetValue, "New", {"E", win32::kRegExpandSz, Bytes("25 00 54 00 25 00 00 00")}, 7},
    };
    EXPECT_EQ(operations, expected);
}

TEST(RegFile_Read, AFileWithoutItsMarkIsAnsiWhateverItsHeader) {
    // The bytes c3 a9 are é in UTF-8. Read as ANSI they are two characters, c3 00 a9 00 when held;
    // sent through Utf16File first they become the one unit e9 00. That difference tells which way
    // a file was decoded.
    const std::string text = "[HKEY_LOCAL_MACHINE\\K]\r\n\"T\"=\"caf\xC3\xA9\"\r\n\"H\"=hex(1):e9\r\n";
    // Each encoding is paired with both headers to show that the mark alone decides. The last two
    // checks pick cases 0 and 2 by index, so the order matters.
    const struct {
        std::string bytes;
        const char* string;  // "T" in UTF-16LE
    } cases[] = {
        // UTF-8 without a mark is read as ANSI, as regedit reads it.
        {"Windows Registry Editor Version 5.00\r\n" + text, "63 00 61 00 66 00 c3 00 a9 00 00 00"},
        {"REGEDIT4\r\n" + text, "63 00 61 00 66 00 c3 00 a9 00 00 00"},
        {Utf16File("Windows Registry Editor Version 5.00\r\n" + text), "63 00 61 00 66 00 e9 00 00 00"},
        {Utf16File("REGEDIT4\r\n" + text), "63 00 61 00 66 00 e9 00 00 00"},
    };
    for (const auto& c : cases) {
        const MemoryRegistry registry = RegistryFromRegFile(c.bytes);
        EXPECT_EQ(registry.GetValue("K", "T"), (NamedValue{"T", win32::kRegSz, Bytes(c.string)}));
    }
    // hex(1) bytes: ANSI in an 8-bit file, UTF-16LE units in a UTF-16 one.
    EXPECT_EQ(RegistryFromRegFile(cases[0].bytes).GetValue("K", "H")->bytes, Bytes("e9 00 00 00"));
    // Here e9 is half a UTF-16 unit. Its odd length is kept and no NUL is added, whereas the ANSI
    // file above turned the same byte into a full character with its NUL.
    EXPECT_EQ(RegistryFromRegFile(cases[2].bytes).GetValue("K", "H")->bytes, Bytes("e9"));
}

TEST(RegFile_Format, RegeditLayoutInUtf16) {
    const std::vector<NamedValue> values = {
        {"DriverDesc", win32::kRegSz, Bytes("57 22 5c 00")},
        {"", win32::kRegDword, Bytes("3c 00 00 00")},
        {"DALNonStandardModesBCD1", win32::kRegBinary, std::vector<std::uint8_t>(30, 0x19)},
        {"DALNonStandardModesBCD10", win32::kRegBinary, std::vector<std::uint8_t>(17, 0x19)},
        {"Path", win32::kRegExpandSz, Bytes("25 41 25 00")},
    };
    // Shows where hex data wraps. The opening of the first binary value is 30 characters, 16 bytes
    // with their commas take 48 and the backslash 1, which makes 79 columns. The second name is
    // one character longer and reaches 80, and it still holds 16 bytes on its first line. Its 17th
    // byte gets a line to itself, indented by two blanks.
    const std::string expected =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvane]\r\n"
        "\"DriverDesc\"=\"W\\\"\\\\\"\r\n"
        "@=dword:0000003c\r\n"
        "\"DALNonStandardModesBCD1\"=hex:19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,\\\r\n"
        "  19,19,19,19,19,19,19,19,19,19,19,19,19,19\r\n"
        "\"DALNonStandardModesBCD10\"=hex:19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,\\\r\n"
        "  19\r\n"
        "\"Path\"=hex(2):25,00,41,00,25,00,00,00\r\n"
        "\r\n";
    const std::vector<RegOperation> operations = ExportValues(kKey, values);
    EXPECT_EQ(FormatRegText(operations), expected);
    // The file is the same text in UTF-16LE behind its mark. Going through the ANSI conversion is
    // fine here because the expected text is plain ASCII.
    EXPECT_EQ(FormatRegFile(operations), "\xFF\xFE" + Utf16LeFromAnsi(expected));
}

// Sends awkward values through the whole chain of export, formatting and reading, then compares
// what comes back with the table.
TEST(RegFile_Format, ValuesSurviveARoundTripAsRegeditReadsThem) {
    MemoryRegistry registry;
    // The two columns differ where a string type lacks its terminator: "NoNul" gains one zero byte
    // and "Multi" two. An empty string, a short dword and an odd-length REG_MULTI_SZ come back as
    // they went in.
    struct {
        NamedValue written;
        std::vector<std::uint8_t> read;  // as the ANSI functions give it back
    } cases[] = {
        {{"Plain", win32::kRegSz, Bytes("41 00")}, Bytes("41 00")},
        {{"TwoNuls", win32::kRegSz, Bytes("41 00 42 00")}, Bytes("41 00 42 00")},
        {{"Break", win32::kRegSz, Bytes("41 0d 0a 00")}, Bytes("41 0d 0a 00")},
        {{"EmptySz", win32::kRegSz, {}}, {}},
        {{"High", win32::kRegSz, Bytes("80 81 e9 ff 00")}, Bytes("80 81 e9 ff 00")},
        {{"ShortDword", win32::kRegDword, Bytes("01")}, Bytes("01")},
        {{"Big", win32::kRegBinary, std::vector<std::uint8_t>(600, 0xAB)}, std::vector<std::uint8_t>(600, 0xAB)},
        {{"Odd", 0x12345678, Bytes("01 02 03")}, Bytes("01 02 03")},
        {{"", win32::kRegBinary, {}}, {}},
        // Line breaks and quotes in a name are escaped, or the name would end its line.
        {{"Line\r\nBreak \"\\", win32::kRegDword, Bytes("01 00 00 00")}, Bytes("01 00 00 00")},
        {{"Cr\rOnly", win32::kRegSz, Bytes("41 00")}, Bytes("41 00")},
        // regedit ends a text without its NUL with one.
        {{"NoNul", win32::kRegSz, Bytes("41 42")}, Bytes("41 42 00")},
        // REG_MULTI_SZ is given as stored, in UTF-16LE.
        {{"Multi", win32::kRegMultiSz, Bytes("61 00 62 00")}, Bytes("61 00 62 00 00 00")},
        {{"OddMulti", win32::kRegMultiSz, Bytes("61 00 62")}, Bytes("61 00 62")},
    };
    // The check below pairs results with cases by position, so the names here must stay distinct
    // even without regard to letter case; a repeated one would overwrite its earlier entry.
    for (const auto& c : cases) registry.SetValue("K\\Sub", c.written.name, c.written.type, c.written.bytes);
    // No value stands for this key, so it survives just if the export writes a section line for
    // it.
    registry.CreateKey("K\\Empty");
    const MemoryRegistry copy = RegistryFromRegFile(FormatRegFile(ExportKey(registry, "K")));
    const std::vector<NamedValue> read = copy.AnsiValuesOf("K\\Sub");
    // Guards the loop below, which uses the index of `read` for `cases` too.
    ASSERT_EQ(read.size(), std::size(cases));
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i], (NamedValue{cases[i].written.name, cases[i].written.type, cases[i].read}));
    }
    EXPECT_TRUE(copy.KeyExists("K\\Empty"));
}

// Names and strings outside Windows-1252, and UTF-16 that is not even
// well-formed, in a file that is read and written again.
constexpr const char* kUnicodeFile =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87 \xE8\xA1\xA8]\r\n"
    "\"DriverDesc\"=\"\xE8\xA1\xA8\xE7\xA4\xBA \xCE\xB1\xCE\xB2 \xF0\x9F\x98\x80 caf\xC3\xA9\"\r\n"
    "\"\xE5\x90\x8D\xE5\x89\x8D\"=hex(2):25,00,00,4e,25,00,00,00\r\n"
    "\"Lone\"=hex(1):00,d8,41,00,00,00\r\n"
    "\"Odd\"=hex(7):61,00,00\r\n"
    "\"Bytes\"=hex:e8,a1,a8\r\n"
    "\r\n";

// The sample has to be laid out exactly as the formatter would do it, since it serves as both
// input and expected output. "Lone" starts with the unpaired surrogate d800 and "Odd" has three
// bytes; neither can be put as quoted text, so they have to stay in hex form to come back
// unchanged.
TEST(RegFile_Unicode, EveryNameAndStringIsWrittenBackAsRead) {
    const MemoryRegistry registry = RegistryFromRegFile(Utf16File(kUnicodeFile));
    const std::string key = "SOFTWARE\\\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87 \xE8\xA1\xA8";
    const std::string written = FormatRegFile(ExportKey(registry, key));
    // The text form is UTF-8, so it can be compared with the literal directly; the file form is
    // checked separately with its mark and encoding.
    EXPECT_EQ(FormatRegText(ExportKey(registry, key)), kUnicodeFile);
    EXPECT_EQ(written, Utf16File(kUnicodeFile));
    const MemoryRegistry again = RegistryFromRegFile(written);
    EXPECT_EQ(again.ValuesOf(key), registry.ValuesOf(key));
    // Without the count, two empty lists would also pass as equal.
    EXPECT_EQ(again.ValuesOf(key).size(), 5u);
}

TEST(RegFile_Unicode, TheStoreSeesAnsiAsTheAnsiFunctionsGiveIt) {
    MemoryRegistry registry =
        RegistryFromRegFile(Utf16File("Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\K\\caf\xC3\xA9]\r\n"
                                      "\"D\xC3\xA9sc\"=\"\xE8\xA1\xA8 caf\xC3\xA9 \xE2\x82\xAC\"\r\n"));
    // Works on the registry object itself, so the write made through it below can be seen with
    // GetValue.
    RegistryAccess access(registry, FullAccess);
    ASSERT_TRUE(access.OpenRegistryKey("K\\caf\xE9"));  // names given in ANSI
    // The first character does not exist in Windows-1252 and turns into "?", é becomes the byte e9
    // and the euro sign 80. The "s" after \xE9 ends the escape; a letter from a to f there would
    // be read as part of it.
    EXPECT_EQ(access.ReadRegistryString("D\xE9sc"), "? caf\xE9 \x80");
    // A string written through the ANSI functions is held in UTF-16LE.
    const std::vector<std::uint8_t> ansi = Bytes("41 e9 00");
    // Name and data are both ANSI here and both are converted on the way in, the one-byte NUL
    // growing to a full unit.
    access.WriteRegistryValue({"N\xE9w", win32::kRegSz, ansi});
    EXPECT_EQ(registry.GetValue("K\\caf\xC3\xA9", "N\xC3\xA9w"),
              (NamedValue{"N\xC3\xA9w", win32::kRegSz, Bytes("41 00 e9 00 00 00")}));
}

// --- rewriting ------------------------------------------------------------------

// A file laid out by hand: comments, blank lines, LF line ends, a value wrapped
// unlike regedit, deletions, a key deleted and written again, names that
// differ in letter case, and a section of another root.
constexpr const char* kHandLaid = R"(Windows Registry Editor Version 5.00
; Display settings, kept under version control.

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{4D36E968-E325-11CE-BFC1-08002BE10318}\0000]
"DriverDesc"="Example Graphics 7800 Series"   ; the name Windows shows
"DALNonStandardModesBCD1"=hex:10,24,07,68,00,00,00,60,\
    12,80,10,24,00,00,00,60 ; two modes

; retired
"Obsolete"=-
"DALNonStandardModesBCD3"=-

[-HKEY_LOCAL_MACHINE\SOFTWARE\Example Vendor\Cache]
[HKEY_LOCAL_MACHINE\SOFTWARE\Example Vendor\Cache]
"Size"=dword:00000010
"size"=-

[HKEY_CURRENT_USER\Software\Example Vendor]
"Theme"="dark"
)";

// Has to match the first section of kHandLaid, less the root. With a different path the changes
// would land in a new section at the end of the file.
constexpr std::string_view kAdapterKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\0000";

// A change made to the registry and the complete file it must lead to, so text that should have
// been left alone is checked as well.
struct RewriteCase {
    const char* name;
    std::function<void(MemoryRegistry&)> change;
    std::string expected;  // the hand-laid file after the change
};

// Replaces the first occurrence. If `from` is not in the text, find gives npos and replace throws
// std::out_of_range, so an edit to kHandLaid that breaks a case cannot go unnoticed.
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST(RegFile_Rewrite, OnlyTheChangedValuesLinesChange) {
    const std::string original = kHandLaid;
    // 64 bytes fill three lines: 16 after the name, then 25, then 23.
    const std::vector<std::uint8_t> block(64, 0x60);
    // A deletion line counts as a value line, so the added value goes below
    // "DALNonStandardModesBCD3"=- and not into name order. "Size" set again must come after
    // "size"=-, or that line would delete it when the file is read. Changes that fit no existing
    // section are appended: "Example Vendor" exists just as the parent of Cache, and the removed
    // key gets a deletion section at the end, after the lines that create it.
    const RewriteCase cases[] = {
        {"nothing", [](MemoryRegistry&) {}, original},
        {"a value added after the key's last value line",
         [&](MemoryRegistry& r) { r.SetValue(kAdapterKey, "DALNonStandardModesBCD2", win32::kRegBinary, block); },
         Replaced(original, "\"DALNonStandardModesBCD3\"=-\n",
                  "\"DALNonStandardModesBCD3\"=-\n"
                  "\"DALNonStandardModesBCD2\"=hex:60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,\\\n"
                  "  60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,\\\n"
                  "  60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60\n")},
        {"a value changed in its own wrapping",
         [](MemoryRegistry& r) {
             // The name is given in lower case to show that the line is found regardless and keeps
             // the file's spelling. The data shrinks from 16 bytes to 8, and the two old lines
             // with their comment become one.
             r.SetValue(kAdapterKey, "dalnonstandardmodesbcd1", win32::kRegBinary, Bytes("19 20 10 80 00 00 00 60"));
         },
         Replaced(
             original,
             "\"DALNonStandardModesBCD1\"=hex:10,24,07,68,00,00,00,60,\\\n    12,80,10,24,00,00,00,60 ; two modes\n",
             "\"DALNonStandardModesBCD1\"=hex:19,20,10,80,00,00,00,60\n")},
        {"a one-line value changed, its comment with it",
         [](MemoryRegistry& r) { r.SetString(kAdapterKey, "DriverDesc", "Example Graphics 7900 Series"); },
         Replaced(original, "7800 Series\"   ; the name Windows shows", "7900 Series\"")},
        {"a value set again after its deletion",
         [](MemoryRegistry& r) { r.SetDword("SOFTWARE\\Example Vendor\\Cache", "Size", 32); },
         Replaced(original, "\"size\"=-\n", "\"size\"=-\n\"Size\"=dword:00000020\n")},
        {"a value removed", [](MemoryRegistry& r) { r.DeleteValue(kAdapterKey, "DALNonStandardModesBCD1"); },
         Replaced(
             original,
             "\"DALNonStandardModesBCD1\"=hex:10,24,07,68,00,00,00,60,\\\n    12,80,10,24,00,00,00,60 ; two modes\n",
             "")},
        {"a value in a key that has no section yet",
         [](MemoryRegistry& r) { r.SetDword("SOFTWARE\\Example Vendor", "New", 1); },
         original + "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Example Vendor]\n\"New\"=dword:00000001\n"},
        {"a key removed", [](MemoryRegistry& r) { r.DeleteKey("SOFTWARE\\Example Vendor\\Cache"); },
         original + "\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Example Vendor\\Cache]\n"},
    };
    for (const RewriteCase& c : cases) {
        // A fresh document for each case, so that no change carries over into the next.
        RegFileDocument document(original);
        c.change(document.Registry());
        const std::string rewritten = document.Rewrite(document.Registry());
        EXPECT_EQ(rewritten, c.expected) << c.name;
        // The rewritten file reads as the registry that was written.
        const MemoryRegistry again = RegistryFromRegFile(rewritten);
        // Guards against output that looks right but means something else, such as a value placed
        // above the deletion of its own name. Comparing as text makes a difference readable in the
        // failure.
        EXPECT_EQ(FormatRegText(ExportKey(again, "")), FormatRegText(ExportKey(document.Registry(), ""))) << c.name;
    }
}

TEST(RegFile_Rewrite, AddThenRemoveGivesBackTheFileInEachEncoding) {
    // With this line gone, "Obsolete"=- is the last value line of the section, and the new value
    // belongs right after it.
    const std::string text = Replaced(kHandLaid, "\"DALNonStandardModesBCD3\"=-\n", "");
    std::string crlf;
    // Gives the CRLF form of the same text by putting a CR before each LF.
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    // Covers both line ends in 8-bit and in UTF-16. The text is plain ASCII, so the 8-bit files
    // mean the same when read as ANSI.
    const std::string files[] = {text, crlf, Utf16File(crlf), Utf16File(text)};
    for (const std::string& file : files) {
        RegFileDocument document(file);
        MemoryRegistry& registry = document.Registry();
        registry.SetValue(kAdapterKey, "DALNonStandardModesBCD2", win32::kRegBinary,
                          std::vector<std::uint8_t>(64, 0x19));
        const std::string added = document.Rewrite(registry);
        // Only the new value's lines were put in, in the file's own line ends and encoding.
        const bool utf16 = file[0] == '\xFF';
        // Searching bytes works for the UTF-16 files too, because in ASCII text the byte 0d occurs
        // just in a carriage return.
        const std::string lineEnd = file.find('\r') != std::string::npos ? "\r\n" : "\n";
        std::string lines =
            "\"DALNonStandardModesBCD2\"=hex:19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,\\" + lineEnd;
        lines += "  19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,\\" + lineEnd;
        lines += "  19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,19" + lineEnd;
        EXPECT_EQ(Inserted(file, added), utf16 ? Utf16LeFromUtf8(lines) : lines);
        // Starts again from the bytes, so the removal cannot lean on anything the first document
        // remembered. Getting the very same file back means that adding a value leaves no trace
        // once it is deleted.
        RegFileDocument addedDocument(added);
        addedDocument.Registry().DeleteValue(kAdapterKey, "DALNonStandardModesBCD2");
        EXPECT_EQ(addedDocument.Rewrite(addedDocument.Registry()), file);
    }
}

TEST(RegFile_Rewrite, AnAnsiFileRefusesTextItCannotHold) {
    RegFileDocument document("REGEDIT4\r\n[HKLM\\K]\r\n\"T\"=\"a\"\r\n");
    document.Registry().SetValue("K", "T", win32::kRegSz, BytesOf16("\xE8\xA1\xA8"));
    // The character has no place in Windows-1252. Writing throws instead of putting "?" into the
    // file, which would lose the text silently.
    EXPECT_THROW((void)document.Rewrite(document.Registry()), RegFileError);
    document.Registry().SetValue("K", "T", win32::kRegSz, BytesOf16("caf\xC3\xA9"));
    // The failed attempt leaves the document usable. The second text fits, and é is written as the
    // single byte e9 since the file is an 8-bit one.
    EXPECT_EQ(document.Rewrite(document.Registry()), "REGEDIT4\r\n[HKLM\\K]\r\n\"T\"=\"caf\xE9\"\r\n");
}

TEST(RegFile_Rewrite, DeepKeysAreWrittenInTheSizeTheyWereRead) {
    std::string file = "Windows Registry Editor Version 5.00\r\n\r\n";
    std::string key = "[HKEY_LOCAL_MACHINE";
    // Each pass adds one level and a section line for it, so the file lists k, k\k and so on down
    // to the deepest key allowed.
    for (std::size_t i = 0; i < kMaxRegKeyDepth; ++i) {
        key += "\\k";
        file += key + "]\r\n";
    }
    RegFileDocument document(file);
    // With nothing changed the output must equal the input; a writer that repeated parents or
    // subkeys for each section would make it grow.
    EXPECT_EQ(document.Rewrite(document.Registry()), file);
}

TEST(RegFile_Files, SaveThenLoadAndErrorsNameTheFile) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "quorvane-regfile-test.reg";
    SaveRegFile(file, ExportValues(kKey, {{"A", win32::kRegDword, Bytes("01 00 00 00")}}));
    EXPECT_EQ(LoadRegFile(file).ValuesOf(kKey).size(), 1u);
    // The temporary stream is destroyed at the end of the statement, so the data is flushed and
    // the file closed before it is loaded. It replaces what SaveRegFile wrote.
    std::ofstream(file, std::ios::binary) << "Windows Registry Editor Version 5.00\n[HKLM\\K]\n\"A\"=hex:01,\\\n";
    try {
        (void)LoadRegFile(file);
        ADD_FAILURE() << "bad file accepted";
    } catch (const RegFileError& error) {
        // Loading puts the path in front of the message, while Line() still gives the bare number.
        // The line blamed is the one whose backslash promises more data.
        EXPECT_EQ(
            std::string(error.what()),
            file.string() + ": line 3: the file ends inside a hex value continued with \"\\\"; it may be cut short");
        EXPECT_EQ(error.Line(), 3);
    }
    std::filesystem::remove(file);
    // The file has just been removed, so this is the failure to open it rather than a fault in its
    // content.
    EXPECT_THROW((void)LoadRegFile(file), Error);
}

}  // namespace
}  // namespace quorvane
