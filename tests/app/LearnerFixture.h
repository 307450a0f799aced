// A learner on the development server, made through the client as an earlier run of the app would have
// left them (signed in, a profile, words, perhaps a placement), and the app launched for them on the
// home screen.
#pragma once

#include <string>
#include <vector>

#include "backend/ApiClient.h"
#include "engine/core/Scheduler.h"
#include "tests/app/AppFixture.h"

namespace tutor::testing {

class LearnerTest : public AppTest {
  protected:
    ApiClient Client() { return ApiClient(DevServer().process.Url(), TokenStore()); }

    // A new learner, signed in, with the given profile (no profile when ageGroup is empty).
    void NewLearner(const std::string& ageGroup = "adult") {
        Use(DevServer());
        ApiClient client = Client();
        const std::string phone = NewPhone();
        OtpResponse otp = engine::RunSync(client.RequestOtp(phone));
        engine::RunSync(client.VerifyOtp(phone, otp.dev_code));
        if (!ageGroup.empty()) engine::RunSync(client.SaveProfile(ageGroup, "travel", "A2"));
    }
    // Words in the learner's list, in this order, each with "meaning of <word>" unless it is empty.
    void AddWords(const std::vector<std::string>& words, bool meanings = true) {
        ApiClient client = Client();
        for (const std::string& w : words)
            engine::RunSync(client.AddVocab(w, meanings ? "معنی " + w : std::string(), "I said " + w + "."));
    }
    // A placement conversation of four answers, judged by the server.
    LearnerState Place() {
        ApiClient client = Client();
        SessionEndRequest end;
        end.placement = true;
        for (const char* answer : {"I live in Tehran and I work in a bank.", "I like reading books.",
                                   "Yesterday I went to the cinema with my friends.",
                                   "I would like to travel to Canada next year."}) {
            end.transcript.push_back({"assistant", "Tell me more."});
            end.transcript.push_back({"user", answer});
        }
        return engine::RunSync(client.EndSession(end));
    }
    // Launches the app and waits until the home screen is filled and every sequence has ended.
    void LaunchHome(TutorApp::Options options = {}) {
        Launch(options);
        ASSERT_TRUE(StepUntil([&] {
            return app->ActiveScreenName() == "Home" &&
                   Find("Home/Scroll/Viewport/Content/Stats") != nullptr && app->RunningTasks() == 0;
        }));
    }
    // Runs frames until every sequence the app started has ended.
    void Settle() {
        ASSERT_TRUE(StepUntil([&] { return app->RunningTasks() == 0; }));
    }
    // Taps the node and lets what it started end.
    void TapAndSettle(engine::RectTransform* node) {
        Tap(node);
        Settle();
    }
    // The nth node (from 1) matching path, as a script's PATH[N] finds it.
    engine::RectTransform* Nth(std::string_view path, int n) {
        std::vector<engine::RectTransform*> all = host.Ui().FindAll(path);
        return n >= 1 && std::size_t(n) <= all.size() ? all[std::size_t(n) - 1] : nullptr;
    }
    int Count(std::string_view path) {
        int active = 0;
        for (engine::RectTransform* node : host.Ui().FindAll(path))
            active += node->activeInHierarchy() ? 1 : 0;
        return active;
    }
};

}  // namespace tutor::testing
