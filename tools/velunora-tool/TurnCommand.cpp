// velunora-tool turn --server URL --phone NUMBER (--text TEXT | --wav FILE) [--models DIR]: signs in with the
// development code and runs one tutor turn through the real orchestrator, speech engines and a headless
// primitive-face avatar. Prints what the conversation screen is told, one line per call, and last
// "first_audio_ms=N" (from handing over the text, or from the end of the recording's capture, to the first
// tutor clip starting).
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/TutorApp.h"
#include "avatars/SimpleFaceAvatar.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Scheduler.h"
#include "engine/host/TestHost.h"
#include "engine/io/DataDir.h"
#include "engine/io/SettingsStore.h"
#include "engine/scene/Scene.h"
#include "speech/BabbleTts.h"
#include "speech/FallbackTts.h"
#include "tools/velunora-tool/Command.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A desktop tool has no permission dialog: the microphone is the user's own.
struct DesktopPermissions : tutor::IPermissions {
    bool IsGranted(std::string_view) override { return true; }
    void Request(std::string_view) override {}
};

struct Options {
    std::string server, phone, text, wav, models;
};

Options Parse(const std::vector<std::string>& args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw tool::UsageError(args[i] + " needs a value");
            return args[++i];
        };
        if (args[i] == "--server")
            o.server = value();
        else if (args[i] == "--phone")
            o.phone = value();
        else if (args[i] == "--text")
            o.text = value();
        else if (args[i] == "--wav")
            o.wav = value();
        else if (args[i] == "--models")
            o.models = value();
        else
            throw tool::UsageError("unknown argument " + args[i]);
    }
    if (o.server.empty() || o.phone.empty()) throw tool::UsageError("--server and --phone are required");
    if (o.text.empty() == o.wav.empty()) throw tool::UsageError("give exactly one of --text and --wav");
    return o;
}

// The engines read models/ and test_input.wav under a data folder: a private one for this run that
// points at the chosen models and recording.
fs::path PrepareDataDir(const Options& o) {
    fs::path dir = fs::temp_directory_path() / ("velunora-turn-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path models = o.models.empty() ? engine::DataDir::Path() / "models" : fs::absolute(o.models);
    if (!fs::exists(dir / "models")) fs::create_directory_symlink(models, dir / "models");
    if (!o.wav.empty()) fs::copy_file(o.wav, dir / "test_input.wav", fs::copy_options::overwrite_existing);
    return dir;
}

engine::Task<void> SignIn(tutor::ApiClient& api, std::string phone) {
    tutor::OtpResponse otp = co_await api.RequestOtp(phone);
    if (otp.dev_code.empty())
        throw std::runtime_error("the server sent no development code (run it with --dev)");
    co_await api.VerifyOtp(phone, otp.dev_code);
}

int Run(const std::vector<std::string>& args) {
    const Options o = Parse(args);
    const fs::path dataDir = PrepareDataDir(o);
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        }
    } cleanup{dataDir};

    engine::SecureStore store(dataDir, engine::SecureStore::Backend::FileOnly);
    tutor::ApiClient api(o.server, store);
    auto signIn = SignIn(api, o.phone);
    engine::RunSync(signIn);

    engine::SettingsStore settings(dataDir / "settings.db");
    DesktopPermissions permissions;
    tutor::SherpaTts sherpa(dataDir, settings);
    tutor::BabbleTts babble;
    tutor::FallbackTts tts(sherpa, babble);
    tutor::SherpaStt stt(dataDir, permissions);

    engine::AudioMixer::Main().UseHeadless();
    engine::Scene scene;
    auto* avatar = scene.CreateNode("Avatar").AddComponent<tutor::SimpleFaceAvatar>();

    // The conversation screen needs a UI: a windowless host gives it one.
    engine::TestHost host;
    tutor::TutorApp app(host);
    app.BuildCanvas();
    app.Orchestrator().SetAvatar(avatar);
    app.UseEngines(api, &stt, &tts, &sherpa);
    auto wallet = api.GetWallet();
    app.SetBalance(engine::RunSync(wallet).balance);

    Clock::time_point handedOver{}, firstAudio{};
    app.Conversation().OnTold = [&](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        // Recognition ends when the heard text is shown; that is where voice-to-voice time starts.
        if (line.starts_with("SetUserText") && handedOver == Clock::time_point{}) handedOver = Clock::now();
        if (line.starts_with("AddVelaSentence") && firstAudio == Clock::time_point{})
            firstAudio = Clock::now();
    };
    app.StartChat("", false);
    if (o.text.empty()) {
        app.StartVoiceTurn();
    } else {
        handedOver = Clock::now();
        app.SendTyped(o.text);
    }
    engine::Scheduler::Main().RunUntil([&] {
        scene.Update();
        return !app.TurnBusy();
    });
    if (firstAudio == Clock::time_point{}) {
        std::printf("first_audio_ms=none\n");
        return 1;
    }
    std::printf("first_audio_ms=%lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(firstAudio - handedOver).count()));
    return 0;
}

const tool::Registration registration{
    "turn", "--server URL --phone NUMBER (--text TEXT | --wav FILE) [--models DIR]",
    "sign in with the development code and run one tutor turn through the real engines; prints what the "
    "conversation screen is told",
    Run};

}  // namespace
