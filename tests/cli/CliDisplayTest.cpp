// restart, modes and try against a stand-in display system: the live-system
// rule, the states of the stored entries, and every way a try can end.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

#include "cli/CliError.h"
#include "cli/DisplayCommands.h"
#include "model/Error.h"
#include "store/DeviceList.h"
#include "tests/cli/CliFixture.h"
#include "tests/display/StandInDisplay.h"

namespace quorvane::test {
namespace {

// The last character is cut off because the paths below append their own backslash and adapter
// number.
const std::string kClassKey(DisplayClassKey.substr(0, DisplayClassKey.size() - 1));

// Holds one registry with two adapters and one display state, which the tests change before a
// command and inspect after it. Both adapters have a description, but only 0001 has stored
// resolutions, so the two can be told apart in the results.
class CliDisplay : public ::testing::Test {
protected:
    CliDisplay() {
        registry_.SetString(kClassKey + "\\0000", "DriverDesc", "Example Graphics 7800 Series");
        registry_.SetString(kClassKey + "\\0001", "DriverDesc", "Example Graphics 9100 Series");
        // The records are written in the reverse of the order in which modes lists them: 1000x600
        // comes first here and last in the listing, at index 2 of the JSON.
        registry_.SetValue(kClassKey + "\\0001", "DALNonStandardModesBCD1", win32::kRegBinary,
                           RecordsOf({"1000x600 60Hz", "1920x1080 60Hz", "1366x768 60Hz"}));
        options_.openSource = [this](const cli::SourceOptions&, bool) {
            return std::make_unique<LiveStandIn>(registry_);
        };
        // A command may open a new display each time, so whatever has to outlast it lives in
        // state_. That is how restarts add up over several calls within one test.
        options_.openDisplay = [this] { return std::make_unique<StandInDisplay>(state_); };
    }

