/*
 * Holds every registry backend to the same results for opening keys and for reading, writing and
 * deleting values. Before each test the parameter's factory builds a fixture with an empty scratch
 * key, and the fixture is dropped afterwards, so tests share no values. Most tests store their
 * input with Put, which goes straight to the backend, then open the scratch key through
 * RegistryAccess and check what it returns or raises. Where the backend's own code and name for a
 * refusal matter, they call the backend without RegistryAccess in between.
 */
#include "tests/store/RegistryConformance.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "store/RegistryAccess.h"

namespace quorvane {

namespace {

// Takes the view's full length, so NULs inside the text become bytes too.
std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Turns the outcome into text that a test can compare in one line; without an error the
// placeholder makes the comparison fail readably. Exceptions other than RegistryError pass through
// to the test framework.
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const RegistryError& error) {
        return error.what();
    }
    return "(no error)";
}

}  // namespace

void RegistryConformance::SetUp() { fixture_ = GetParam().make(); }

void RegistryConformance::TearDown() { fixture_.reset(); }

// Uses a key handle of its own, which goes at return, so a test can call this before it opens the
// key with lesser access. The type is passed on unchecked, which lets tests store types such as
// 0x1234. A failed ASSERT in here marks the test as failed but returns only from Put.
void RegistryConformance::Put(std::string_view name, std::uint32_t type, std::string_view bytes) {
    RegistryResult<std::unique_ptr<RegistryKey>> key = Backend().OpenKey(Scratch(), FullAccess);
    ASSERT_EQ(key.Code(), win32::kSuccess);
    const std::vector<std::uint8_t> data = Bytes(bytes);
    ASSERT_EQ((*key)->SetValue(name, type, data).Code(), win32::kSuccess);
}

TEST_P(RegistryConformance, KeysOpenWithoutRegardToCaseAndNeverAreCreated) {
    RegistryAccess registry(Backend(), ReadAccess);
    EXPECT_TRUE(registry.OpenRegistryKey(Scratch()));
    registry.CloseRegistryKey();
    std::string upper = Scratch();
    // Converts ASCII letters only and leaves digits and backslashes alone: 'q' becomes 'q' - 'a' +
    // 'A', which is 'Q'.
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    EXPECT_TRUE(registry.RegistryKeyExists(upper));
    EXPECT_TRUE(registry.OpenRegistryKey(upper));
    registry.CloseRegistryKey();
    // A key created by this failed open would be seen by the first check below, and one created by
    // that check would be seen by the second.
    EXPECT_FALSE(registry.OpenRegistryKey(Scratch() + "\\Missing"));
    EXPECT_FALSE(registry.RegistryKeyExists(Scratch() + "\\Missing"));
    EXPECT_FALSE(registry.RegistryKeyExists(Scratch() + "\\Missing"));  // still not there
    fixture_->CreateScratchSubkey("Child");
    EXPECT_TRUE(registry.RegistryKeyExists(Scratch() + "\\child"));
}

// The key is open with full access, so only the missing name can cause these answers. An exception
// from any of the calls would fail the test: absence is a result here, not an error.
TEST_P(RegistryConformance, MissingValueGivesTheNotFoundResults) {
    RegistryAccess registry(Backend(), FullAccess);
    ASSERT_TRUE(registry.OpenRegistryKey(Scratch()));
    std::array<std::uint8_t, 8> buffer{};
    EXPECT_FALSE(registry.RegistryValueExists("Missing"));
    EXPECT_EQ(registry.RegistryValueSize("Missing"), std::nullopt);
    EXPECT_EQ(registry.ReadRegistryString("Missing"), std::nullopt);
    EXPECT_EQ(registry.ReadRegistryBinary("Missing", buffer.data(), buffer.size()), std::nullopt);
    EXPECT_FALSE(registry.DeleteRegistryValue("Missing"));
    EXPECT_EQ(registry.ReadRegistryValue("Missing"), std::nullopt);
}

