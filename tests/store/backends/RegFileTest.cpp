#include "store/backends/RegFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "store/AnsiText.h"
#include "tests/store/StoreFixtures.h"

namespace quorvane {
namespace {

using test::Bytes;

constexpr std::string_view kKey = "SOFTWARE\\Quorvane";

struct ValueCase {
    const char* line;  // one line below [HKEY_LOCAL_MACHINE\SOFTWARE\Quorvane]
    NamedValue expected;
};

const ValueCase kValueCases[] = {
    {R"("Name"="Text")", {"Name", win32::kRegSz, Bytes("54 65 78 74 00")}},
    {R"("Quote\"Back\\slash"="a\"b\\c")", {"Quote\"Back\\slash", win32::kRegSz, Bytes("61 22 62 5c 63 00")}},
    {R"(@="default")", {"", win32::kRegSz, Bytes("64 65 66 61 75 6c 74 00")}},
    {R"("Empty"="")", {"Empty", win32::kRegSz, Bytes("00")}},
    {R"("D"=dword:0000003c)", {"D", win32::kRegDword, Bytes("3c 00 00 00")}},
    {R"("D"=DWORD:FFFFFFFF)", {"D", win32::kRegDword, Bytes("ff ff ff ff")}},
    {R"("D" = dword:1 ; spaces and a comment)", {"D", win32::kRegDword, Bytes("01 00 00 00")}},
    {R"("B"=hex:19,20,10,80,00,00,00,60)", {"B", win32::kRegBinary, Bytes("19 20 10 80 00 00 00 60")}},
    {R"("B"=hex:)", {"B", win32::kRegBinary, {}}},
    {R"("B"=hex: 0a , B ,ff,)", {"B", win32::kRegBinary, Bytes("0a 0b ff")}},
    {R"("B"=hex:01,02,\
      03,04)", {"B", win32::kRegBinary, Bytes("01 02 03 04")}},
    {R"("E"=hex(2):25,00,54,00,4d,00,50,00,25,00,00,00)", {"E", win32::kRegExpandSz, Bytes("25 54 4d 50 25 00")}},
    {R"("M"=hex(7):61,00,00,00,62,00,00,00,00,00)", {"M", win32::kRegMultiSz, Bytes("61 00 62 00 00")}},
    {R"("S"=hex(1):e9,00,ac,20,00,00)", {"S", win32::kRegSz, Bytes("e9 80 00")}},  // é and € in Windows-1252
    {R"("S"=hex(1):00,4e,00,00)", {"S", win32::kRegSz, Bytes("3f 00")}},           // 丠 has no ANSI form
    {R"("Q"=hex(b):01,00,00,00,00,00,00,00)", {"Q", win32::kRegQword, Bytes("01 00 00 00 00 00 00 00")}},
    {R"("N"=hex(0):)", {"N", win32::kRegNone, {}}},
    {R"("X"=hex(1234):aa)", {"X", 0x1234, Bytes("aa")}},
    {R"("X"=hex(4):01,02)", {"X", win32::kRegDword, Bytes("01 02")}},
};