    MemoryRegistry registry_;
    StandInState state_;
    cli::CommandOptions options_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(CliDisplay, RegFilesAndHivesHaveNoLiveDisplay) {
    // The source option and its value fill the first two places, so args[2] is the command name in
    // every row. Keep that order when adding a row, since the expected message is built from it.
    const std::vector<std::vector<std::string>> commands = {
        {"--registry", "x.reg", "restart"},
        {"--registry", "x.reg", "modes", "--json"},
        {"--registry", "x.reg", "try", "1000x600 60Hz"},
        {"--hive", "SYSTEM", "restart", "--adapter", "0001"},
        {"--hive", "SYSTEM", "try", "1000x600 60Hz", "--keep"},
    };
    for (const auto& args : commands) {
        const CliRun run = RunTool(args);
        EXPECT_EQ(run.code, 2) << args[2];
        EXPECT_NE(run.err.find("'" + args[2] + "' needs the live system"), std::string::npos) << run.err;
        // Exactly one newline means the refusal is a single line, with no usage text after it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_TRUE(state_.restarted.empty());
}

TEST_F(CliDisplay, RestartReportsEachAdapterAndFailsInOneLine) {
    options_.adapter = "0001";
    EXPECT_EQ(CliOutcome([&] { cli::Restart(options_, out_, err_); }).first, 0);
    EXPECT_EQ(out_.str(), "The display driver of adapter 0001 (Example Graphics 9100 Series) was restarted.\n");

    // The failure is tied to adapter 0000 alone, so 0001 can still be restarted in the same run.
    state_.failedRestarts.insert_or_assign(
        "0000", DisplayError("The display adapter ... could not be enabled again", 1167, "adapter 0000"));
    options_.adapter.reset();
    // The lower-case text has to match "Example Graphics" in both descriptions, so the match
    // ignores case and selects both adapters.
    options_.adapterMatch = "example";
    const auto [code, message] = CliOutcome([&] { cli::Restart(options_, out_, err_); });
    EXPECT_EQ(code, 1);
    // With several adapters selected, the details of each failure go to err_ and the outcome
    // carries only this summary.
    EXPECT_EQ(message, "not every display driver could be restarted");
    EXPECT_NE(err_.str().find("could not be enabled again"), std::string::npos) << err_.str();
    // Attempts are recorded, failed ones included. The first 0001 is from the single restart
    // above; 0000 then fails, and the last 0001 shows that the loop goes on after a failure.
    EXPECT_EQ(state_.restarted, (std::vector<std::string>{"0001", "0000", "0001"}));

    options_.adapterMatch.reset();
    options_.adapter = "0000";
    // With a single adapter selected, its own error becomes the outcome instead of the summary.
    EXPECT_EQ(CliOutcome([&] { cli::Restart(options_, out_, err_); }),
              (std::pair<int, std::string>{1, "The display adapter ... could not be enabled again"}));
}

TEST_F(CliDisplay, ModesListsWhatIsOfferedAndTheStateOfEachEntry) {
    // The driver lists 1920x1080 at 59 Hz while the stored entry says 60 Hz, and the entry must
    // still count as offered. 1366x768 matches exactly, and 1000x600 is missing on purpose.
    state_.offered = {{1920, 1080, 59}, {1280, 1024, 60}, {1366, 768, 60}};
    EXPECT_EQ(CliOutcome([&] { cli::Modes(options_, out_, err_); }).first, 0);
    EXPECT_EQ(out_.str(),
              "Adapter 0001: Example Graphics 9100 Series\n"
              "  Offered now by \\\\.\\DISPLAY1:\n"
              "    1920x1080 59Hz\n"
              "    1280x1024 60Hz\n"
              "    1366x768 60Hz\n"
              "  Stored resolutions:\n"
              "    1366x768 60Hz     offered\n"
              "    1920x1080 60Hz    offered\n"
              "    1000x600 60Hz     not offered yet: restart the driver\n");

    options_.json = true;
    state_.times = {40, 50, 10};  // the key written before the driver started
    // A separate stream is needed because out_ still holds the text listing, which would make the
    // JSON parse fail.
    std::ostringstream json;
    EXPECT_EQ(CliOutcome([&] { cli::Modes(options_, json, err_); }).first, 0);
    const nlohmann::json adapter = nlohmann::json::parse(json.str())["adapters"][0];
    EXPECT_EQ(adapter["key"], "0001");
    EXPECT_EQ(adapter["outputs"][0]["name"], "\\\\.\\DISPLAY1");
    EXPECT_EQ(adapter["offered"].size(), 3u);
    EXPECT_EQ(adapter["stored"][2]["mode"], "1000x600 60Hz");
    EXPECT_EQ(adapter["stored"][2]["class"], "Other");
    EXPECT_EQ(adapter["stored"][2]["state"], "not-offered");
    // The key time 40 is before the driver start 50, so the driver has already started with this
    // entry in place. The advice to restart it therefore disappears from the text.
    EXPECT_EQ(adapter["stored"][2]["text"], "not offered by the driver");
    EXPECT_EQ(adapter["stored"][0]["state"], "offered");
}

// Every way a try ends: the screen and the stored setting afterwards.
TEST_F(CliDisplay, TryKeepsOnlyOnYesOrKeepAndGoesBackOtherwise) {
    struct Case {
        const char* name;
        bool terminal;
        // An empty optional means that no answer came in time, while an empty string is a bare
        // Enter. Both must go back.
        std::optional<std::string> answer;
        bool keepFlag;
        bool kept;
        const char* said;
    };
    // The last row supplies "n" and still expects the mode to be kept, which holds only if --keep
    // skips the question. The "yes\r" row requires a trailing carriage return to be tolerated.
    const Case cases[] = {
        {"terminal, y", true, "y", false, true, "Kept 1000x600 59Hz"},
        {"terminal, yes with a CR", true, "yes\r", false, true, "Kept"},
        {"terminal, n", true, "n", false, false, "Back to 1280x1024 60Hz"},
        {"terminal, Enter", true, "", false, false, "Back to"},
        {"terminal, no answer in time", true, std::nullopt, false, false, "Back to"},
        {"no terminal", false, std::nullopt, false, false, "Going back in 7 seconds"},
        {"no terminal, --keep", false, std::nullopt, true, true, "Kept"},
        {"terminal, --keep: no question", true, "n", true, true, "Kept"},
    };
    for (const Case& c : cases) {
        // Each case has to start from 1280x1024 60Hz on screen and in the stored setting;
        // otherwise a kept case would leave 1000x600 behind for the next one.
        state_.output = StandInOutput{};
        cli::TryOptions tryOptions;
        tryOptions.seconds = 7;
        tryOptions.keep = c.keepFlag;
        tryOptions.isTerminal = [&] { return c.terminal; };
        int asked = 0;
        int waited = 0;
        tryOptions.readAnswer = [&](int seconds) {
            EXPECT_EQ(seconds, 7);
            // The request says 60 Hz, but the mode set is the 59 Hz one.
            EXPECT_EQ(state_.output.screen, (DisplayMode{1000, 600, 59})) << c.name;  // switched while asking
            ++asked;
            return c.answer;
        };
        tryOptions.wait = [&](int seconds) {
            EXPECT_EQ(seconds, 7);
            ++waited;
        };
        std::ostringstream out;
        // Going back is a normal end, so the exit code is 0 whether or not the mode is kept.
        EXPECT_EQ(CliOutcome([&] { cli::Try(options_, "1000x600 60Hz", tryOptions, out); }).first, 0) << c.name;
        const DisplayMode former{1280, 1024, 60};
        const DisplayMode tried{1000, 600, 59};
        EXPECT_EQ(state_.output.screen, c.kept ? tried : former) << c.name;
        EXPECT_EQ(state_.output.stored, c.kept ? tried : former) << c.name;
        // Asking and waiting exclude each other: a terminal gets one question, no terminal gets
        // one wait, and --keep gets neither.
        EXPECT_EQ(asked, c.terminal && !c.keepFlag ? 1 : 0) << c.name;
        EXPECT_EQ(waited, !c.terminal && !c.keepFlag ? 1 : 0) << c.name;
        EXPECT_NE(out.str().find(c.said), std::string::npos) << c.name << ": " << out.str();
        if (asked != 0) {
            EXPECT_NE(out.str().find("Keep this resolution? [y/N]"), std::string::npos);
        }
    }
}

TEST_F(CliDisplay, TryRefusesBeforeChangingAnything) {
    struct Case {
        std::string mode;
        int seconds;
        std::optional<std::string> match;
        int code;
        const char* message;
    };
    // 62 Hz is refused although 60 Hz is accepted for a 59 Hz mode, so the tolerance is narrow.
    // "60hz" fails earlier, as the unit is case-sensitive. "Example" fits both adapters, and try
    // accepts only one.
    const Case cases[] = {
        {"1024x600 60Hz", 15, std::nullopt, 2, "not offered by the display driver of adapter 0001"},
        {"1000x600 62Hz", 15, std::nullopt, 2, "not offered"},
        {"1000x600 60hz", 15, std::nullopt, 2, "is not a resolution"},
        {"1000x600 60Hz", 0, std::nullopt, 2, "--seconds 0 is out of range"},
        {"1000x600 60Hz", 3601, std::nullopt, 2, "--seconds 3601 is out of range"},
        {"1000x600 60Hz", 15, "Example", 2, "matches 2 adapters"},
    };
    for (const Case& c : cases) {
        cli::TryOptions tryOptions;
        tryOptions.seconds = c.seconds;
        // With keep set, a change that slipped past a refusal would stay on screen and in the
        // stored setting, where the checks below would catch it.
        tryOptions.keep = true;
        options_.adapterMatch = c.match;
        const auto [code, message] = CliOutcome([&] { cli::Try(options_, c.mode, tryOptions, out_); });
        EXPECT_EQ(code, c.code) << c.mode;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.mode << ": " << message;
        EXPECT_EQ(state_.output.screen, (DisplayMode{1280, 1024, 60})) << c.mode;
        EXPECT_EQ(state_.output.stored, (DisplayMode{1280, 1024, 60})) << c.mode;
    }
    // What the message advises, by what the driver and the registry say.
    options_.adapterMatch.reset();
    // Leaving just the current mode makes both requested modes unavailable, so every row below
    // reaches the advice.
    state_.offered = {{1280, 1024, 60}};
    struct Advice {
        std::string mode;
        DriverTimes times;
        const char* advice;
    };
    // 1024x600 is not stored, so the advice is to add it. 1000x600 is stored: with key time 100
    // after driver start 50 a restart can help, but with 40 before 50 it cannot, so the message
    // points to the modes list.
    const Advice advices[] = {
        {"1024x600 60Hz", {100, 50, 10}, "not among the adapter's custom resolutions: add it"},
        {"1000x600 60Hz", {100, 50, 10}, "(Example Graphics 9100 Series) yet: restart the driver first"},
        {"1000x600 60Hz", {40, 50, 10}, "; 'quorvane-cli modes' lists what it offers. Nothing was changed"},
    };
    for (const Advice& a : advices) {
        state_.times = a.times;
        // Default options are enough here because the refusal comes before any question or wait.
        const auto [code, message] = CliOutcome([&] { cli::Try(options_, a.mode, cli::TryOptions{}, out_); });
        EXPECT_EQ(code, 2);
        EXPECT_NE(message.find(a.advice), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace quorvane::test
