// The registry read key by key against the document read at once: on files
// whose keys come in several sections, are deleted and made again, or are
// closed by lines regedit passes over, both give the same keys, subkeys in
// the same order, the same values, the same lines passed over, and the same
// rewrite after the same changes, whether the file is read in one pass or in
// parts beside one another.
#include "store/backends/RegFileRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "store/AnsiText.h"

namespace quorvane {
namespace {

// Puts the byte order mark FF FE before the text, which marks the file as UTF-16LE. The cases that
// begin with REGEDIT4 go without it and stay single-byte text.
std::string Utf16File(std::string_view utf8) { return "\xFF\xFE" + Utf16LeFromUtf8(utf8); }

// `count` bytes as hex data on one line, longer than regedit wraps a line.
std::string HexLine(int count) {
    // The first byte has no comma before it, so `count` bytes take 3 * count - 1 characters: 119
    // for 40. A count below 1 still gives one byte.
    std::string bytes = "00";
    for (int i = 1; i < count; ++i) bytes += ",0" + std::to_string(i % 10);
    return bytes;
}

// `bytes` is the whole file as it would be on disk, encoding included. The paths in `absent` start
// below HKEY_LOCAL_MACHINE.
struct FileCase {
    const char* name;
    std::string bytes;
    std::vector<const char*> absent;  // keys that must not open (ANSI paths)
};

// Both the reading and the rewriting test run over these files, and the change lists of the latter
// name keys and values from here. The long runs of x and y move the places where the file is
// split. In the case of the key line taken by a continued value, the text has about 366 characters
// and its middle falls inside the value Long, so the next line that looks like a key is Taken,
// which really belongs to the hex value before it. A part that began there would make a key the
// file does not have.
const FileCase kFiles[] = {
    {"parents made by their subkeys, in the order they came",
     Utf16File("Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\B\\Deep\\Er]\r\n\"V\"=\"1\"\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\A]\r\n@=\"root of A\"\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\B]\r\n\"W\"=dword:00000002\r\n"),
     {"C", "B\\Er"}},
    {"one key in several sections, in other letter cases",
     Utf16File("Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\Soft\\Key]\r\n\"A\"=\"one\"\r\n\"B\"=hex:01,02\r\n\r\n"
               "[HKLM\\SOFT\\other]\r\n\"X\"=\"x\"\r\n\r\n"
               "[hkey_local_machine\\soft\\KEY]\r\n\"a\"=\"two\"\r\n\"B\"=-\r\n\"C\"=hex(7):41,00,00,00,00,00\r\n"),
     {}},
    {"keys deleted and made again",
     Utf16File("Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\P\\First]\r\n\"A\"=\"gone\"\r\n"
               "[HKEY_LOCAL_MACHINE\\P\\Second\\Child]\r\n\"B\"=\"kept\"\r\n"
               "[-HKEY_LOCAL_MACHINE\\P\\First]\r\n"
               "[HKEY_LOCAL_MACHINE\\P\\FIRST]\r\n\"C\"=\"made again\"\r\n"
               "[-HKEY_LOCAL_MACHINE\\Q]\r\n"
               "[HKEY_LOCAL_MACHINE\\Q\\R\\S]\r\n"
               "[-HKEY_LOCAL_MACHINE\\Q\\R]\r\n"
               "[HKEY_LOCAL_MACHINE\\T\\U]\r\n\"D\"=\"before\"\r\n"
               "[-HKEY_LOCAL_MACHINE\\T]\r\n"),
     {"Q\\R", "Q\\R\\S", "T", "T\\U", "Nothing"}},
    {"lines that close a key or keep it open",
     Utf16File("Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\K]\r\n\"A\"=\"a\"\r\n"
               "[ HKEY_LOCAL_MACHINE\\Blank]\r\n\"B\"=\"still K\"\r\n"
               "[NOWHERE\\X]\r\n\"C\"=\"no key open\"\r\n"
               "[HKEY_CURRENT_USER\\Other]\r\n\"D\"=\"another root\"\r\n"
               "[HKEY_LOCAL_MACHINE\\K]\r\n\"E\"=hex:01,\\\r\n"
               "[HKEY_LOCAL_MACHINE\\NotAKey]\r\n\"F\"=\"after the value passed over\"\r\n"
               "\"G\"=hex:0a,\\\r\n  ; a comment between\r\n  0b\r\n"),
     {"NotAKey", "Blank"}},
    {"the root's own values, and a last line without a line break",
     Utf16File("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE]\r\n@=\"root\"\r\n"
               "[HKEY_LOCAL_MACHINE\\Caf\xC3\xA9\\\xC3\x89t\xC3\xA9]\r\n\"N\"=\"v\""),
     {}},
    {"names that share a beginning, in the order Windows writes them, and made again further on",
     Utf16File("Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\S]\r\n"
               "[HKEY_LOCAL_MACHINE\\S\\A]\r\n\"V\"=\"a\"\r\n"
               "[HKEY_LOCAL_MACHINE\\S\\A\\Child]\r\n\"V\"=\"child\"\r\n"
               "[HKEY_LOCAL_MACHINE\\S\\A B]\r\n\"V\"=\"a b\"\r\n"
               "[HKEY_LOCAL_MACHINE\\S\\A0\\X]\r\n"
               "[HKEY_LOCAL_MACHINE\\S\\AZ]\r\n\"V\"=\"az\"\r\n"
               "[HKEY_LOCAL_MACHINE\\S\\A[1]]\r\n\"V\"=\"bracket\"\r\n"
               "[HKEY_LOCAL_MACHINE\\S\\A_Z]\r\n\"V\"=\"underscore\"\r\n"
               "[-HKEY_LOCAL_MACHINE\\S\\A B]\r\n"
               "[HKEY_LOCAL_MACHINE\\S\\a b\\Deep]\r\n\"V\"=\"deep\"\r\n"
               "[HKEY_LOCAL_MACHINE\\S\\A]\r\n\"W\"=\"second section\"\r\n"),
     {"S\\A B\\Child", "S\\A\\X", "S\\A0\\Child"}},
    {"lines ended by CR alone, a key deleted and made again below, a line passed over further on",
     "REGEDIT4\r\r[HKEY_LOCAL_MACHINE\\C1]\r\"A\"=\"1\"\r[-HKEY_LOCAL_MACHINE\\C1]\r"
     "[HKEY_LOCAL_MACHINE\\C1\\D]\r\"B\"=hex:01,\\\r  02\r[HKEY_LOCAL_MACHINE\\C2]\rnot a line of a key\r"
     "\"C\"=dword:3\r[HKEY_LOCAL_MACHINE\\C1]\r\"D\"=\"again\"\r",
     {}},
    {"a long hex line early, a wrapped one late",
     Utf16File("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\W1]\r\n\"L\"=hex:" + HexLine(40) +
               "\r\n[HKEY_LOCAL_MACHINE\\W2]\r\n\"Long\"=\"" + std::string(300, 'x') +
               "\"\r\n[HKEY_LOCAL_MACHINE\\W3]\r\n\"C\"=hex:01,\\\r\n  02\r\n"),
     {}},
    {"a long hex line late, nothing wrapped",
     Utf16File("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\W1]\r\n\"Long\"=\"" +
               std::string(300, 'x') + "\"\r\n[HKEY_LOCAL_MACHINE\\W2]\r\n\"L\"=hex:" + HexLine(40) + "\r\n"),
     {}},
    {"a key line taken by a continued value",
     Utf16File("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Open]\r\n\"Long\"=\"" +
               std::string(200, 'x') +
               "\"\r\n\"E\"=hex:01,\\\r\n[HKEY_LOCAL_MACHINE\\Taken]\r\n\"F\"=\"f\"\r\n"
               "[HKEY_LOCAL_MACHINE\\After]\r\n\"H\"=\"h\"\r\n"),
     {"Taken"}},
    {"a key line without its \"]\", which keeps the key before open",
     Utf16File("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Open]\r\n\"Long\"=\"" +
               std::string(200, 'x') + "\"\r\n[HKEY_LOCAL_MACHINE\\Unclosed\r\n\"G\"=\"still Open\"\r\n\"Longer\"=\"" +
               std::string(200, 'y') + "\"\r\n[HKEY_LOCAL_MACHINE\\After]\r\n\"H\"=\"h\"\r\n"),
     {"Unclosed"}},
    {"an ANSI file",
     "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Ansi\\Key]\n\"S\"=\"caf\xE9\"\n\"M\"=hex(7):61,00,00\n"
     "[HKEY_LOCAL_MACHINE\\ANSI]\n\"T\"=dword:00000001\n",
     {}},
};

// The same key of both registries answers alike: its values, its subkeys in
// order; then each subkey the same way.
void ExpectSameKeys(RegistryBackend& expected, RegistryBackend& actual, const std::string& path) {
    // The traces of the outer calls stay active during the recursion, so a failure deep down lists
    // the whole way from the root.
    SCOPED_TRACE("key \"" + path + "\"");
    auto want = expected.OpenKey(path, win32::kKeyRead);
    auto got = actual.OpenKey(path, win32::kKeyRead);
    // A failed ASSERT leaves this call only; the caller goes on with the next subkey.
    ASSERT_TRUE(want) << want.Refusal().what();
    ASSERT_TRUE(got) << got.Refusal().what();
    const auto wantValues = (*want)->ValueNames();
    const auto gotValues = (*got)->ValueNames();
    ASSERT_TRUE(wantValues && gotValues);
    // The lists are compared whole, so the values must also come in the same order.
    EXPECT_EQ(*gotValues, *wantValues);
    for (const std::string& name : *wantValues) {
        const auto wantData = (*want)->QueryValueData(name, 1 << 20);
        const auto gotData = (*got)->QueryValueData(name, 1 << 20);
        ASSERT_TRUE(wantData && gotData) << name;
        EXPECT_EQ(gotData->type, wantData->type) << name;
        EXPECT_EQ(gotData->bytes, wantData->bytes) << name;
        // The stored bytes are compared as well as the queried ones, so two registries that answer
        // a query alike but keep different bytes still fail.
        const auto wantStored = (*want)->QueryStoredData(name);
        const auto gotStored = (*got)->QueryStoredData(name);
        ASSERT_TRUE(wantStored && gotStored) << name;
        EXPECT_EQ(gotStored->bytes, wantStored->bytes) << name;
    }
    const auto wantSubkeys = (*want)->SubkeyNames();
    const auto gotSubkeys = (*got)->SubkeyNames();
    ASSERT_TRUE(wantSubkeys && gotSubkeys);
    // An EXPECT, so the walk goes on after a difference. A subkey missing from `actual` fails
    // again when it is opened; one that only `actual` has is reported here alone, because the loop
    // follows the expected names.
    EXPECT_EQ(*gotSubkeys, *wantSubkeys);
    // The root's path is empty, and joining it with a backslash would give "\K", which OpenKey
    // refuses as a bad path.
    for (const std::string& subkey : *wantSubkeys)
        ExpectSameKeys(expected, actual, path.empty() ? subkey : path + "\\" + subkey);
}

// How many parts the file is read in: one pass, and parts that begin at
// every kind of line the files have (a part begins at a key line, found from
// where the file's size divided by the number of parts falls).
const std::size_t kParts[] = {1, 2, 3, 4, 5, 7, 10, 16};

TEST(RegFileRegistry_OpenKey, AnswersAsTheDocumentReadAtOnce) {
    for (const FileCase& c : kFiles) {
        for (const std::size_t parts : kParts) {
            SCOPED_TRACE(std::string(c.name) + ", in " + std::to_string(parts) + " parts");
            // Both are built from the same bytes, and the document, which takes no number of
            // parts, is the measure for each split.
            RegFileDocument document(c.bytes);
            RegFileRegistry registry(c.bytes, parts);
            ExpectSameKeys(document.Registry(), registry, "");
            // The walk above reaches only keys that are listed as subkeys. Opening these paths
            // directly also finds a key that opens without being listed, such as a deleted one.
            for (const char* path : c.absent) {
                EXPECT_EQ(registry.OpenKey(path, win32::kKeyRead).Code(), win32::kFileNotFound) << path;
                EXPECT_EQ(document.Registry().OpenKey(path, win32::kKeyRead).Code(), win32::kFileNotFound) << path;
            }
            // Lines passed over must be reported the same way whichever part they fall in.
            EXPECT_EQ(registry.Notes(), document.Notes());
        }
    }
}

// A file that regedit would not read is refused with the first fault in it,
// at its line, however many parts it is read in.
TEST(RegFileRegistry_RegFileRegistry, RefusesAtTheFirstFaultInParts) {
    // Six lines holding three keys, which the line numbers expected below build on.
    const std::string body =
        "[HKEY_LOCAL_MACHINE\\A]\r\n\"V\"=\"a\"\r\n[HKEY_LOCAL_MACHINE\\B]\r\n\"W\"=\"b\"\r\n"
        "[HKEY_LOCAL_MACHINE\\C]\r\n\"X\"=\"c\"\r\n";
    // 600 levels, well over the 512 the message names, so the key is refused for its depth alone.
    const std::string deep = "[HKEY_LOCAL_MACHINE" + [] {
        std::string levels;
        for (int i = 0; i < 600; ++i) levels += "\\L";
        return levels;
    }() + "]\r\n";
    const struct {
        const char* name;
        std::string bytes;
        const char* expected;
    } cases[] = {
        {"a NUL in the last key",
         Utf16File("Windows Registry Editor Version 5.00\r\n" + body + body + std::string("\"N\"=\"x\0y\"\r\n", 12)),
         "line 14: a NUL character"},
        {"a header regedit does not read, keys after it", Utf16File("Windows Registry Editor\r\n" + body + body),
         "line 1: not a registry file"},
        {"a key too deep after many good ones",
         Utf16File("Windows Registry Editor Version 5.00\r\n" + body + deep + body),
         "line 8: the key is more than 512 levels deep"},
        {"the end inside a continued hex value",
         Utf16File("Windows Registry Editor Version 5.00\r\n" + body + body + "\"H\"=hex:01,\\\r\n"),
         "line 14: the file ends inside a hex value"},
    };
    for (const auto& c : cases) {
        for (const std::size_t parts : kParts) {
            SCOPED_TRACE(std::string(c.name) + ", in " + std::to_string(parts) + " parts");
            try {
                // The constructor itself must throw; no key has to be opened for the fault to
                // show.
                RegFileRegistry registry(c.bytes, parts);
                ADD_FAILURE() << "read without a fault";
            } catch (const RegFileError& error) {
                // Only the beginning of the message is compared, so it may go on with more detail.
                // If the message is shorter than the expected text, substr gives what there is and
                // the comparison fails.
                EXPECT_EQ(std::string(error.what()).substr(0, std::string(c.expected).size()), c.expected)
                    << error.what();
            }
        }
    }
}

TEST(RegFileRegistry_OpenKey, RefusesWhatTheDocumentsRegistryRefuses) {
    // K has no section of its own and exists only as the parent of Sub, yet it must open like any
    // other key.
    RegFileRegistry registry(Utf16File("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\K\\Sub]\r\n"));
    // The same key without the leading backslash opens in the next step, so it is the form of the
    // path that is refused.
    EXPECT_EQ(registry.OpenKey("\\K", win32::kKeyRead).Code(), win32::kBadPathname);
    // Opened with the right to query values and no right to list subkeys.
    auto key = registry.OpenKey("K", win32::kKeyQueryValue);
    ASSERT_TRUE(key);
    // Sub exists, so this is a matter of the missing right and not of an empty list.
    EXPECT_EQ((*key)->SubkeyNames().Code(), win32::kAccessDenied);
    // Querying is allowed by the handle, so the lookup takes place and reports the missing value.
    EXPECT_EQ((*key)->QueryValueInfo("None").Code(), win32::kFileNotFound);
}

// The same changes through both: the same bytes written, only the changed
// values' lines changed.
TEST(RegFileRegistry_Rewrite, WritesWhatTheDocumentWrites) {
    // The value's name also carries the operation: "-C" deletes C, while "C" sets it. "@" stands
    // for the key's default value, whose real name is empty.
    struct Change {
        const char* key;
        const char* value;    // set to "new" as REG_SZ; with a leading '-' deleted
        bool binary = false;  // set to 40 bytes of REG_BINARY, written wrapped as the file wraps
    };
    // Each list is tried on each file, though most fit only a few. The empty list fits them all
    // and compares the rewrites of unchanged files. Key paths are ANSI: "Caf\xE9" here is the key
    // that its file spells with the UTF-8 bytes C3 A9. W1 occurs in two files, one with a wrapped
    // hex value and one without, so the same 40 bytes are written under both habits.
    const std::vector<Change> changes[] = {
        {},
        {{"Soft\\Key", "A"}},
        {{"Soft\\Key", "-C"}, {"Soft\\Key", "Added"}},
        {{"P", "New in a key that exists only as a parent"}},
        {{"P\\FIRST", "C"}, {"P\\Second\\Child", "-B"}},
        {{"K", "E"}, {"K", "New"}},
        {{"", "@"}, {"Caf\xE9\\\xC9t\xE9", "N"}},
        {{"Ansi\\Key", "S"}, {"ANSI", "-T"}},
        {{"W1", "B", true}},
        {{"Caf\xE9", "In a parent written after the last line"}},
    };
    for (const FileCase& c : kFiles) {
        for (const std::vector<Change>& change : changes) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(change.size()) + " changes");
            for (const std::size_t parts : kParts) {
                SCOPED_TRACE("in " + std::to_string(parts) + " parts");
                // Built anew for each number of parts, because the changes below alter both.
                RegFileDocument document(c.bytes);
                RegFileRegistry registry(c.bytes, parts);
                bool applies = true;
                // The document's registry and the one under test take the same changes in the same
                // order. The casts give the braced list a single element type, which the loop
                // needs.
                for (RegistryBackend* backend :
                     {static_cast<RegistryBackend*>(&document.Registry()), static_cast<RegistryBackend*>(&registry)}) {
                    for (const Change& one : change) {
                        auto key = backend->OpenKey(one.key, win32::kKeyRead | win32::kKeySetValue);
                        // The list names a key this file does not have. The other changes are
                        // still made, but the result is not compared.
                        if (!key) {
                            applies = false;
                            continue;
                        }
                        // Drops the mark, so "-Added" would become "Added".
                        const std::string name = one.value[0] == '-' ? one.value + 1 : one.value;
                        // The result of deleting is ignored, so a value that is not there does not
                        // fail the test; the comparison of the rewrites decides.
                        if (one.value[0] == '-') {
                            (void)(*key)->DeleteValue(name == "@" ? "" : name);
                        } else if (one.binary) {
                            // As hex this is 119 characters of data, enough to need wrapping in a
                            // file that wraps.
                            ASSERT_TRUE((*key)->SetValue(name, win32::kRegBinary, std::vector<std::uint8_t>(40, 0xAB)));
                        } else {
                            // Single-byte text with its terminating zero, which belongs to the
                            // data of a REG_SZ value.
                            const std::vector<std::uint8_t> text{'n', 'e', 'w', 0};
                            ASSERT_TRUE((*key)->SetValue(name == "@" ? "" : name, win32::kRegSz, text));
                        }
                    }
                }
                // Checked only after both registries have been through the list, since either can
                // clear the flag.
                if (!applies) continue;
                // The document is given its own registry, the one changed in the loop, while the
                // registry under test rewrites from its own state. Comparing the complete text
                // also catches a change in a line that no edit touched.
                EXPECT_EQ(registry.Rewrite().Joined(), document.Rewrite(document.Registry()));
            }
        }
    }
}

}  // namespace
}  // namespace quorvane
