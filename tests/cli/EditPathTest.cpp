// The window and the tool take one edit path: the same edit, made through
// the window's calls (LoadCustomModes, the lists, SaveCustomModes behind its
// guards) and through the tool's command, leaves the same bytes stored.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "cli/Commands.h"
#include "model/ModeText.h"
#include "model/Ratios.h"
#include "store/DeviceList.h"
#include "store/EditSession.h"
#include "store/backends/MemoryRegistry.h"
#include "tests/cli/CliFixture.h"

namespace quorvane::test {
namespace {

// Makes each edit twice, on equally seeded registries in memory, and compares what the adapter's
// key holds afterwards. One side loads the values into aspect lists, changes the lists and saves
// them behind the guards; the other calls the command's function with options whose source is the
// second registry. Each case supplies the seed and both forms of the edit. The load has to come
// before the list edit, and its state is handed on to the save.
const std::string kAdapter = "0000";

NamedValue Value(int n, std::vector<std::uint8_t> bytes, std::uint32_t type = win32::kRegBinary) {
    return {ModeValueName(n), type, std::move(bytes)};
}

// Reads hex numbers parted by spaces, so "08 00 06" gives three bytes. The number is read as
// unsigned because extraction into a byte type would take a single character. Reading ends without
// an error at the first token that is not hex.
std::vector<std::uint8_t> Hex(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    std::istringstream in{std::string(text)};
    for (unsigned byte = 0; in >> std::hex >> byte;) bytes.push_back(static_cast<std::uint8_t>(byte));
    return bytes;
}

// Builds a fresh registry on every call, so neither side sees what the other wrote. The two values
// outside the run let the final comparison of the key cover them too.
MemoryRegistry Seeded(const std::vector<NamedValue>& values) {
    MemoryRegistry registry;
    registry.SetString(AdapterKeyPath(kAdapter), "DriverDesc", "Example Adapter");
    registry.SetDword(AdapterKeyPath(kAdapter), "Unrelated", 7);
    for (const NamedValue& value : values)
        registry.SetValue(AdapterKeyPath(kAdapter), value.name, value.type, value.bytes);
    return registry;
}

// What the window's controls do to the lists.
void WindowAdds(AspectLists& lists, const std::vector<std::string>& modes) {
    for (const std::string& mode : modes) {
        const ModeTextParts parts = SplitModeText(mode);
        lists.ListOf(ClassifyAspect(std::stoi(parts.width), std::stoi(parts.height))).AddIfAbsent(mode);
    }
}

// Tries the list of every aspect class instead of classifying the mode. RemoveSelected works on
// the selection, so SetItemIndex has to come first; in a list without the mode nothing may stay
// selected, or another mode would go.
void WindowRemoves(AspectLists& lists, const std::vector<std::string>& modes) {
    for (const std::string& mode : modes) {
        for (AspectClass aspect : kAspectClasses) {
            ModeList& list = lists.ListOf(aspect);
            list.SetItemIndex(list.PositionOf(mode));
            list.RemoveSelected();
        }
    }
}

struct EditCase {
    const char* name;
    std::vector<NamedValue> stored;
    std::function<void(AspectLists&)> window;
    std::function<void(const cli::CommandOptions&, std::ostream&, std::ostream&)> tool;
};

TEST(EditPath_SameBytes, WindowAndToolStoreTheSame) {
    const std::vector<std::string> added{"1920x1080 60Hz", "2560x1080 75Hz", "1280x1024 60Hz", "640x480 60Hz"};
    const std::vector<std::string> removed{"1280x1024 60Hz", "800x600 60Hz"};
    const auto add = [&](const cli::CommandOptions& o, std::ostream& out, std::ostream& err) {
        cli::Add(o, added, std::nullopt, out, err);
    };
    const auto remove = [&](const cli::CommandOptions& o, std::ostream& out, std::ostream& err) {
        cli::Remove(o, removed, out, err);
    };
    // These are 72 bytes: a case below puts the first 64, eight records, into value 1 and the
    // ninth record into value 2.
    const std::vector<std::uint8_t> nine =
        RecordsOf({"640x480 60Hz", "800x600 60Hz", "1024x768 60Hz", "1152x864 60Hz", "1280x960 60Hz", "1400x1050 60Hz",
                   "1600x1200 60Hz", "1280x1024 60Hz", "1920x1200 60Hz"});
    // In the case of normalized records, value 1 has 20 bytes: two records of 8 and 4 stray ones.
    // The two differ only in bytes 4 and 5 (AB CD against 00 00), so they are the same record once
    // those are zero.
    const std::vector<EditCase> cases{
        {"add to nothing stored", {}, [&](AspectLists& l) { WindowAdds(l, added); }, add},
        {"add to a run of two values",
         {Value(1, std::vector<std::uint8_t>(nine.begin(), nine.begin() + 64)),
          Value(2, std::vector<std::uint8_t>(nine.begin() + 64, nine.end()))},
         [&](AspectLists& l) { WindowAdds(l, added); },
         add},
        {"remove two of three",
         {Value(1, RecordsOf({"1280x1024 60Hz", "800x600 60Hz", "1920x1080 60Hz"}))},
         [&](AspectLists& l) { WindowRemoves(l, removed); },
         remove},
        {"suggested set over a gap: value 5 stays",
         {Value(1, RecordsOf({"800x600 60Hz"})), Value(2, RecordsOf({"1024x768 60Hz"})),
          Value(3, RecordsOf({"1152x864 60Hz"})), Value(5, RecordsOf({"1600x1200 60Hz"}))},
         [](AspectLists& l) { l.FillSuggested(); },
         cli::Suggest},
        {"clear, value 1 missing",
         {Value(2, RecordsOf({"800x600 60Hz"})), Value(3, RecordsOf({"1024x768 60Hz"}))},
         [](AspectLists& l) { l.ClearAll(); },
         cli::Clear},
        // Records written in their normal form: stray bytes dropped, bytes
        // 4 and 5 as zero, a record stored twice kept once.
        {"normalized records",
         {Value(1, Hex("08 00 06 00 AB CD 00 60 08 00 06 00 00 00 00 60 01 02 03 04")),
          Value(2, RecordsOf({"1920x1080 60Hz", "1920x1080 60Hz"}))},
         [&](AspectLists& l) { WindowAdds(l, {"1600x900 60Hz"}); },
         [](const cli::CommandOptions& o, std::ostream& out, std::ostream& err) {
             cli::Add(o, {"1600x900 60Hz"}, std::nullopt, out, err);
         }},
        // An unreadable value, replaced with consent (the window's Yes, the tool's --force).
        {"unreadable value replaced",
         {Value(1, RecordsOf({"800x600 60Hz"})), Value(2, Hex("01 00 00 00"), win32::kRegDword),
          Value(3, RecordsOf({"1024x768 60Hz"}))},
         [&](AspectLists& l) { WindowAdds(l, {"1600x900 60Hz"}); },
         [](const cli::CommandOptions& o, std::ostream& out, std::ostream& err) {
             cli::Add(o, {"1600x900 60Hz"}, std::nullopt, out, err);
         }},
    };
    for (const EditCase& c : cases) {
        MemoryRegistry windowRegistry = Seeded(c.stored);
        AspectLists lists;
        LoadState load;
        // An unreadable value may end the load with an error. The case still goes on to edit and
        // save, since replacing such a value with consent is part of what is compared.
        try {
            load.Load(windowRegistry, kAdapter, lists);
        } catch (const Error&) {
            // Shown in the error box; the lists keep what was read.
        }
        c.window(lists);
        SaveGuards guards;
        guards.load = &load;
        // Answers yes to whatever the guards ask, the counterpart of options.force on the tool's
        // side.
        guards.consent = [](const std::string&) { return true; };
        ASSERT_EQ(SaveBehindGuards(windowRegistry, kAdapter, lists, guards), SaveOutcome::Saved) << c.name;

        MemoryRegistry toolRegistry = Seeded(c.stored);
        cli::CommandOptions options;
        options.adapter = kAdapter;
        options.force = true;
        // The command gets its registry through this hook. It lends toolRegistry, which has to
        // outlive the command because the test reads the result from it.
        options.openSource = [&](const cli::SourceOptions&, bool) {
            return std::make_unique<BorrowedSource>(toolRegistry, "the registry in memory");
        };
        std::ostringstream out;
        std::ostringstream err;
        const auto [code, message] = CliOutcome([&] { c.tool(options, out, err); });
        ASSERT_EQ(code, 0) << c.name << ": " << message;

        EXPECT_EQ(toolRegistry.ValuesOf(AdapterKeyPath(kAdapter)), windowRegistry.ValuesOf(AdapterKeyPath(kAdapter)))
            << c.name;
        // Two edits that both did nothing would pass the comparison above, so the result must also
        // differ from the seed.
        EXPECT_NE(windowRegistry.ValuesOf(AdapterKeyPath(kAdapter)),
                  Seeded(c.stored).ValuesOf(AdapterKeyPath(kAdapter)))
            << c.name << ": the edit changed nothing";
    }
}

}  // namespace
}  // namespace quorvane::test
