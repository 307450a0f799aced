// velunora-tool speech synth|recognise|install-packs: the app's own recogniser, synthesiser and pack
// installer over the desktop plugin, for listening to voices and checking recognition by hand.
//
//   speech synth --models DIR --voice KEY [--speaker N] [--speed X] TEXT OUT.wav
//   speech recognise --models DIR IN.wav
//   speech install-packs --server URL [--models DIR]
//
// Without --models the data dir's models/ is used. Settings that the synthesiser's speed check would
// write go to a scratch store, never to the data dir's.
#include <cstdio>
#include <cstdlib>
#include <map>

#include "app/ApiPackSource.h"
#include "backend/ApiClient.h"
#include "engine/core/Scheduler.h"
#include "engine/io/DataDir.h"
#include "engine/io/SettingsStore.h"
#include "plugin/WavFile.h"
#include "speech/ModelManager.h"
#include "speech/SherpaStt.h"
#include "speech/SherpaTts.h"
#include "tools/velunora-tool/Command.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The --name value options and the remaining words.
struct Parsed {
    // Keyed by the option as typed, dashes included ("--voice"), which is how Option looks it up.
    // A repeated option keeps its last value.
    std::map<std::string, std::string> options;
    Args words;
};

// Splits the arguments against the options one subcommand knows: "--voice piper Hello out.wav"
// gives options {"--voice": "piper"} and words {"Hello", "out.wav"}. Words keep their order, since
// callers use them by position.
Parsed Parse(const Args& args, std::initializer_list<const char*> known) {
    Parsed parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!args[i].starts_with("--")) {
            parsed.words.push_back(args[i]);
            continue;
        }
        if (std::find_if(known.begin(), known.end(), [&](const char* k) { return args[i] == k; }) ==
            known.end())
            throw tool::UsageError("unknown option " + args[i]);
        if (i + 1 >= args.size()) throw tool::UsageError(args[i] + " needs a value");
        // The next argument is taken as the value whatever it looks like, so a negative number or
        // text that begins with dashes can be given here.
        parsed.options[args[i]] = args[i + 1];
        ++i;
    }
    return parsed;
}

// A data folder of its own for one run: models/ points at the chosen models folder, so the app's
// classes see the layout they expect without touching the real data dir.
class ScratchData {
  public:
    explicit ScratchData(const std::optional<std::string>& models) {
        std::string pattern = (fs::temp_directory_path() / "velunora-speech-XXXXXX").string();
        // mkdtemp replaces the X's in place with a unique suffix and creates the folder, so it
        // needs a writable string, and the final path is read from pattern only afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
        path = pattern;
        // The link's target must be absolute: a relative one would be resolved from the scratch
        // folder, not from the directory the user ran the command in.
        fs::create_directory_symlink(
            fs::absolute(models ? fs::path(*models) : engine::DataDir::Path() / "models"), path / "models");
    }
    ~ScratchData() {
        std::error_code ignored;
        // remove_all deletes the models link itself without following it, so the real models
        // folder stays. The error_code overload reports a failed removal there instead of throwing
        // out of the destructor.
        fs::remove_all(path, ignored);
    }
    // Not copyable, since each copy's destructor would remove the same folder.
    ScratchData(const ScratchData&) = delete;
    ScratchData& operator=(const ScratchData&) = delete;
    fs::path path;
};

std::optional<std::string> Option(const Parsed& p, const char* name) {
    auto it = p.options.find(name);
    return it == p.options.end() ? std::nullopt : std::optional<std::string>(it->second);
}

double Number(const std::string& text, const char* what) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // Text with no leading number leaves end at the start, and trailing characters leave it before
    // the terminator: "1.5x" stops at the x. Both are refused.
    if (end == text.c_str() || *end != '\0')
        throw tool::UsageError(std::string(what) + " is not a number: " + text);
    return value;
}

// Checks the words and the voice key before creating anything on disk, then speaks TEXT with that
// voice and writes the samples as a WAV file.
int Synth(const Args& args) {
    auto p = Parse(args, {"--models", "--voice", "--speaker", "--speed"});
    if (p.words.size() != 2) throw tool::UsageError("expected TEXT and OUT.wav");
    auto voiceKey = Option(p, "--voice");
    if (!voiceKey) throw tool::UsageError("--voice KEY is required");
    if (!tutor::SherpaTts::Voices().contains(*voiceKey))
        throw tool::UsageError("unknown voice '" + *voiceKey + "' (kitten, piper, piper-male, kokoro)");

    // Declared before the settings store and the synthesiser, so it is destroyed last and its
    // folder is removed only after the objects using it are gone.
    ScratchData data(Option(p, "--models"));
    engine::SettingsStore settings(data.path / "settings.db");
    tutor::SherpaTts tts(data.path, settings);
    tts.EnglishVoice = *voiceKey;
    tts.AutoVoice = false;
    tutor::VoiceProfile voice;
    voice.Male = *voiceKey == "piper-male";
    // Without --speaker or --speed the defaults of VoiceProfile stay in force.
    if (auto s = Option(p, "--speaker")) voice.Speaker = static_cast<int>(Number(*s, "--speaker"));
    if (auto s = Option(p, "--speed")) voice.Speed = static_cast<float>(Number(*s, "--speed"));

    auto clip = engine::RunSync(tts.SynthesizeAsync(p.words[0], voice, {}));
    tutor::plugin::WavFile::Write(p.words[1], clip->Data(), clip->Frequency());
    std::printf("wrote %s: %.2f s at %d Hz\n", p.words[1].c_str(), clip->Length(), clip->Frequency());
    return 0;
}