TEST_P(RegistryConformance, BackendRefusalsCarryTheirCodeAndTheKeyOrValueName) {
    Put("Blob", win32::kRegBinary, "abc");
    const RegistryResult<std::unique_ptr<RegistryKey>> missing = Backend().OpenKey(Scratch() + "\\Missing", ReadAccess);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.Code(), win32::kFileNotFound);
    EXPECT_EQ(missing.Refusal().Name(), Scratch() + "\\Missing");

    RegistryResult<std::unique_ptr<RegistryKey>> key = Backend().OpenKey(Scratch(), ReadAccess);
    ASSERT_TRUE(key);
    // Generic because the four calls return results of different types. The name is read only when
    // there is a refusal, so an unexpected success is reported as a failure without asking for a
    // refusal it lacks.
    const auto refused = [](const auto& result, long code, const std::string& name) {
        EXPECT_FALSE(result);
        EXPECT_EQ(result.Code(), code) << name;
        if (!result) {
            EXPECT_EQ(result.Refusal().Name(), name);
        }
    };
    refused((*key)->QueryValueInfo("Missing"), win32::kFileNotFound, "Missing");
    // Blob holds three bytes, so a limit of two must be refused, not answered with a shortened
    // value.
    refused((*key)->QueryValueData("Blob", 2), win32::kMoreData, "Blob");
    const std::vector<std::uint8_t> data = Bytes("xyz");
    refused((*key)->SetValue("Blob", win32::kRegBinary, data), win32::kAccessDenied, "Blob");
    refused((*key)->DeleteValue("Blob"), win32::kAccessDenied, "Blob");

    // Three is the exact size, so the limit is inclusive. The bytes also show that the refused
    // write and delete above changed nothing.
    const RegistryResult<ValueData> read = (*key)->QueryValueData("Blob", 3);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->type, win32::kRegBinary);
    EXPECT_EQ(read->bytes, Bytes("abc"));
}

TEST_P(RegistryConformance, BinaryValueIsWrittenReadAndDeleted) {
    RegistryAccess registry(Backend(), FullAccess);
    ASSERT_TRUE(registry.OpenRegistryKey(Scratch()));
    const std::array<std::uint8_t, 12> written{0x19, 0x20, 0x10, 0x80, 0, 0, 0, 0x60, 1, 2, 3, 4};
    registry.WriteRegistryBinary("Blob", written.data(), written.size());
    // The name was written as "Blob"; the other spellings here and below must reach the same
    // value.
    EXPECT_TRUE(registry.RegistryValueExists("BLOB"));
    EXPECT_EQ(registry.RegistryValueSize("blob"), 12u);
    std::array<std::uint8_t, 16> buffer{};
    EXPECT_EQ(registry.ReadRegistryBinary("Blob", buffer.data(), buffer.size()), 12u);
    // Compares the twelve bytes written and ignores the last four of the larger buffer.
    EXPECT_TRUE(std::equal(written.begin(), written.end(), buffer.begin()));
    EXPECT_EQ(registry.ReadRegistryValue("Blob"),
              (NamedValue{"Blob", win32::kRegBinary, {written.begin(), written.end()}}));
    EXPECT_TRUE(registry.DeleteRegistryValue("bLOB"));
    EXPECT_FALSE(registry.RegistryValueExists("Blob"));
    EXPECT_FALSE(registry.DeleteRegistryValue("Blob"));
}

TEST_P(RegistryConformance, BinaryReadRefusesStringsDwordsAndOversizedValues) {
    // The explicit length is needed to keep the final NUL: a view made from a bare literal ends
    // before it. These five bytes would fit the buffer, as would the next two values, so it is the
    // type that gets them refused.
    Put("Sz", win32::kRegSz, std::string_view("text\0", 5));
    Put("Expand", win32::kRegExpandSz, std::string_view("%TEMP%\0", 7));
    Put("Dword", win32::kRegDword, std::string_view("\1\0\0\0", 4));
    // Sixteen bytes fill the buffer exactly and are accepted; the seventeenth in the next value is
    // one too many, and is reported with the same message as a wrong type.
    Put("Fits", win32::kRegBinary, std::string(16, 'a'));
    Put("TooLarge", win32::kRegBinary, std::string(17, 'a'));
    RegistryAccess registry(Backend(), ReadAccess);
    ASSERT_TRUE(registry.OpenRegistryKey(Scratch()));
    std::array<std::uint8_t, 16> buffer{};
    for (const char* name : {"Sz", "Expand", "Dword", "TooLarge"}) {
        EXPECT_EQ(MessageOf([&] { (void)registry.ReadRegistryBinary(name, buffer.data(), buffer.size()); }),
                  "Invalid data type for '" + std::string(name) + "'");
    }
    EXPECT_EQ(registry.ReadRegistryBinary("Fits", buffer.data(), buffer.size()), 16u);
}

