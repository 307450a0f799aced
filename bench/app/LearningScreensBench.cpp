// The learning screens' cost on the main thread: building the home screen (8 topics, with its forced
// layout), a frame with home shown, loading a list of 200 words into rows, and a frame with that list
// shown. The app runs on a TestHost (frames without drawing) against a scripted server on 127.0.0.1.
// Build with the release preset; sanitizers distort the figures.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/TutorApp.h"
#include "engine/host/TestHost.h"
#include "engine/io/DataDir.h"
#include "engine/io/SettingsStore.h"
#include "screens/HomeScreen.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TempDir.h"

using namespace tutor;
using velunora::testing::ScriptedServer;

namespace {

constexpr int Topics = 8;
constexpr int Words = 200;

std::vector<ScenarioInfo> EightTopics() {
    const char* ids[Topics] = {"introductions", "cafe",   "shopping",      "directions",
                               "airport",       "doctor", "job_interview", "debate"};
    std::vector<ScenarioInfo> topics;
    for (int i = 0; i < Topics; ++i)
        topics.push_back(
            {.id = ids[i], .title_fa = "موضوع گفتگو", .min_level = i % 2 ? "A2" : "B1", .minutes = 5});
    return topics;
}

std::string WordList() {
    std::string words;
    for (int i = 0; i < Words; ++i) {
        if (i > 0) words += ",";
        words += R"({"id":)" + std::to_string(i + 1) + R"(,"word":"word)" + std::to_string(i) +
                 R"(","meaning_fa":"معنی واژه","example":"An example.","status":")" +
                 (i % 3 == 0   ? "new"
                  : i % 3 == 1 ? "known"
                               : "learning") +
                 R"(","due":)" + (i % 4 == 0 ? "true" : "false") + "}";
    }
    return R"({"total":200,"due_count":50,"words":[)" + words + "]}";
}

// The app started signed out against the scripted server, its screens built.
struct App {
    App() {
        engine::DataDir::Set(dir.Path() / "data");
        server.Script(
            "GET", "/vocab/list",
            ScriptedServer::Reply{.Headers = {{"Content-Type", "application/json"}}, .Body = WordList()});
        {
            engine::SettingsStore store(dir.Path() / "data" / "settings.db");
            store.SetText(TutorApp::UrlKey, server.Url());
            store.SetInt("server_default_v2", 1);
            store.Save();
        }
        TutorApp::Options options;
        options.TokenStore = engine::SecureStore::Backend::FileOnly;
        app = std::make_unique<TutorApp>(host, options);
        host.SetApp(app.get());
        host.Step();
    }
    ~App() {
        host.SetApp(nullptr);
        app.reset();
        host.Step(3);
    }
    void Settle() {
        while (app->RunningTasks() > 0) {
            host.Step();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

    velunora::testing::TempDir dir;
    ScriptedServer server;
    engine::TestHost host;
    std::unique_ptr<TutorApp> app;
};

LearnerState Learner() {
    LearnerState st;
    st.cefr_level = "B1";
    st.placement_done = true;
    st.streak_days = 4;
    return st;
}

void BM_HomeBuild(benchmark::State& state) {
    App a;
    a.app->ShowHomeScreen();
    const std::vector<ScenarioInfo> topics = EightTopics();
    const LearnerState st = Learner();
    for (auto _ : state)
        a.app->HomeView().Refresh(&st, 12, 5, 40, topics, 24, 80);
}
BENCHMARK(BM_HomeBuild)->Unit(benchmark::kMillisecond);

void BM_FrameWithHome(benchmark::State& state) {
    App a;
    a.app->ShowHomeScreen();
    const LearnerState st = Learner();
    a.app->HomeView().Refresh(&st, 12, 5, 40, EightTopics(), 24, 80);
    a.host.Step(2);
    for (auto _ : state)
        a.host.Step();
}
BENCHMARK(BM_FrameWithHome)->Unit(benchmark::kMicrosecond);

void BM_WordListLoad(benchmark::State& state) {
    App a;
    for (auto _ : state) {
        a.app->OpenWords();
        a.Settle();
        a.host.Step();  // the layout of the new rows
    }
}
BENCHMARK(BM_WordListLoad)->Unit(benchmark::kMillisecond);

void BM_FrameWithWordList(benchmark::State& state) {
    App a;
    a.app->OpenWords();
    a.Settle();
    a.host.Step(2);
    for (auto _ : state)
        a.host.Step();
}
BENCHMARK(BM_FrameWithWordList)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
