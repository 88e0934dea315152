// quorvane-cli on a real regedit export of HKEY_LOCAL_MACHINE, made under
// Wine at test time: "add" then "remove" of one resolution gives back the
// file as it was, and "add" alone changes only lines of the adapter's stored
// resolutions.
#include <windows.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "store/ModeRun.h"
#include "store/AnsiText.h"
#include "store/DeviceList.h"
#include "store/RegistryPath.h"
#include "store/backends/RegFile.h"
#include "store/backends/Win32Registry.h"
#include "tests/support/ShellCommand.h"
#include "tests/cli/CliFixture.h"

namespace quorvane::test {
namespace {

constexpr const char* kRunPrefix = "DALNonStandardModesBCD";

// Runs a program and waits for it (regedit is a window program: cmd.exe
// would not wait for it); its exit code.
DWORD RunAndWait(std::string commandLine) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        ADD_FAILURE() << commandLine << ": CreateProcess failed with " << GetLastError();
        return ~DWORD{0};
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = ~DWORD{0};
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// The live adapter 0000 with exactly `modes` stored (none: no values at all).
void SetLiveRun(const std::vector<std::string>& modes) {
    Win32Registry registry;
    const std::string key = "HKLM\\" + std::string(DisplayClassKey) + "0000";
    for (const NamedValue& value : ReadAdapterRun(registry, "0000")) {
        const std::string command = "reg delete \"" + key + "\" /v " + value.name + " /f >NUL 2>&1";
        ASSERT_EQ(RunShellCommand(command), 0) << command;
    }
    ASSERT_TRUE(ReadAdapterRun(registry, "0000").empty());
    if (modes.empty()) return;
    std::vector<std::string> args{"add"};
    args.insert(args.end(), modes.begin(), modes.end());
    args.insert(args.end(), {"--adapter", "0000"});
    const CliRun add = RunTool(args);
    ASSERT_EQ(add.code, 0) << add.err;
}

// The lines of a regedit file (UTF-16LE with its mark, CRLF), as UTF-8.
std::vector<std::string> LinesOf(const std::string& file) {
    EXPECT_EQ(file.substr(0, 2), "\xFF\xFE");
    const std::string text = Utf8FromUtf16Le(std::string_view(file).substr(2));
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find("\r\n", start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Where a line stands: the key of its section, and the name of the value it
// is a line of (empty for a key line, a blank line or a comment).
struct LinePlace {
    std::string key;
    std::string value;
};

std::vector<LinePlace> PlacesOf(const std::vector<std::string>& lines) {
    std::vector<LinePlace> places;
    LinePlace place;
    bool continued = false;
    for (const std::string& line : lines) {
        if (!continued) place.value.clear();
        if (!continued && line.starts_with("[")) {
            place.key = line.substr(1, line.rfind(']') - 1);
        } else if (!continued && line.starts_with("\"")) {
            place.value = line.substr(1, line.find('"', 1) - 1);
        }
        places.push_back(place);
        continued = !place.value.empty() && line.ends_with("\\");
    }
    return places;
}

struct LineDiff {
    std::vector<std::size_t> removed;  // lines of the first file
    std::vector<std::size_t> added;    // lines of the second
};

// A line diff: the common start and end put aside, the longest common
// subsequence of what is left between them.
LineDiff DiffLines(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    const std::size_t n = a.size() - head - tail;
    const std::size_t m = b.size() - head - tail;
    LineDiff diff;
    if (n * m > 4'000'000) {
        ADD_FAILURE() << "the files differ over " << n << " and " << m << " lines from line " << head + 1;
        return diff;
    }
    std::vector<std::vector<std::size_t>> common(n + 1, std::vector<std::size_t>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            common[i][j] =
                a[head + i] == b[head + j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
        }
    }
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && a[head + i] == b[head + j]) {
            ++i, ++j;
        } else if (j == m || (i < n && common[i + 1][j] >= common[i][j + 1])) {
            diff.removed.push_back(head + i++);
        } else {
            diff.added.push_back(head + j++);
        }
    }
    return diff;
}

// Every changed line is a line of a stored-resolution value of adapter 0000.
void ExpectOnlyRunLines(const std::vector<std::string>& lines, const std::vector<std::size_t>& changed,
                        const char* side) {
    const std::string adapterKey = "HKEY_LOCAL_MACHINE\\" + std::string(DisplayClassKey) + "0000";
    const std::vector<LinePlace> places = PlacesOf(lines);
    for (const std::size_t line : changed) {
        EXPECT_TRUE(SameRegistryName(places[line].key, adapterKey) && places[line].value.starts_with(kRunPrefix))
            << side << " line " << line + 1 << " [" << places[line].key << "] " << lines[line];
    }
}

struct ExportCase {
    const char* name;
    std::vector<std::string> stored;  // the adapter's resolutions when the export is made
    bool addThenRemoveIdentical;
};

TEST(Cli_RegeditExport, AddThenRemoveGivesBackTheExportAndAddTouchesOnlyTheRun) {
    const ExportCase cases[] = {
        {"an adapter with stored resolutions", {"1920x1080 60Hz", "1280x1024 75Hz"}, true},
        // A save ends in a block with room for one more; the eighth fills the block and so opens the next value.
        {"a block one short of full",
         {"640x480 60Hz", "800x600 60Hz", "1024x768 60Hz", "1152x864 60Hz", "1280x1024 60Hz", "1600x1200 60Hz",
          "1920x1080 60Hz"},
         true},
        // A save of no resolutions writes one empty block, as the driver expects.
        {"an adapter without stored resolutions", {}, false},
    };
    for (const ExportCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetLiveRun(c.stored);
        if (HasFatalFailure()) return;
        TempDir dir;
        const std::string file = (dir / "hklm.reg").string();
        ASSERT_EQ(RunAndWait("regedit /E \"" + file + "\" HKEY_LOCAL_MACHINE"), 0u);
        const std::string exported = ReadBytes(file);
        ASSERT_GT(exported.size(), 1'000'000u) << "regedit wrote no export of HKEY_LOCAL_MACHINE";

        const CliRun add = RunTool({"--registry", file, "add", "1234x567 60Hz", "--adapter", "0000"});
        ASSERT_EQ(add.code, 0) << add.err;
        const std::string added = ReadBytes(file);
        const std::vector<std::string> exportedLines = LinesOf(exported);
        const std::vector<std::string> addedLines = LinesOf(added);
        const LineDiff addDiff = DiffLines(exportedLines, addedLines);
        EXPECT_FALSE(addDiff.added.empty());
        ExpectOnlyRunLines(exportedLines, addDiff.removed, "exported");
        ExpectOnlyRunLines(addedLines, addDiff.added, "added");
        std::cout << "[ figures  ] " << c.name << ": export " << exported.size() << " bytes, " << exportedLines.size()
                  << " lines; add took out " << addDiff.removed.size() << " and put in " << addDiff.added.size()
                  << " lines\n";

        const CliRun remove = RunTool({"--registry", file, "remove", "1234x567 60Hz", "--adapter", "0000"});
        ASSERT_EQ(remove.code, 0) << remove.err;
        const std::string removed = ReadBytes(file);
        if (c.addThenRemoveIdentical) {
            EXPECT_TRUE(removed == exported) << "add then remove changed the file";
        } else {
            // The file as exported plus the adapter's one empty block.
            const std::vector<std::string> removedLines = LinesOf(removed);
            const LineDiff removeDiff = DiffLines(exportedLines, removedLines);
            EXPECT_TRUE(removeDiff.removed.empty());
            ExpectOnlyRunLines(removedLines, removeDiff.added, "removed");
            MemoryRegistry registry = LoadRegFile(file);
            EXPECT_EQ(ReadAdapterRun(registry, "0000"),
                      (std::vector<NamedValue>{
                          {"DALNonStandardModesBCD1", win32::kRegBinary, std::vector<std::uint8_t>(64, 0)}}));
        }
    }
    SetLiveRun({});
}

}  // namespace
}  // namespace quorvane::test