TEST_P(RegistryConformance, OtherTypesAreReadAsBytes) {
    struct Case {
        const char* name;
        std::uint32_t type;
        std::string_view bytes;
    };
    // Anything but a string, an expandable string or a DWORD may be read as bytes, including a
    // type number the registry does not define. Type 5, the big-endian DWORD, is accepted although
    // kRegDword is not. The empty value must give a size of 0, which differs from the empty
    // optional of a missing one. The last Qword byte is written \x08 because \8 is not an octal
    // escape.
    const Case cases[] = {
        {"None", win32::kRegNone, std::string_view("\1\2\3", 3)},
        {"Multi", win32::kRegMultiSz, std::string_view("a\0b\0\0", 5)},
        {"Qword", win32::kRegQword, std::string_view("\1\2\3\4\5\6\7\x08", 8)},
        {"BigEndian", 5, std::string_view("\0\0\0\1", 4)},
        {"Odd", 0x1234, std::string_view("xyz", 3)},
        {"Empty", win32::kRegBinary, std::string_view()},
    };
    for (const Case& c : cases) Put(c.name, c.type, c.bytes);
    RegistryAccess registry(Backend(), ReadAccess);
    ASSERT_TRUE(registry.OpenRegistryKey(Scratch()));
    for (const Case& c : cases) {
        std::array<std::uint8_t, 16> buffer{};
        ASSERT_EQ(registry.ReadRegistryBinary(c.name, buffer.data(), buffer.size()), c.bytes.size()) << c.name;
        // Comparing views of a given length covers bytes after a NUL, where a C string comparison
        // would stop.
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(buffer.data()), c.bytes.size()), c.bytes) << c.name;
        EXPECT_EQ(registry.RegistryValueSize(c.name), c.bytes.size()) << c.name;
        EXPECT_TRUE(registry.RegistryValueExists(c.name)) << c.name;
    }
}

TEST_P(RegistryConformance, StringReadStopsAtTheFirstNulAndKeepsVariables) {
    Put("Plain", win32::kRegSz, std::string_view("Wine Adapter\0", 13));
    // Without a length the view leaves out the literal's terminator, so exactly three bytes are
    // stored.
    Put("NoNul", win32::kRegSz, "abc");
    Put("TwoParts", win32::kRegSz, std::string_view("ab\0cd\0", 6));
    Put("Expand", win32::kRegExpandSz, std::string_view("%SystemRoot%\\x\0", 15));
    Put("EmptySz", win32::kRegSz, std::string_view());
    Put("EmptyDword", win32::kRegDword, std::string_view());
    RegistryAccess registry(Backend(), ReadAccess);
    ASSERT_TRUE(registry.OpenRegistryKey(Scratch()));
    EXPECT_EQ(registry.ReadRegistryString("Plain"), "Wine Adapter");
    // The size counts stored bytes: twelve characters and the NUL make 13, while the string read
    // above has 12.
    EXPECT_EQ(registry.RegistryValueSize("Plain"), 13u);
    EXPECT_EQ(registry.ReadRegistryString("NoNul"), "abc");
    EXPECT_EQ(registry.ReadRegistryString("TwoParts"), "ab");
    EXPECT_EQ(registry.ReadRegistryString("Expand"), "%SystemRoot%\\x");
    EXPECT_EQ(registry.ReadRegistryString("EmptySz"), "");
    EXPECT_EQ(registry.ReadRegistryString("EmptyDword"), "");  // size 0: no type check
}

TEST_P(RegistryConformance, StringReadRefusesOtherTypes) {
    Put("Dword", win32::kRegDword, std::string_view("\1\0\0\0", 4));
    // The bytes would pass as text, but the stored type decides, not the content. Multi is refused
    // here too, though a binary read accepts that type.
    Put("Binary", win32::kRegBinary, "text");
    Put("Multi", win32::kRegMultiSz, std::string_view("a\0\0", 3));
    RegistryAccess registry(Backend(), ReadAccess);
    ASSERT_TRUE(registry.OpenRegistryKey(Scratch()));
    for (const char* name : {"Dword", "Binary", "Multi"}) {
        EXPECT_EQ(MessageOf([&] { (void)registry.ReadRegistryString(name); }),
                  "Invalid data type for '" + std::string(name) + "'");
    }
}

