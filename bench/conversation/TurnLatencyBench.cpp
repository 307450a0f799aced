// Time to the tutor's first audio, median of 20 turns against a local velunora-server (no reply delay)
// with the real engines: from a typed text handed to the turn, and from the end of a 3-second recording
// (voice to voice), split into recognition, network (until the first sentence reaches the synthesiser)
// and first-sentence synthesis.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/TutorApp.h"
#include "avatars/SimpleFaceAvatar.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Scheduler.h"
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

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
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

struct Split {
    double total, recognition, network, synthesis;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Print(const char* name, const std::vector<Split>& runs) {
    std::vector<double> t, r, n, s;
    for (const auto& x : runs) {
        t.push_back(x.total);
        r.push_back(x.recognition);
        n.push_back(x.network);
        s.push_back(x.synthesis);
    }
    const double total = Median(t);
    std::printf(
        "%s: median %.0f ms to first audio over %zu turns — recognition %.0f ms (%.0f%%), network %.0f ms "
        "(%.0f%%), first-sentence synthesis %.0f ms (%.0f%%)\n",
        name, total, runs.size(), Median(r), 100 * Median(r) / total, Median(n), 100 * Median(n) / total,
        Median(s), 100 * Median(s) / total);
}

}  // namespace

int main() {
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
    SherpaStt stt(data.Path(), permissions);

    auto said = engine::RunSync(sherpa.SynthesizeAsync(
        "Last weekend I visited my grandmother and we cooked dinner together.", std::nullopt, {}));
    std::vector<float> padded(said->Data().begin(), said->Data().end());
    padded.resize(std::max<std::size_t>(padded.size(), 3 * 16000), 0.0f);  // a 3-second recording
    plugin::WavFile::Write(data / "recording.wav", padded, said->Frequency());

    velunora::testing::ServerProcess backend(
        std::filesystem::path(VELUNORA_BINARY_DIR) / "bin" / "velunora-server",
        {"--dev", "--data", (data / "server").string(), "--sms-spool", (data / "sms").string(),
         "--reply-delay-ms", "0"});
    ApiClient api(backend.Url(), engine::SecureStore(data.Path(), engine::SecureStore::Backend::FileOnly));
    auto otp = engine::RunSync(api.RequestOtp("09125556677"));
    engine::RunSync(api.VerifyOtp("09125556677", otp.dev_code));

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
    auto runTurn = [&](bool voice) {
        tts.Reset();
        firstAudioAt = {};
        app.StartChat("", false);
        const auto start = Clock::now();
        if (voice) {
            std::filesystem::copy_file(data / "recording.wav", data / "test_input.wav",
                                       std::filesystem::copy_options::overwrite_existing);
            app.StartVoiceTurn();
        } else {
            app.SendTyped("Yesterday I goed to the cinema with my brother.");
        }
        engine::Scheduler::Main().RunUntil([&] {
            scene.Update();
            return firstAudioAt != Clock::time_point{} || !app.TurnBusy();
        });
        app.InterruptSpeech();
        engine::Scheduler::Main().RunUntil([&] { return !app.TurnBusy(); });
        std::filesystem::remove(data / "test_input.wav");
        const auto handedOver = voice ? heardAt : start;
        return Split{Ms(voice ? start : handedOver, firstAudioAt), voice ? Ms(start, heardAt) : 0.0,
                     Ms(handedOver, *tts.firstAsked), Ms(*tts.firstAsked, *tts.firstReady)};
    };

    std::vector<Split> typed, spoken;
    for (int i = 0; i < 20; ++i)
        typed.push_back(runTurn(false));
    for (int i = 0; i < 20; ++i)
        spoken.push_back(runTurn(true));
    Print("typed text → first tutor audio", typed);
    Print("3 s recording → first tutor audio (voice to voice)", spoken);
    return 0;
}