// The recording is the test recording of a scratch data folder, so no microphone is asked for.
class NoPrompt : public tutor::IPermissions {
  public:
    bool IsGranted(std::string_view) override { return false; }
    void Request(std::string_view) override {}
};

// Feeds the recording to the recogniser by placing it in a scratch data folder as test_input.wav,
// so listening goes through the same ListenAsync call as live speech.
int Recognise(const Args& args) {
    auto p = Parse(args, {"--models"});
    if (p.words.size() != 1) throw tool::UsageError("expected IN.wav");
    // Checked first because a symlink can be created to a target that does not exist, and the
    // mistake would then show up only later, inside the recogniser.
    if (!fs::is_regular_file(p.words[0])) throw std::runtime_error("no such file: " + p.words[0]);
    ScratchData data(Option(p, "--models"));
    fs::create_symlink(fs::absolute(p.words[0]), data.path / "test_input.wav");
    NoPrompt permissions;
    tutor::SherpaStt stt(data.path, permissions);
    auto text = engine::RunSync(stt.ListenAsync({}));
    // No result prints as an empty line and still exits 0. The recogniser's extra information goes
    // to stderr, so stdout holds the text alone.
    std::printf("%s\n", text.value_or("").c_str());
    if (!stt.LastInfo.empty()) std::fprintf(stderr, "%s\n", stt.LastInfo.c_str());
    return 0;
}

// Installs the manifest's packs one after another and returns how many were new; packs already
// present are not counted. An exception from one install ends the loop, so later packs are not
// tried.
engine::Task<int> InstallAll(tutor::ModelManager& manager) {
    auto packs = co_await manager.FetchManifest();
    int installed = 0;
    for (const auto& pack : packs) {
        if (manager.IsInstalled(pack)) {
            std::printf("%s: already installed\n", pack.id.c_str());
            continue;
        }
        // Starts at a value no tenth can equal, so the first report is printed even at 0%.
        int shownTenth = -1;
        tutor::ModelManager::Progress progress = [&](std::int64_t got, std::int64_t total) {
            // Reduces the byte counts to tenths so that a line appears only when the tenth
            // changes: 3,500,000 of 10,000,000 bytes gives 3, shown as 30%. Multiplying before
            // dividing matters, as got / total alone would be 0 until the end. A total of zero or
            // less counts as finished and avoids the division.
            int tenth = total > 0 ? static_cast<int>(got * 10 / total) : 10;
            if (tenth == shownTenth) return;
            shownTenth = tenth;
            std::printf("%s: %d%% of %lld bytes\n", pack.id.c_str(), tenth * 10,
                        static_cast<long long>(total));
            // Makes progress visible at once even when stdout is a pipe and therefore
            // block-buffered.
            std::fflush(stdout);
        };
        engine::CancellationToken none;
        co_await manager.Install(pack, progress, none);
        std::printf("%s: installed\n", pack.id.c_str());
        ++installed;
    }
    co_return installed;
}

int InstallPacks(const Args& args) {
    auto p = Parse(args, {"--server", "--models"});
    if (!p.words.empty()) throw tool::UsageError("unexpected argument " + p.words[0]);
    auto server = Option(p, "--server");
    if (!server) throw tool::UsageError("--server URL is required");
    // Used directly, without a scratch folder, because here the packs are meant to stay in the
    // chosen models folder.
    fs::path root =
        Option(p, "--models") ? fs::path(*Option(p, "--models")) : engine::DataDir::Path() / "models";
    // The client, pack source and manager are each built on the one before, so this order of
    // declaration also destroys them in reverse, users first.
    tutor::ApiClient api(
        *server, engine::SecureStore(engine::DataDir::Path(), engine::SecureStore::Backend::FileOnly));
    tutor::ApiPackSource source(api);
    tutor::ModelManager manager(source, root);
    int installed = engine::RunSync(InstallAll(manager));
    std::printf("%d pack%s installed into %s\n", installed, installed == 1 ? "" : "s", root.c_str());
    return 0;
}

int Run(const Args& args) {
    if (args.empty()) throw tool::UsageError("expected synth, recognise or install-packs");
    // Drops the subcommand word, which must exist for begin() + 1 to be valid; the check above
    // ensures it.
    const Args rest(args.begin() + 1, args.end());
    if (args[0] == "synth") return Synth(rest);
    if (args[0] == "recognise") return Recognise(rest);
    if (args[0] == "install-packs") return InstallPacks(rest);
    throw tool::UsageError("unknown speech command '" + args[0] + "'");
}

const tool::Registration registration{
    "speech",
    "synth --models DIR --voice KEY [--speaker N] [--speed X] TEXT OUT.wav | recognise --models DIR IN.wav | "
    "install-packs --server URL [--models DIR]",
    "speak TEXT into a WAV file, recognise a WAV file, or install the server's speech packs", Run};

}  // namespace
