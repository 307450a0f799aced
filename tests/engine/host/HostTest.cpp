// The host's frame loop on TestHost: callback order, focus, deep links and their validation, opening
// URLs, the microphone answer and the test clock.
#include "engine/host/Host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Task.h"
#include "engine/core/Time.h"
#include "engine/host/HostApp.h"
#include "engine/host/TestHost.h"

namespace engine {
namespace {

// Writes every callback into one list, so a test can compare the order of a whole frame at once.
// Start also leaves two pieces of work behind, a posted closure and a task waiting for a frame,
// whose entries show when the scheduler gets its turn.
struct RecordingApp : HostApp {
    std::vector<std::string> calls;
    Task<void> waiter;

    Task<void> WaitAFrame() {
        co_await NextFrame();
        calls.push_back("task resumed");
    }
    void Start() override {
        calls.push_back("start");
        waiter = WaitAFrame();
        // The closure holds this, so the app has to outlive the step that runs it.
        Scheduler::Main().Post([this] { calls.push_back("posted"); });
    }
    void Update() override { calls.push_back("update"); }
    void OnApplicationFocus(bool focus) override { calls.push_back(focus ? "focus" : "blur"); }
};

TEST(HostTest, RunsCallbacksInFrameOrder) {
    TestHost host;
    RecordingApp app;
    host.SetApp(&app);
    host.AddSceneUpdate([&] { app.calls.push_back("scene"); });
    EXPECT_EQ(Host::Current(), &host);

    // Start runs after this frame's scheduler step, so what it posts and the task it starts leave
    // no entry until the second step.
    host.Step();
    EXPECT_EQ(app.calls, (std::vector<std::string>{"start", "update", "scene"}));
    app.calls.clear();
    host.Step();
    // Posted work and due tasks run in the scheduler step, before the app's update.
    EXPECT_EQ(app.calls, (std::vector<std::string>{"posted", "task resumed", "update", "scene"}));
    app.calls.clear();
    host.Step();
    EXPECT_EQ(app.calls, (std::vector<std::string>{"update", "scene"}));  // start runs once
}

TEST(HostTest, FocusChangesArriveInTheNextFrameOnlyWhenTheyChange) {
    TestHost host;
    RecordingApp app;
    host.SetApp(&app);
    host.Step(2);  // past what Start set going
    app.calls.clear();
    host.SetFocus(false);
    // SetFocus only notes the change; HasFocus keeps the old answer until a step has applied it.
    EXPECT_TRUE(host.HasFocus());
    host.Step();
    host.SetFocus(false);
    host.Step();
    host.SetFocus(true);
    host.Step();
    // Three steps, three updates: the first has "blur" before it, the second nothing because false
    // was already in force, and the third "focus". Focus callbacks come before the update of the
    // same frame.
    EXPECT_EQ(app.calls, (std::vector<std::string>{"blur", "update", "update", "focus", "update"}));
    EXPECT_TRUE(host.HasFocus());
}

TEST(HostTest, DeepLinksWaitForAHandlerAndMalformedOnesAreDropped) {
    TestHost host;
    host.SetLaunchLink("velunora://home");
    EXPECT_EQ(host.LaunchUrl(), "velunora://home");

    // Of these five links only the first survives. The last one is 11 + 5000 = 5011 characters
    // long and is refused for its length alone.
    host.SendDeepLink("velunora://shop");
    host.SendDeepLink("https://example.com/");                  // not ours
    host.SendDeepLink("velunora://chat?x=a b");                 // a blank: not a URL
    host.SendDeepLink("velunora://chat\nrm");                   // control character
    host.SendDeepLink("velunora://" + std::string(5000, 'a'));  // too long
    host.Step(3);                                               // nobody listens yet: the valid link waits

    std::vector<std::string> first, second;
    // Both handlers are added before the next step, so the waiting link must reach the two of them
    // and not just whichever came first.
    Host::HandlerId a = host.AddDeepLinkHandler([&](const std::string& url) { first.push_back(url); });
    host.AddDeepLinkHandler([&](const std::string& url) { second.push_back(url); });
    host.Step();
    EXPECT_EQ(first, (std::vector<std::string>{"velunora://shop"}));
    EXPECT_EQ(second, first);

    host.RemoveDeepLinkHandler(a);
    host.SendDeepLink("VELUNORA://chat?scenario=cafe%20latte");
    host.Step();
    // The removed handler stays at its one link while the other goes on receiving.
    EXPECT_EQ(first.size(), 1u);
    // The scheme is matched without regard to case, and the link is passed on as sent: capitals
    // stay and %20 is not decoded.
    EXPECT_EQ(second.back(), "VELUNORA://chat?scenario=cafe%20latte");
}

TEST(HostTest, OpensOnlyWebUrls) {
    struct Case {
        std::string url;
        bool opened;
    };
    std::vector<Case> cases = {
        {"https://pay.example.com/start?id=1", true},
        {"HTTP://127.0.0.1:8787/pay", true},
        {"https://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"https://example.com/a b", false},
        {"https://example.com/\x1b[2J", false},
        {"", false},
    };
    TestHost host;
    for (const Case& c : cases)
        EXPECT_EQ(host.OpenUrl(c.url), c.opened) << c.url;
    // Refused addresses leave no entry, and accepted ones are kept in call order with their
    // spelling unchanged.
    EXPECT_EQ(host.OpenedUrls(),
              (std::vector<std::string>{"https://pay.example.com/start?id=1", "HTTP://127.0.0.1:8787/pay"}));
}

TEST(HostTest, MicrophoneAnswerComesOnTheMainThreadNextFrame) {
    TestHost host;
    host.SetMicrophonePermission(false);
    std::vector<bool> answers;
    host.RequestMicrophonePermission([&](bool granted) { answers.push_back(granted); });
    // The callback must not run inside the request itself, so callers can't count on an answer
    // when the call returns.
    EXPECT_TRUE(answers.empty());
    host.Step();
    EXPECT_EQ(answers, std::vector<bool>{false});
    host.SetMicrophonePermission(true);
    host.RequestMicrophonePermission([&](bool granted) { answers.push_back(granted); });
    host.Step();
    // The first answer is still there only once: a callback is used for its own request and not
    // called again when the permission changes.
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
}

TEST(HostTest, TestClockDrivesBothClocks) {
    TestHost host(360, 800);
    EXPECT_EQ(host.ScreenWidth(), 360);
    EXPECT_EQ(host.SafeArea(), Rect(0, 0, 360, 800));
    host.SetFrameDelta(0.25);
    host.Step(4);
    // Four steps of 0.25 make 1.0 on both clocks; AdvanceRealtime below then moves only the
    // real-time one, to 1 + 10 = 11.
    EXPECT_DOUBLE_EQ(Time::SinceStart(), 1.0);
    EXPECT_DOUBLE_EQ(Time::DeltaTime(), 0.25);
    EXPECT_DOUBLE_EQ(Time::Realtime(), 1.0);
    host.AdvanceRealtime(10);
    EXPECT_DOUBLE_EQ(Time::Realtime(), 11.0);
    EXPECT_DOUBLE_EQ(Time::SinceStart(), 1.0);

    // Delay waits on the real-time clock, whatever the frame clock does.
    Task<void> delay = Delay(2.0);
    host.SetFrameDelta(0.5);
    EXPECT_TRUE(host.StepUntil([&] { return delay.IsDone(); }, 10));
    // The delay begins at 11 and is due at 13. Steps of 0.5 move real time as well, so the
    // tolerance of 0.51 leaves room for one step more or less.
    EXPECT_NEAR(Time::Realtime(), 13.0, 0.51);

    host.SetScreenSize(1080, 2400);
    host.SetSafeArea(Rect(0, 90, 1080, 2200));
    EXPECT_EQ(host.ScreenHeight(), 2400);
    EXPECT_EQ(host.SafeArea(), Rect(0, 90, 1080, 2200));
}

TEST(HostTest, AThrowingCallbackIsReportedAndTheLoopGoesOn) {
    struct Faulty : HostApp {
        int updates = 0;
        void Start() override { throw std::runtime_error("no theme"); }
        void Update() override {
            // Only the second update throws, so a count of three shows that Update is called again
            // after its own failure, and also in the frame where Start failed.
            if (++updates == 2) throw std::runtime_error("boom");
        }
    } app;
    TestHost host;
    host.SetApp(&app);
    int links = 0;
    // The throwing handler is registered first on purpose: links reaching 1 shows that its failure
    // does not keep the link from the next handler.
    host.AddDeepLinkHandler([](const std::string&) { throw std::runtime_error("bad link"); });
    host.AddDeepLinkHandler([&](const std::string&) { ++links; });
    host.SendDeepLink("velunora://home");
    // The capture has to exist before the steps that log.
    LogCapture log;
    host.Step(3);
    EXPECT_EQ(app.updates, 3);
    EXPECT_EQ(links, 1);
    EXPECT_TRUE(log.Contains("host: Start failed: no theme"));
    EXPECT_TRUE(log.Contains("host: Update failed: boom"));
    EXPECT_TRUE(log.Contains("host: deep link handler failed: bad link"));
}

TEST(HostTest, QuitKeepsAFailure) {
    struct Case {
        std::vector<int> codes;
        int exit;
    };
    // The first non-zero code wins: {1, 0} stays 1, {0, 1} becomes 1 and {2, 3} stays 2. Each case
    // needs a fresh host because the code carries over between calls.
    for (const Case& c : std::vector<Case>{{{0}, 0}, {{1, 0}, 1}, {{0, 1}, 1}, {{2, 3}, 2}}) {
        TestHost host;
        for (int code : c.codes)
            host.Quit(code);
        EXPECT_TRUE(host.QuitRequested());
        EXPECT_EQ(host.ExitCode(), c.exit);
    }
}

TEST(HostTest, OrientationLockIsRecorded) {
    TestHost host;
    EXPECT_EQ(host.Orientation(), ScreenOrientation::AutoRotation);
    host.SetOrientation(ScreenOrientation::Portrait);
    EXPECT_EQ(host.Orientation(), ScreenOrientation::Portrait);
}

}  // namespace
}  // namespace engine
