// Time to the tutor's first audio against a local velunora-server (no reply delay) with the real engines:
//  - a typed text handed to the turn, on the reused keep-alive connection;
//  - a 3-second recording handed to the listener at once (how velunora-tool turn feeds it);
//  - live-paced voice turns: recordings of 2–6 s played into the capture path at real-time speed (SDL's
//    disk capture driver stands in for the microphone) while the app's frame loop runs at 60 frames/s.
//    End of speech → first tutor audio is split into endpoint wait (end of speech until the listener
//    returns), final decoding (until the text reaches the main thread), network (until the first sentence
//    reaches the synthesiser), first synthesis and the start of playback.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/TutorApp.h"
#include "avatars/SimpleFaceAvatar.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Time.h"
#include "engine/host/TestHost.h"
#include "engine/io/SettingsStore.h"
#include "engine/scene/Scene.h"
#include "plugin/WavFile.h"
#include "speech/BabbleTts.h"
#include "speech/FallbackTts.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"
#include "tools/make-speech-packs/SpeechPacks.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace tutor;

constexpr int Rate = 16000;

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Notes when the first sentence of a turn reaches the synthesiser and when its clip is ready.
class TimedTts : public ITtsEngine {
  public:
    explicit TimedTts(ITtsEngine& inner) : inner(inner) {}
    engine::Task<std::shared_ptr<engine::AudioClip>> SynthesizeAsync(std::string text,
                                                                     std::optional<VoiceProfile> voice,
                                                                     engine::CancellationToken ct) override {
        const bool first = !firstAsked;
        if (first) firstAsked = Clock::now();
        auto clip = co_await inner.SynthesizeAsync(std::move(text), std::move(voice), ct);
        if (first) firstReady = Clock::now();
        co_return clip;
    }
    void Reset() { firstAsked = firstReady = std::nullopt; }
    std::optional<Clock::time_point> firstAsked, firstReady;

  private:
    ITtsEngine& inner;
};

// The desktop plugin with the listener's start and return noted, so the bench knows when the capture
// device opened (the recording's clock starts there) and when the utterance was handed over.
class TimedPlugin : public Plugin {
  public:
    std::shared_ptr<PluginListener> NewListener(const std::string& modelsDir, int mode) override {
        return std::make_shared<Listener>(*this, Plugin::Default().NewListener(modelsDir, mode));
    }
    std::shared_ptr<PluginSttEngine> NewSttEngine(const std::string& modelsDir, const std::string& size,
                                                  const std::string& language, int threads) override {
        return Plugin::Default().NewSttEngine(modelsDir, size, language, threads);
    }
    std::shared_ptr<PluginTtsEngine> NewTtsEngine(const std::string& modelsDir, const std::string& kind,
                                                  const std::string& modelDir, int threads) override {
        return Plugin::Default().NewTtsEngine(modelsDir, kind, modelDir, threads);
    }
    std::atomic<Clock::rep> listenStarted{0}, listenReturned{0};

  private:
    struct Listener : PluginListener {
        Listener(TimedPlugin& owner, std::shared_ptr<PluginListener> inner) : owner(owner), inner(inner) {}
        std::vector<float> listen(int mode, const std::optional<std::string>& wav) override {
            owner.listenStarted = Clock::now().time_since_epoch().count();
            auto samples = inner->listen(mode, wav);
            owner.listenReturned = Clock::now().time_since_epoch().count();
            return samples;
        }
        float getLevel() override { return inner->getLevel(); }
        void finish() override { inner->finish(); }
        void cancel() override { inner->cancel(); }
        TimedPlugin& owner;
        std::shared_ptr<PluginListener> inner;
    };
};

Clock::time_point At(const std::atomic<Clock::rep>& ticks) {
    return Clock::time_point(Clock::duration(ticks.load()));
}

// Index just past the last 10 ms window louder than -45 dBFS: where the speech in a clip ends.
std::size_t SpeechEnd(std::span<const float> samples) {
    constexpr std::size_t window = Rate / 100;
    std::size_t end = 0;
    for (std::size_t at = 0; at + window <= samples.size(); at += window) {
        double energy = 0;
        for (std::size_t i = at; i < at + window; ++i)
            energy += double(samples[i]) * samples[i];
        if (10 * std::log10(energy / window + 1e-12) > -45) end = at + window;
    }
    return end;
}

