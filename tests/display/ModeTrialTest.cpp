// Trying a resolution with a stand-in output that fails on demand: every
// failure and every way out ends at the former mode, and only Keep writes.
#include "display/ModeTrial.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Error.h"

namespace quorvane {
namespace {

// Runs ModeTrial against an in-memory output whose operations can be told to fail, and checks what
// is left behind afterwards. The fake keeps the mode on the screen apart from the stored one, so a
// temporary switch can be told from a lasting write. Start asks for a mode, and the trial then
// ends through Keep, Revert or its own destruction. Result fields have to be set before the call
// they affect, because the fake reads them at the moment of that call.
class FakeOutput : public DisplaySettings {
public:
    DisplayMode mode{1280, 1024, 60};  // what the screen shows
    DisplayMode stored{1280, 1024, 60};
    // Only whether this holds a value matters: Current() answers with `mode`, so emptying it makes
    // the present mode unreadable without changing the screen.
    std::optional<DisplayMode> readable = DisplayMode{1280, 1024, 60};
    long testResult = dispchange::kSuccessful;
    long switchResult = dispchange::kSuccessful;      // switching to anything but the stored mode
    long switchBackResult = dispchange::kSuccessful;  // switching to the former mode
    long persistResult = dispchange::kSuccessful;
    long restoreResult = dispchange::kSuccessful;
    // Current() adds nothing here, so a test can compare the whole list without regard to how
    // often the mode is read.
    std::vector<std::string> calls;

