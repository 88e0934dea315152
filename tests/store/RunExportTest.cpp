// An adapter's run as a backup file and back: what the file holds and how
// it is read again, whatever the run and however the file's lines end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/AnsiText.h"
#include "store/ModeRun.h"
#include "store/RunExport.h"

namespace quorvane::test {
namespace {

// An ASCII text as the registry holds it: UTF-16LE, ending in one NUL.
std::vector<std::uint8_t> Text(std::string_view ascii) {
    const std::string utf16 = Utf16LeFromAnsi(ascii) + std::string(2, '\0');
    return {utf16.begin(), utf16.end()};
}

std::vector<std::uint8_t> OneRecord() { return {0x19, 0x20, 0x10, 0x80, 0x00, 0x00, 0x60, 0x00}; }

// The export's bytes with every CRLF (in UTF-16LE) made `lineEnd`.
std::string WithLineEnds(const std::string& bytes, std::string_view lineEnd) {
    const std::string crlf = Utf16LeFromAnsi("\r\n");
    const std::string wanted = Utf16LeFromAnsi(lineEnd);
    std::string out;
    for (std::size_t at = 0; at < bytes.size();) {
        if (at % 2 == 0 && bytes.compare(at, crlf.size(), crlf) == 0) {
            out += wanted;
            at += crlf.size();
        } else {
            out += bytes[at++];
        }
    }
    return out;
}

TEST(RunExport_ImportRun, AnExportReadsBackWhateverItsTextsAndLineEnds) {
    const struct {
        std::string name;
        std::vector<NamedValue> run;
        std::string lineEnd;
    } cases[] = {
        {"CRLF", {{"DALNonStandardModesBCD1", win32::kRegBinary, OneRecord()}}, "\r\n"},
        // regedit splits lines at CR, LF or CRLF; an editor may have saved
        // the file with either.
        {"CR only", {{"DALNonStandardModesBCD1", win32::kRegBinary, OneRecord()}}, "\r"},
        {"LF only", {{"DALNonStandardModesBCD1", win32::kRegBinary, OneRecord()}}, "\n"},
        // Only a comment line is the completeness line, not a value's text.
        {"a text like the completeness line",
         {{"DALNonStandardModesBCD1", win32::kRegBinary, OneRecord()},
          {"DALNonStandardModesBCD2", win32::kRegSz,
           Text("; quorvane-cli export: 1 values, digest 0123456789abcdef, holds 1, deletes none")}},
         "\r\n"},
        {"that text, CR only",
         {{"DALNonStandardModesBCD1", win32::kRegSz, Text("; quorvane-cli export: 2 values")}},
         "\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = WithLineEnds(ExportRun("0001", ExportReplacement(c.run)), c.lineEnd);
        const ImportedRun imported = ImportRun(bytes, "run.reg");
        EXPECT_TRUE(imported.verified);
        EXPECT_EQ(imported.values, c.run);
        EXPECT_EQ(imported.deviceKey, "0001");
    }
}

// A file whose last line has lost its line break is still refused as cut
// short, whatever its line ends.
TEST(RunExport_ImportRun, AFileCutInsideALineIsRefused) {
    const std::vector<NamedValue> run{{"DALNonStandardModesBCD1", win32::kRegBinary, OneRecord()}};
    for (const std::string_view lineEnd : {"\r\n", "\r", "\n"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(lineEnd)));
        const std::string bytes = WithLineEnds(ExportRun("0001", ExportReplacement(run)), lineEnd);
        std::string cut = bytes;
        while (cut.size() >= 2 && (cut.compare(cut.size() - 2, 2, std::string("\r\0", 2)) == 0 ||
                                   cut.compare(cut.size() - 2, 2, std::string("\n\0", 2)) == 0)) {
            cut.resize(cut.size() - 2);
        }
        try {
            ImportRun(cut, "run.reg");
            ADD_FAILURE() << "a file cut short was read";
        } catch (const RunFileError& error) {
            EXPECT_NE(std::string(error.what()).find("cut short"), std::string::npos) << error.what();
        }
    }
}

// Backups of earlier versions held texts as the ANSI functions gave them,
// and their digest covers those: they restore as they did then.
TEST(RunExport_ImportRun, ABackupOfAnEarlierVersionRestoresItsTextsAsThen) {
    const std::vector<NamedValue> stored{{"DALNonStandardModesBCD1", win32::kRegSz, Text("caf\xE9 1920x1080")}};
    const std::vector<NamedValue> asAnsi{{"DALNonStandardModesBCD1",
                                          win32::kRegSz,
                                          {'c', 'a', 'f', 0xE9, ' ', '1', '9', '2', '0', 'x', '1', '0', '8', '0', 0}}};
    std::string bytes = ExportRun("0001", ExportReplacement(stored));
    const std::string digest = Utf16LeFromAnsi(RunDigest(stored));
    const std::size_t at = bytes.find(digest);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, digest.size(), Utf16LeFromAnsi(RunDigest(asAnsi)));
    const ImportedRun imported = ImportRun(bytes, "earlier.reg");
    EXPECT_TRUE(imported.verified);
    EXPECT_EQ(imported.values, stored);
}

}  // namespace
}  // namespace quorvane::test