struct Recording {
    std::filesystem::path raw;  // float32 mono 16 kHz, as the capture device delivers it
    double speechSeconds;       // length of the speech
    double speechEndSeconds;    // from the start of the file
};

struct Split {
    double total, endpoint, decoding, network, synthesis, playback;
};

void Print(const char* name, const std::vector<Split>& runs) {
    auto median = [&](double Split::*field) {
        std::vector<double> v;
        for (const auto& run : runs)
            v.push_back(run.*field);
        return Median(v);
    };
    std::printf(
        "%s: median %.0f ms over %zu turns — endpoint wait %.0f, final decoding %.0f, network %.0f, "
        "first synthesis %.0f, playback start %.0f (ms)\n",
        name, median(&Split::total), runs.size(), median(&Split::endpoint), median(&Split::decoding),
        median(&Split::network), median(&Split::synthesis), median(&Split::playback));
}

// The app's frame loop as the host runs it without vsync: one frame every 1/60 s.
void RunFramesUntil(engine::Scene& scene, const std::function<bool()>& done) {
    constexpr auto frame = std::chrono::microseconds(16667);
    auto next = Clock::now();
    double last = engine::Time::Realtime();
    while (!done()) {
        const double now = engine::Time::Realtime();
        engine::Time::AdvanceFrame(now - last);
        last = now;
        engine::Scheduler::Main().RunFrame();
        scene.Update();
        next += frame;
        std::this_thread::sleep_until(next);
    }
}

}  // namespace