TEST(RegFile_Parse, ValueForms) {
    for (const ValueCase& c : kValueCases) {
        const std::string text = std::string("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\") +
                                 std::string(kKey) + "]\n" + c.line + "\n";
        const MemoryRegistry registry = RegistryFromRegFile(text);
        EXPECT_EQ(registry.ValuesOf(kKey), std::vector<NamedValue>{c.expected}) << c.line;
    }
}

struct ErrorCase {
    const char* text;
    const char* message;
};

const ErrorCase kErrorCases[] = {
    {"", "line 1: empty file: expected \"Windows Registry Editor Version 5.00\""},
    {"Windows Registry Editor Version 4.00\n", "line 1: not a registry file"},
    {"Windows Registry Editor Version 5.00\n\"A\"=\"b\"\n", "line 2: value outside a key"},
    {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n", "line 2: only keys below HKEY_LOCAL_MACHINE"},
    {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINEX]\n", "line 2: only keys below HKEY_LOCAL_MACHINE"},
    {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\X\n", "line 2: missing \"]\""},
    {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\X] y\n", "line 2: unexpected text after the key"},
    {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\\\X]\n", "line 2: empty key name"},
    {"Windows Registry Editor Version 5.00\n[-HKEY_LOCAL_MACHINE]\n", "line 2: HKEY_LOCAL_MACHINE itself cannot"},
    {"Windows Registry Editor Version 5.00\n[HKLM\\X]\n\n\"A\"=dword:123456789\n", "line 4: bad dword"},
    {"Windows Registry Editor Version 5.00\n[HKLM\\X]\n\"A\"=dword:\n", "line 3: bad dword"},
    {"Windows Registry Editor Version 5.00\n[HKLM\\X]\n\"A\"=dword:12g\n", "line 3: bad dword"},
    {"Windows Registry Editor Version 5.00\n[HKLM\\X]\n\"A\"=hex:1,zz\n", "line 3: bad hex byte \"zz\""},
    {"Windows Registry Editor Version 5.00\n[HKLM\\X]\n\"A\"=hex:123\n", "line 3: bad hex byte \"123\""},
    {"Windows Registry Editor Version 5.00\n[HKLM\\X]\n\"A\"=hex:01,,02\n", "line 3: bad hex byte \"\""},
    {"Windows Registry Editor Version 5.00\n[HKLM\\X]\n\"A\"=hex:01,\\\n  zz\n", "line 3: bad hex byte \"zz\""},
    {"Windows Registry Editor Version 5.00\n[HKLM\\X]\n\"A\"=hex(x):01\n", "line 3: bad value type"},
    {"Windows Registry Editor Version 5.00\n[HKLM\\X]\n\"A\"=hex(2:01\n", "line 3: bad value type"},
    {"Windows Registry Editor Version 5.00\n[HKLM\\X]\n\"A\"=hex;01\n", "line 3: expected \":\""},
    {"Windows Registry Editor Version 5.00\n[HKLM\\X]\n\"A\"=\"open\n", "line 3: missing closing quote"},
    {"Windows Registry Editor Version 5.00\n[HKLM\\X]\n\"A\"=\"a\\tb\"\n", "line 3: unknown escape \"\\t\""},
    {"Windows Registry Editor Version 5.00\n[HKLM\\X]\n\"A\"=\"a\" b\n", "line 3: unexpected text after the value"},
    {"Windows Registry Editor Version 5.00\n[HKLM\\X]\n\"A\"\n", "line 3: expected \"=\""},
    {"Windows Registry Editor Version 5.00\n[HKLM\\X]\n\"A\"=-x\n", "line 3: unexpected text after the value"},
    {"Windows Registry Editor Version 5.00\n[HKLM\\X]\n\"A\"=qword:1\n", "line 3: unknown value data"},
    {"Windows Registry Editor Version 5.00\n[HKLM\\X]\nA=1\n", "line 3: expected a [key] or a \"name\"=value"},
    {"Windows Registry Editor Version 5.00\n[-HKLM\\X]\n\"A\"=\"b\"\n", "line 3: value outside a key"},
};

TEST(RegFile_Parse, BadInputNamesTheLine) {
    for (const ErrorCase& c : kErrorCases) {
        try {
            (void)ParseRegFile(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const RegFileError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what() << "\n for: " << c.text;
        }
    }
}

TEST(RegFile_Parse, OperationsInFileOrderWithTheirLines) {
    const std::vector<RegOperation> operations = ParseRegFile(
        "REGEDIT4\r\n\r\n; a comment\r\n[-HKEY_LOCAL_MACHINE\\Old]\r\n[hklm\\New\\]\r\n\"Gone\"=-\r\n"
        "\"E\"=hex(2):25,54,25,00\r\n");
    const std::vector<RegOperation> expected = {
        {RegOperation::Kind::DeleteKey, "Old", {}, 4},
        {RegOperation::Kind::CreateKey, "New", {}, 5},
        {RegOperation::Kind::DeleteValue, "New", {"Gone", win32::kRegNone, {}}, 6},
        // REGEDIT4 keeps hex(2) bytes as they stand: they are ANSI already.
        {RegOperation::Kind::SetValue, "New", {"E", win32::kRegExpandSz, Bytes("25 54 25 00")}, 7},
    };
    EXPECT_EQ(operations, expected);
}

TEST(RegFile_Parse, EncodingsOfTheSameFile) {
    const std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\K]\r\n\"T\"=\"caf\xC3\xA9\"\r\n";
    std::string latin1 = text;
    latin1.replace(latin1.find("\xC3\xA9"), 2, "\xE9");
    std::string ansiBody = text;
    ansiBody.replace(ansiBody.find("\xC3\xA9"), 2, "\xE9");
    const std::string inputs[] = {
        text,                                    // UTF-8
        "\xEF\xBB\xBF" + text,                   // UTF-8 with a byte-order mark
        latin1,                                  // ANSI
        "\xFF\xFE" + Utf16LeFromAnsi(ansiBody),  // UTF-16LE with a byte-order mark
    };
    for (const std::string& input : inputs) {
        EXPECT_EQ(RegistryFromRegFile(input).GetValue("K", "T"),
                  (NamedValue{"T", win32::kRegSz, Bytes("63 61 66 e9 00")}));
    }
}

TEST(RegFile_Apply, DeletionsAndReplacements) {
    MemoryRegistry registry = test::Registry(R"(
[HKEY_LOCAL_MACHINE\A\B\C]
"V"="1"
[HKEY_LOCAL_MACHINE\A]
"Keep"=dword:1
"Drop"=dword:2
"keep"=hex:05
"DROP"=-
[-HKEY_LOCAL_MACHINE\A\B]
)");
    EXPECT_FALSE(registry.KeyExists("A\\B"));
    EXPECT_EQ(registry.ValuesOf("A"), (std::vector<NamedValue>{{"Keep", win32::kRegBinary, Bytes("05")}}));
}

TEST(RegFile_Format, RegeditLayoutInUtf16) {
    const std::vector<NamedValue> values = {
        {"DriverDesc", win32::kRegSz, Bytes("57 22 5c 00")},
        {"", win32::kRegDword, Bytes("3c 00 00 00")},
        {"DALNonStandardModesBCD1", win32::kRegBinary, std::vector<std::uint8_t>(30, 0x19)},
        {"Path", win32::kRegExpandSz, Bytes("25 41 25 00")},
    };
    const std::string expected =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvane]\r\n"
        "\"DriverDesc\"=\"W\\\"\\\\\"\r\n"
        "@=dword:0000003c\r\n"
        "\"DALNonStandardModesBCD1\"=hex:19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,19,\\\r\n"
        "  19,19,19,19,19,19,19,19,19,19,19,19,19,19\r\n"
        "\"Path\"=hex(2):25,00,41,00,25,00,00,00\r\n"
        "\r\n";
    const std::vector<RegOperation> operations = ExportValues(kKey, values);
    EXPECT_EQ(FormatRegText(operations), expected);
    EXPECT_EQ(FormatRegFile(operations), "\xFF\xFE" + Utf16LeFromAnsi(expected));
}

TEST(RegFile_Format, EveryValueSurvivesARoundTrip) {
    MemoryRegistry registry;
    const std::vector<NamedValue> values = {
        {"Plain", win32::kRegSz, Bytes("41 00")},
        {"NoNul", win32::kRegSz, Bytes("41 42")},
        {"TwoNuls", win32::kRegSz, Bytes("41 00 42 00")},
        {"Break", win32::kRegSz, Bytes("41 0d 0a 00")},
        {"EmptySz", win32::kRegSz, {}},
        {"High", win32::kRegSz, Bytes("80 81 e9 ff 00")},
        {"ShortDword", win32::kRegDword, Bytes("01")},
        {"Multi", win32::kRegMultiSz, Bytes("61 00 62 00 00")},
        {"Big", win32::kRegBinary, std::vector<std::uint8_t>(600, 0xAB)},
        {"Odd", 0x12345678, Bytes("01 02 03")},
        {"", win32::kRegBinary, {}},
    };
    for (const NamedValue& value : values) registry.SetValue("K\\Sub", value.name, value.type, value.bytes);
    registry.CreateKey("K\\Empty");
    const MemoryRegistry copy = RegistryFromRegFile(FormatRegFile(ExportKey(registry, "K")));
    EXPECT_EQ(copy.ValuesOf("K\\Sub"), values);
    EXPECT_TRUE(copy.KeyExists("K\\Empty"));
}

TEST(RegFile_Files, SaveThenLoadAndErrorsNameTheFile) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "quorvane-regfile-test.reg";
    SaveRegFile(file, ExportValues(kKey, {{"A", win32::kRegDword, Bytes("01 00 00 00")}}));
    EXPECT_EQ(LoadRegFile(file).ValuesOf(kKey).size(), 1u);
    std::ofstream(file, std::ios::binary) << "Windows Registry Editor Version 5.00\n[HKLM\\K]\n\"A\"=hex:zz\n";
    try {
        (void)LoadRegFile(file);
        ADD_FAILURE() << "bad file accepted";
    } catch (const RegFileError& error) {
        EXPECT_EQ(std::string(error.what()), file.string() + ": line 3: bad hex byte \"zz\": expected two hexadecimal digits");
        EXPECT_EQ(error.Line(), 3);
    }
    std::filesystem::remove(file);
    EXPECT_THROW((void)LoadRegFile(file), Error);
}

}  // namespace
}  // namespace quorvane
