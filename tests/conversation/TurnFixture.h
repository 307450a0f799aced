// Doubles and a frame pump for conversation tests: an avatar with a real (headless) voice source, a
// synthesiser whose clips become ready when the test says, and a recogniser over a plugin double.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "app/TutorApp.h"
#include "avatars/IAvatar.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Time.h"
#include "engine/host/TestHost.h"
#include "engine/io/DataDir.h"
#include "engine/scene/Scene.h"
#include "speech/SherpaStt.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TempDir.h"

namespace tutor::testing {

constexpr double kFrame = 0.02;  // seconds of frame clock per pumped frame

// Advances the frame clock (which the headless audio plays by) and runs one frame.
inline void Frame() {
    engine::Time::AdvanceFrame(kFrame);
    engine::Scheduler::Main().RunFrame();
    std::this_thread::sleep_for(std::chrono::microseconds(300));  // lets loopback traffic arrive
}

// Pumps frames until done(), for at most `seconds` of real time; returns done().
template <typename Pred>
bool PumpUntil(Pred done, double seconds = 10) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < until)
        Frame();
    return done();
}

class FakeAvatar : public IAvatar {
  public:
    FakeAvatar() : voice(scene.CreateNode("Voice").AddComponent<engine::AudioSource>()) {}
    void SetEmotion(Emotion e, float intensity) override {
        calls.push_back("emotion " + std::to_string(static_cast<int>(e)) + " " + std::to_string(intensity));
    }
    void SetState(AvatarState s) override { calls.push_back("state " + std::to_string(static_cast<int>(s))); }
    engine::AudioSource* Voice() override { return voice; }

    engine::Scene scene;
    engine::AudioSource* voice;
    std::vector<std::string> calls;
};

// Each sentence's clip is `seconds` long; it becomes ready after `framesFor[text]` frames (default 1), or
// once Release(text) is called when holdAll is set.
class ScriptedTts : public ITtsEngine {
  public:
    engine::Task<std::shared_ptr<engine::AudioClip>> SynthesizeAsync(std::string text,
                                                                     std::optional<VoiceProfile> voice,
                                                                     engine::CancellationToken ct) override {
        requested.push_back(text);
        voices.push_back(voice.value_or(VoiceProfile{}));
        const int frames = framesFor.count(text) ? framesFor[text] : 1;
        for (int i = 0; i < frames || (holdAll && !released.count(text)); ++i) {
            co_await engine::NextFrame();
            ct.ThrowIfCancellationRequested();
        }
        if (failOn == text) throw std::runtime_error("synthesis failed");
        ready.push_back(text);
        std::vector<float> samples(static_cast<std::size_t>(seconds * 16000), 0.1f);
        co_return engine::AudioClip::FromSamples(text, samples, 16000);
    }
    void Release(const std::string& text) { released[text] = true; }

    double seconds = 0.2;
    bool holdAll = false;
    std::string failOn;
    std::map<std::string, int> framesFor;
    std::map<std::string, bool> released;
    std::vector<std::string> requested, ready;
    std::vector<VoiceProfile> voices;
};

// The plugin double: every utterance "hears" the next scripted text.
class ScriptedPlugin : public Plugin {
  public:
    std::vector<std::string> heard;     // one per utterance, in order ("" = nothing heard)
    std::vector<std::string> contexts;  // every setContext text, in order

    struct Listener : PluginListener {
        std::vector<float> listen(int, const std::optional<std::string>&) override {
            return std::vector<float>(1600, 0.2f);
        }
        float getLevel() override { return 0.5f; }
        void finish() override {}
        void cancel() override {}
    };
    struct Stt : PluginSttEngine {
        ScriptedPlugin* owner;
        explicit Stt(ScriptedPlugin* o) : owner(o) {}
        std::string transcribe(const std::vector<float>&, int) override {
            std::lock_guard lock(owner->mutex);
            if (owner->heard.empty()) return "";
            std::string next = owner->heard.front();
            owner->heard.erase(owner->heard.begin());
            return next;
        }
        void setContext(const std::string& text) override {
            std::lock_guard lock(owner->mutex);
            owner->contexts.push_back(text);
        }
        void release() override {}
    };
    std::shared_ptr<PluginListener> NewListener(const std::string&, int) override {
        return std::make_shared<Listener>();
    }
    std::shared_ptr<PluginSttEngine> NewSttEngine(const std::string&, const std::string&, const std::string&,
                                                  int) override {
        return std::make_shared<Stt>(this);
    }
    std::shared_ptr<PluginTtsEngine> NewTtsEngine(const std::string&, const std::string&, const std::string&,
                                                  int) override {
        return nullptr;
    }
    std::mutex mutex;
};

struct GrantAll : IPermissions {
    bool IsGranted(std::string_view) override { return true; }
    void Request(std::string_view) override {}
};

// A TutorApp with its screens on a TestHost, wired to a scripted server, the doubles above and a
// recogniser whose models "exist". The tests pump frames themselves, on the steady clock.
class TurnTest : public ::testing::Test {
  protected:
    using Reply = velunora::testing::ScriptedServer::Reply;

    TurnTest() {
        engine::DataDir::Set(dir.Path());
        engine::Time::SetRealtimeSource({});
        app.BuildCanvas();
        app.Conversation().OnTold = [this](const std::string& line) { told.push_back(line); };
        engine::AudioMixer::Main().UseHeadless();
        dir.Write("models/silero_vad_v5.onnx", "vad");
        dir.Write("models/" + SherpaStt::ModelDir("parakeet") + "/engine.json", "{}");
        stt = std::make_unique<SherpaStt>(dir.Path(), permissions, plugin);
        api = std::make_unique<ApiClient>(
            server.Url(), engine::SecureStore(dir.Path(), engine::SecureStore::Backend::FileOnly));
        app.Orchestrator().SetAvatar(&avatar);
        app.UseEngines(*api, stt.get(), &tts);
        app.SetBalance(80);
    }

    // A test that stops early leaves its turn running, and leaving a conversation runs the home sequence:
    // cancel the turn and let both end before the doubles go.
    ~TurnTest() override {
        app.Orchestrator().Interrupt();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until)
            Frame();
    }

    static std::string Event(const std::string& name, const std::string& data) {
        return "event: " + name + "\ndata: " + data + "\n\n";
    }
    static std::string Sentence(const std::string& text, const std::string& emotion = "Happy") {
        return Event("sentence", R"({"emotion":")" + emotion + R"(","text":")" + text + R"("})");
    }
    void ScriptReply(std::vector<std::string> chunks,
                     std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
        server.Script("POST", "/chat/stream", Reply{.Chunks = std::move(chunks), .Pause = pause});
    }
    // What the conversation screen was told, one line per operation, oldest first.
    const std::vector<std::string>& Told() const { return told; }

    velunora::testing::TempDir dir;
    velunora::testing::ScriptedServer server;
    ScriptedPlugin plugin;
    GrantAll permissions;
    ScriptedTts tts;
    FakeAvatar avatar;
    std::unique_ptr<SherpaStt> stt;
    std::unique_ptr<ApiClient> api;
    engine::TestHost host;
    TutorApp app{host};
    std::vector<std::string> told;
};

}  // namespace tutor::testing