TEST_P(RegistryConformance, WriteReplacesAValueOfAnotherType) {
    Put("DALNonStandardModesBCD1", win32::kRegSz, std::string_view("old\0", 4));
    RegistryAccess registry(Backend(), FullAccess);
    ASSERT_TRUE(registry.OpenRegistryKey(Scratch()));
    const std::array<std::uint8_t, 3> bytes{1, 2, 3};
    // The different case must find the existing value and replace it whole: type, and the four old
    // bytes by three, with none left over.
    registry.WriteRegistryBinary("dalnonstandardmodesbcd1", bytes.data(), bytes.size());
    const std::optional<NamedValue> value = registry.ReadRegistryValue("DALNonStandardModesBCD1");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, win32::kRegBinary);
    EXPECT_EQ(value->bytes, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_P(RegistryConformance, ReadAccessRefusesWritesAndDeletes) {
    Put("Keep", win32::kRegBinary, "kept");
    RegistryAccess registry(Backend(), ReadAccess);
    ASSERT_TRUE(registry.OpenRegistryKey(Scratch()));
    const std::array<std::uint8_t, 1> bytes{7};
    try {
        registry.WriteRegistryBinary("New", bytes.data(), bytes.size());
        ADD_FAILURE() << "write with read access succeeded";
    } catch (const RegistryError& error) {
        EXPECT_STREQ(error.what(), "Failed to set data for 'New'");
        EXPECT_EQ(error.Code(), win32::kAccessDenied);
    }
    // A refused delete only returns false, the same answer as for a missing value, whereas the
    // refused write raised. The check that Keep is still there tells the two apart.
    EXPECT_FALSE(registry.DeleteRegistryValue("Keep"));
    EXPECT_TRUE(registry.RegistryValueExists("Keep"));
    EXPECT_FALSE(registry.RegistryValueExists("New"));
}

TEST_P(RegistryConformance, RawValuesComeBackAsWritten) {
    const NamedValue values[] = {
        {"S", win32::kRegSz, {'a', 'b', 0}},
        {"E", win32::kRegExpandSz, {'%', 'x', '%', 0}},
        {"D", win32::kRegDword, {1, 2, 3, 4}},
        {"B", win32::kRegBinary, {0, 0xFF, 0x80}},
        {"M", win32::kRegMultiSz, {'a', 0, 'b', 0, 0}},
        {"Z", win32::kRegBinary, {}},
        // Strings stay as given: no NUL is added to one that lacks it.
        {"NoNul", win32::kRegSz, {'A', 'B'}},
        {"Inner", win32::kRegSz, {'A', 0, 'B'}},
        {"OpenMulti", win32::kRegMultiSz, {'a', 0, 'b'}},
        {"EmptySz", win32::kRegSz, {}},
    };
    RegistryAccess registry(Backend(), FullAccess);
    ASSERT_TRUE(registry.OpenRegistryKey(Scratch()));
    // All values are written before the first is read back, so a write that disturbed another
    // value would show. Inner, for instance, must return all three bytes, although a string read
    // would stop after the 'A'.
    for (const NamedValue& value : values) registry.WriteRegistryValue(value);
    for (const NamedValue& value : values) EXPECT_EQ(registry.ReadRegistryValue(value.name), value) << value.name;
}

TEST_P(RegistryConformance, DefaultValueHasTheEmptyName) {
    RegistryAccess registry(Backend(), FullAccess);
    ASSERT_TRUE(registry.OpenRegistryKey(Scratch()));
    // The new scratch key has no default value yet. Once written, it is sized and deleted like a
    // named one.
    EXPECT_FALSE(registry.RegistryValueExists(""));
    const std::array<std::uint8_t, 2> bytes{1, 2};
    registry.WriteRegistryBinary("", bytes.data(), bytes.size());
    EXPECT_EQ(registry.RegistryValueSize(""), 2u);
    EXPECT_TRUE(registry.DeleteRegistryValue(""));
}

TEST_P(RegistryConformance, ValuesOfAClosedAccessAreNotFound) {
    Put("Blob", win32::kRegBinary, "x");
    // The key is never opened on this access. Blob does exist, so the "not found" answers come
    // from the missing open key; of the calls below only the write raises.
    RegistryAccess registry(Backend(), FullAccess);
    std::array<std::uint8_t, 4> buffer{};
    EXPECT_FALSE(registry.RegistryValueExists("Blob"));
    EXPECT_EQ(registry.ReadRegistryBinary("Blob", buffer.data(), buffer.size()), std::nullopt);
    EXPECT_EQ(registry.ReadRegistryString("Blob"), std::nullopt);
    EXPECT_EQ(MessageOf([&] { registry.WriteRegistryBinary("Blob", buffer.data(), 1); }),
              "Failed to set data for 'Blob'");
    EXPECT_FALSE(registry.DeleteRegistryValue("Blob"));
}

TEST_P(RegistryConformance, PathSeparatorsAsTheRegistryReadsThem) {
    const std::string path = Scratch();
    // Index just after the first separator: for "A\B" that is 2, and the second case becomes
    // "A\\B" with a doubled separator. The scratch path must contain a backslash, since otherwise
    // npos + 1 wraps to 0 and that case would turn into the refused one with a leading separator.
    const std::size_t cut = path.find('\\') + 1;
    // A trailing or doubled separator is tolerated, a leading one is not. The empty path opens the
    // root that the other paths are relative to.
    const struct {
        std::string path;
        long code;
    } cases[] = {
        {path + "\\", win32::kSuccess},
        {path.substr(0, cut) + "\\" + path.substr(cut), win32::kSuccess},
        {"\\" + path, 161},  // ERROR_BAD_PATHNAME
        {"", win32::kSuccess},
    };
    for (const auto& c : cases) {
        const RegistryResult<std::unique_ptr<RegistryKey>> key = Backend().OpenKey(c.path, ReadAccess);
        EXPECT_EQ(key.Code(), c.code) << c.path;
        // Tests the result before looking inside it, so a refusal is never dereferenced; a success
        // must also hold a real key object.
        EXPECT_EQ(key && *key != nullptr, c.code == win32::kSuccess) << c.path;
    }
}

}  // namespace quorvane
