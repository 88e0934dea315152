/*
 * Checks how EdidBytesFromFile turns a file's contents into EDID bytes, from raw binary or from
 * hex text in several layouts and encodings. One table pairs contents with the bytes expected, the
 * other pairs unusable contents with the exact error text. The contents go in directly, and the
 * name passed beside them reappears at the start of each error message.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Edid.h"
#include "model/Error.h"

namespace quorvane {
namespace {

using ::testing::HasSubstr;

const std::vector<std::uint8_t> kHeader = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

struct TextCase {
    const char* name;
    std::string contents;
    std::vector<std::uint8_t> expected;
};

// `ascii` in UTF-16 after `mark`.
std::string Utf16(const std::string& mark, std::string_view ascii, bool bigEndian) {
    // Holds for ASCII only, since the high byte is always zero: '0' becomes 30 00, or 00 30 when
    // bigEndian.
    std::string text = mark;
    for (char c : ascii) text += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return text;
}

// The explicit length is needed because the first byte is zero, which would otherwise end the
// string at once.
const std::string kRaw("\x00\xff\xff\xff\xff\xff\xff\x00", 8);

// In the edid-decode row the bytes end at 10 AC, so digits in the decoding below the dashes must
// not count. "Face" is dropped but the closing "ffff" is kept as two bytes.
const TextCase kTexts[] = {
    {"raw bytes as they are", kRaw, kHeader},
    {"raw bytes that are no EDID stay raw", std::string("\x01\x02\xfe", 3), {0x01, 0x02, 0xFE}},
    {"xxd -p", "00ffffffffffff00\n", kHeader},
    {"xxd -p over lines, upper case", "00FFFFFF\nFFFFFF00\n", kHeader},
    {"spaced pairs without a final newline", "00 ff ff ff ff ff ff 00", kHeader},
    {"edid-decode's dump and decoding",
     "edid-decode (hex):\n\n00 ff ff ff\nff ff ff 00\n\n10 ac\n\n----------------\n\nBlock 0, Base EDID:\n"
     "  EDID Structure Version & Revision: 1.4\n  Checksum: 0x78\n",
     {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x10, 0xAC}},
    {"Windows line ends and tabs", "00\tff ff ff\r\nff ff ff 00\r\n", kHeader},
    {"UTF-8 with a byte order mark",
     "\xEF\xBB\xBF"
     "00ffffffffffff00\n",
     kHeader},
    {"UTF-16LE with a byte order mark", Utf16("\xFF\xFE", "00ff ffff\r\nffffff00\r\n", false), kHeader},
    {"UTF-16BE with a byte order mark", Utf16("\xFE\xFF", "00ffffffffffff00\n", true), kHeader},
    {"UTF-16LE without a mark", Utf16("", "00 ff ff ff ff ff ff 00", false), kHeader},
    {"a word of hex letters before the hex text", "bad\n00ffffffffffff00\n", kHeader},
    {"a line of hex letters inside the hex text",
     "Face\n00ffffff\nffffff00\nffff\n",
     {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF}},
};

TEST(EdidFile_EdidBytesFromFile, ReadsRawBytesAndHexText) {
    for (const TextCase& c : kTexts) {
        EXPECT_EQ(EdidBytesFromFile(c.contents, "monitor.txt"), c.expected) << c.name;
    }
}

struct BadCase {
    const char* contents;
    const char* message;
};

// "bad" also has an odd number of digits, yet must count as no hex text at all.
const BadCase kBad[] = {
    {"", "monitor.txt holds neither EDID bytes nor their hex text"},
    {"Block 0, Base EDID:\n  Manufacturer: EXA\n", "monitor.txt holds neither EDID bytes nor their hex text"},
    {"00 ff f\n", "monitor.txt holds hex text with an odd number of digits"},
    {"bad\n", "monitor.txt holds neither EDID bytes nor their hex text"},
};

TEST(EdidFile_EdidBytesFromFile, NamesTheFileThatHoldsNoEdid) {
    for (const BadCase& c : kBad) {
        try {
            EdidBytesFromFile(c.contents, "monitor.txt");
            ADD_FAILURE() << "no error for \"" << c.contents << '"';
        } catch (const Error& error) {
            // Converted to std::string so that the texts are compared, not two pointers.
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

}  // namespace
}  // namespace quorvane