int main() {
    // The capture path reads the recording through SDL's disk driver, paced at real time.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    velunora::testing::TempDir data;
    auto sources = velunora::tools::PackSources::Debian();
    sources.VadModel = data.Write("silero_vad_v5.onnx", "energy");
    for (const char* id : {"vad", "stt-parakeet", "tts-piper"})
        velunora::tools::SpeechPacks::LayOut(velunora::tools::SpeechPacks::Find(sources, id),
                                             data / "models");
    engine::SettingsStore settings(data / "settings.db");
    struct Granted : IPermissions {
        bool IsGranted(std::string_view) override { return true; }
        void Request(std::string_view) override {}
    } permissions;
    SherpaTts sherpa(data.Path(), settings);
    sherpa.EnglishVoice = "piper";
    BabbleTts babble;
    FallbackTts fallback(sherpa, babble);
    TimedTts tts(fallback);
    TimedPlugin plugin;
    SherpaStt stt(data.Path(), permissions, plugin);

    auto say = [&](const std::string& text) {
        auto clip = engine::RunSync(sherpa.SynthesizeAsync(text, std::nullopt, {}));
        return std::vector<float>(clip->Data().begin(), clip->Data().end());
    };
    auto said = say("Last weekend I visited my grandmother and we cooked dinner together.");
    said.resize(std::max<std::size_t>(said.size(), 3 * Rate), 0.0f);  // a 3-second recording
    plugin::WavFile::Write(data / "recording.wav", said, Rate);

    std::vector<Recording> live;
    for (const char* text : {"Good morning, my name is Ali.", "I want to learn English for my travel.",
                             "Yesterday I goed to the market and I buyed some apples.",
                             "My brother lives in Tehran and he works in a big hospital near our house.",
                             "Last summer we travelled to the north with my parents and we stayed in a small "
                             "hotel near the sea."}) {
        auto speech = say(text);
        const std::size_t end = SpeechEnd(speech);
        std::vector<float> file(Rate / 2, 0.0f);  // half a second of room before the learner speaks
        file.insert(file.end(), speech.begin(), speech.begin() + end);
        const double endSeconds = double(file.size()) / Rate;
        file.resize(file.size() + 3 * Rate, 0.0f);
        auto path = data / ("live" + std::to_string(live.size()) + ".raw");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size() * sizeof(float)));
        live.push_back({path, double(end) / Rate, endSeconds});
    }

    velunora::testing::ServerProcess backend(
        std::filesystem::path(VELUNORA_BINARY_DIR) / "bin" / "velunora-server",
        {"--dev", "--data", (data / "server").string(), "--sms-spool", (data / "sms").string(),
         "--reply-delay-ms", "0"});
    ApiClient api(backend.Url(), engine::SecureStore(data.Path(), engine::SecureStore::Backend::FileOnly));
    // A new learner for each kind of turn: the starting credits last for a few dozen turns.
    auto signIn = [&](const std::string& phone) {
        auto otp = engine::RunSync(api.RequestOtp(phone));
        engine::RunSync(api.VerifyOtp(phone, otp.dev_code));
    };
    signIn("09125556671");

    engine::AudioMixer::Main().UseHeadless();
    engine::Scene scene;
    auto* avatar = scene.CreateNode("Avatar").AddComponent<SimpleFaceAvatar>();
    // The conversation screen needs a UI: a windowless host gives it one.
    engine::TestHost host;
    TutorApp app(host);
    app.BuildCanvas();
    app.Orchestrator().SetAvatar(avatar);
    app.UseEngines(api, &stt, &tts);
    app.SetBalance(1000);

    Clock::time_point heardAt, firstAudioAt;
    app.Orchestrator().Message.Subscribe([&](const std::string& role, const std::string&) {
        if (role == "user") heardAt = Clock::now();
        if (role == "assistant" && firstAudioAt == Clock::time_point{}) firstAudioAt = Clock::now();
    });
    enum class Mode { Typed, Recording, Live };
    auto runTurn = [&](Mode mode, const Recording* recording) {
        tts.Reset();
        firstAudioAt = heardAt = {};
        app.StartChat("", false);
        const auto start = Clock::now();
        if (mode == Mode::Recording)
            std::filesystem::copy_file(data / "recording.wav", data / "test_input.wav",
                                       std::filesystem::copy_options::overwrite_existing);
        if (mode == Mode::Live) setenv("SDL_DISKAUDIOFILEIN", recording->raw.c_str(), 1);
        if (mode == Mode::Typed)
            app.SendTyped("Yesterday I goed to the cinema with my brother.");
        else
            app.StartVoiceTurn();
        auto firstAudio = [&] { return firstAudioAt != Clock::time_point{} || !app.TurnBusy(); };
        if (mode == Mode::Live)
            RunFramesUntil(scene, firstAudio);
        else
            engine::Scheduler::Main().RunUntil([&] {
                scene.Update();
                return firstAudio();
            });
        app.InterruptSpeech();
        engine::Scheduler::Main().RunUntil([&] { return !app.TurnBusy(); });
        std::filesystem::remove(data / "test_input.wav");
        if (!tts.firstAsked || firstAudioAt == Clock::time_point{}) {
            std::fprintf(stderr, "a turn ended without tutor audio\n");
            std::exit(1);
        }
        const auto asked = *tts.firstAsked, ready = *tts.firstReady;
        if (mode == Mode::Typed)
            return Split{Ms(start, firstAudioAt), 0, 0, Ms(start, asked), Ms(asked, ready),
                         Ms(ready, firstAudioAt)};
        const auto returned = At(plugin.listenReturned);
        const auto speechEnd =
            mode == Mode::Live
                ? At(plugin.listenStarted) +
                      std::chrono::microseconds(std::int64_t(recording->speechEndSeconds * 1e6))
                : start;
        return Split{Ms(speechEnd, firstAudioAt), Ms(speechEnd, returned), Ms(returned, heardAt),
                     Ms(heardAt, asked),          Ms(asked, ready),        Ms(ready, firstAudioAt)};
    };

    std::vector<Split> typed, recorded, spoken;
    for (int i = 0; i < 20; ++i)
        typed.push_back(runTurn(Mode::Typed, nullptr));
    signIn("09125556672");
    for (int i = 0; i < 20; ++i)
        recorded.push_back(runTurn(Mode::Recording, nullptr));
    signIn("09125556673");
    for (int round = 0; round < 3; ++round)
        for (const auto& recording : live)
            spoken.push_back(runTurn(Mode::Live, &recording));
    Print("typed text → first tutor audio (reused connection)", typed);
    Print("3 s recording handed over at once → first tutor audio", recorded);
    std::printf("live recordings: ");
    for (const auto& recording : live)
        std::printf("%.1f s ", recording.speechSeconds);
    std::printf("of speech, each %d times\n", 3);
    Print("live-paced voice, end of speech → first tutor audio (60 frames/s)", spoken);
    return 0;
}