    std::optional<DisplayMode> Current() override { return readable ? std::optional(mode) : std::nullopt; }
    long Test(const DisplayMode& m) override {
        calls.push_back("test " + ModeTextOf(m));
        return testResult;
    }
    long Switch(const DisplayMode& m) override {
        calls.push_back("switch " + ModeTextOf(m));
        // The target alone decides which result applies. `stored` stays at 1280x1024 60Hz until
        // Persist succeeds, so switching to 1000x600 59Hz takes switchResult and returning takes
        // switchBackResult.
        const long result = m == stored ? switchBackResult : switchResult;
        if (result == dispchange::kSuccessful) mode = m;
        return result;
    }
    long Persist(const DisplayMode& m) override {
        calls.push_back("persist " + ModeTextOf(m));
        // A successful write also shows the mode. A failed one changes neither field, so the
        // screen stays at the trial mode until the trial itself switches back.
        if (persistResult == dispchange::kSuccessful) stored = mode = m;
        return persistResult;
    }
    long RestoreStored() override {
        calls.push_back("restore");
        if (restoreResult == dispchange::kSuccessful) mode = stored;
        return restoreResult;
    }
};

const std::vector<DisplayMode> kOffered{{1280, 1024, 60}, {1000, 600, 59}, {1920, 1080, 60}};
constexpr DisplayMode kFormer{1280, 1024, 60};
// Differs from the offered 1000x600 entry by 1 Hz, so tests using it also check that Start picks
// 59 Hz from the list.
constexpr DisplayMode kWanted{1000, 600, 60};

TEST(ModeTrial_Start, RefusesBeforeChangingAnything) {
    struct Case {
        const char* name;
        DisplayMode wanted;
        long testResult;
        bool readable;
        const char* message;
    };
    // The second row asks for 60 Hz but expects 59 Hz in the message, so the offered mode is
    // chosen before the driver is asked to test it.
    const Case cases[] = {
        {"not offered", {1024, 600, 60}, dispchange::kSuccessful, true, "1024x600 60Hz is not offered"},
        {"refused by the test", kWanted, dispchange::kBadMode, true,
         "refuses 1000x600 59Hz (the mode is not supported)"},
        {"no way back known", kWanted, dispchange::kSuccessful, false, "no way back"},
    };
    for (const Case& c : cases) {
        FakeOutput output;
        output.testResult = c.testResult;
        output.readable = c.readable ? std::optional(kFormer) : std::nullopt;
        ModeTrial trial(output, kOffered);
        try {
            trial.Start(c.wanted);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.name << ": " << error.what();
        }
        EXPECT_FALSE(trial.Running()) << c.name;
        // rfind with position 0 matches only at the start of the text. An empty list passes, as do
        // test calls, but a switch, persist or restore fails the case.
        for (const std::string& call : output.calls) EXPECT_EQ(call.rfind("test", 0), 0u) << c.name << ": " << call;
        EXPECT_EQ(output.mode, kFormer) << c.name;
    }
}

TEST(ModeTrial_Start, SwitchesToTheOfferedModeWithoutWriting) {
    FakeOutput output;
    ModeTrial trial(output, kOffered);
    trial.Start(kWanted);
    EXPECT_TRUE(trial.Running());
    EXPECT_EQ(output.mode, (DisplayMode{1000, 600, 59}));  // the driver's own rate
    EXPECT_EQ(output.stored, kFormer);
    // Comparing the complete list fixes the order, test before switch, and rules out a persist
    // call.
    EXPECT_EQ(output.calls, (std::vector<std::string>{"test 1000x600 59Hz", "switch 1000x600 59Hz"}));
}

// Each way a trial can end, with the step that fails in it: the screen ends
// at the former mode unless Keep worked, and the stored setting changes only then.
TEST(ModeTrial_Ends, EveryFailureAndWayOutGoesBack) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to plain function pointers, so each row can carry its
        // own failure and its own ending.
        void (*setUp)(FakeOutput&);
        void (*end)(ModeTrial&);
        bool throws;
        DisplayMode screen;
        DisplayMode stored;
    };
    const Case cases[] = {
        {"kept", [](FakeOutput&) {}, [](ModeTrial& t) { t.Keep(); }, false, {1000, 600, 59}, {1000, 600, 59}},
        {"reverted (No, Esc, closed, time-out)", [](FakeOutput&) {}, [](ModeTrial& t) { t.Revert(); }, false, kFormer,
         kFormer},
        {"abandoned: the trial ends without a decision", [](FakeOutput&) {}, [](ModeTrial&) {}, false, kFormer,
         kFormer},
        {"the switch fails", [](FakeOutput& o) { o.switchResult = dispchange::kFailed; }, [](ModeTrial&) {}, true,
         kFormer, kFormer},
        {"keeping fails", [](FakeOutput& o) { o.persistResult = dispchange::kNotUpdated; },
         [](ModeTrial& t) { t.Keep(); }, true, kFormer, kFormer},
        {"the switch back fails: the stored setting is restored",
         [](FakeOutput& o) { o.switchBackResult = dispchange::kFailed; }, [](ModeTrial& t) { t.Revert(); }, false,
         kFormer, kFormer},
        {"no way back works",
         [](FakeOutput& o) {
             // With both routes failing, Revert throws and the screen stays at 1000x600 59Hz. The
             // stored mode is still the former one, since nothing was persisted.
             o.switchBackResult = dispchange::kFailed;
             o.restoreResult = dispchange::kFailed;
         },
         [](ModeTrial& t) { t.Revert(); },
         true,
         {1000, 600, 59},
         kFormer},
    };
    for (const Case& c : cases) {
        FakeOutput output;
        bool threw = false;
        {
            // The inner block destroys the trial before the checks below, which is what ends the
            // abandoned case. The output is declared outside it because the trial still uses it
            // while being destroyed.
            ModeTrial trial(output, kOffered);
            try {
                c.setUp(output);
                trial.Start(kWanted);
                c.end(trial);
            } catch (const Error&) {
                // Both Start and the ending can land here: a failed switch throws from Start, so
                // that row's ending never runs.
                threw = true;
            }
        }
        EXPECT_EQ(threw, c.throws) << c.name;
        EXPECT_EQ(output.mode, c.screen) << c.name;
        EXPECT_EQ(output.stored, c.stored) << c.name;
    }
}

TEST(ModeTrial_Ends, DecidedOnceOnly) {
    FakeOutput output;
    ModeTrial trial(output, kOffered);
    // Keep needs a running trial, and the next Start shows that this refusal does not spoil the
    // object.
    EXPECT_THROW(trial.Keep(), Error);
    trial.Start(kWanted);
    EXPECT_THROW(trial.Start(kWanted), Error);
    trial.Revert();
    trial.Revert();  // a second way out (the timer after No) does nothing
    EXPECT_EQ(output.calls.back(), "switch 1280x1024 60Hz");
    // Together with the check of the last call, this proves one switch back with nothing after it,
    // despite two calls to Revert.
    EXPECT_EQ(std::count(output.calls.begin(), output.calls.end(), "switch 1280x1024 60Hz"), 1);
}

}  // namespace
}  // namespace quorvane
