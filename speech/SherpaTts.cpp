/*
 * Speaks one sentence at a time request by request: it picks a voice from the text, the learner's
 * profile and the installed models, waits for the gate, generates samples on a worker and wraps
 * them in a clip. Engines are kept per model, so a voice is created once and then reused. Until a
 * voice is stored in the settings, finished clips are also timed, and the result settles the
 * English voice for this and later starts.
 */
#include "speech/SherpaTts.h"

#include <cstdio>
#include <stdexcept>

#include "engine/core/Errors.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Worker.h"
#include "engine/io/Files.h"
#include "engine/io/Utf16.h"

namespace tutor {
namespace {

constexpr const char* VoiceKey = "tts_voice";
constexpr const char* CheckVersionKey = "tts_check_ver";
// The constructor compares the stored number with 1, so a new version that should repeat the check
// needs that comparison changed too.
constexpr int CheckVersion = 2;

template <typename... Args>
std::string Format(const char* pattern, Args... args) {
    // Longer results are cut to 255 characters. The arguments go to snprintf unchecked, so strings
    // must be passed as c_str().
    char text[256];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

// Returns the gate when the synthesis ends, however it ends.
class GateHeld {
  public:
    // Takes over a place in the gate that the caller has already obtained; it does not wait for
    // one itself.
    explicit GateHeld(engine::Semaphore& gate) : gate(gate) {}
    ~GateHeld() { gate.Release(); }
    // A copy would release the gate a second time.
    GateHeld(const GateHeld&) = delete;
    GateHeld& operator=(const GateHeld&) = delete;

  private:
    engine::Semaphore& gate;
};

}  // namespace

const std::map<std::string, VoiceSpec>& SherpaTts::Voices() {
    // The map key names a voice, while the first field names the engine kind: "piper" and
    // "piper-male" share a kind and differ in their model folder.
    static const std::map<std::string, VoiceSpec> voices = {
        {"kitten", {"kitten", "kitten-nano-en-v0_8-int8", 0, 1.0f}},
        {"piper", {"piper", "vits-piper-en_US-amy-medium-int8", 0, 1.0f}},
        {"piper-male", {"piper", "vits-piper-en_US-joe-medium-int8", 0, 1.0f}},
        {"kokoro", {"kokoro", "kokoro-multi-lang-v1_1", 0, 1.0f}},
    };
    return voices;
}

const VoiceSpec SherpaTts::Persian = {"piper", "vits-piper-fa-haaniye_low", 0, 1.0f};

SherpaTts::SherpaTts(const std::filesystem::path& dataDir, engine::SettingsStore& settings, Plugin& plugin)
    : modelRoot(dataDir / "models"), settings(settings), plugin(plugin) {
    // A missing version reads as 0, so a fresh or old store loses its saved voice here. This must
    // precede the reads below; they then give "kitten" with AutoVoice on, which opens the speed
    // check.
    if (settings.GetInt(CheckVersionKey, 0) <= 1) {
        settings.Delete(VoiceKey);
        settings.SetInt(CheckVersionKey, CheckVersion);
        settings.Save();
    }
    EnglishVoice = settings.GetText(VoiceKey, "kitten");
    AutoVoice = !settings.Has(VoiceKey);
}

bool SherpaTts::IsAvailable(const std::string& key) const {
    auto it = Voices().find(key);
    return it != Voices().end() && engine::Files::IsDirectory(modelRoot / it->second.Dir);
}

// The last return hands back the chosen voice even though its folder is missing; nothing checks
// the folder again before the engine is created.
std::string SherpaTts::ResolvedEnglishVoice() const {
    if (IsAvailable(EnglishVoice)) return EnglishVoice;
    if (IsAvailable("piper")) return "piper";
    return EnglishVoice;
}

bool SherpaTts::IsPersian(std::string_view text) {
    // One character of the Arabic block is enough, so a mixed sentence goes to the Persian voice
    // as a whole.
    for (char16_t unit : engine::Utf16::FromUtf8(text))
        if (unit >= 0x0600 && unit <= 0x06FF) return true;
    return false;
}

engine::Task<std::shared_ptr<engine::AudioClip>> SherpaTts::SynthesizeAsync(std::string text,
                                                                            std::optional<VoiceProfile> voice,
                                                                            engine::CancellationToken ct) {
    std::string voiceKey = ResolvedEnglishVoice();
    // Only piper has a separate male model; kitten changes its voice through the speaker number
    // below.
    if (voiceKey == "piper" && voice && voice->Male && IsAvailable("piper-male")) voiceKey = "piper-male";

    VoiceSpec spec;
    if (IsPersian(text)) {
        spec = Persian;
    } else {
        auto known = Voices().find(voiceKey);
        if (known == Voices().end()) throw std::runtime_error("TTS: unknown voice '" + voiceKey + "'");
        spec = known->second;
    }
    const float speed = voice ? voice->Speed : 1.0f;
    // A negative speaker keeps the voice's own default.
    if (spec.Kind == "kitten" && voice && voice->Speaker >= 0) spec.Speaker = voice->Speaker;
    engine::Log::Info("TTS voice " + voiceKey +
                      (spec.Kind == "kitten" ? " speaker " + std::to_string(spec.Speaker) : std::string()));

    // Generate changes the engine map without a lock, so it must run with the gate held. GateHeld
    // is made only after the wait succeeds; a wait that throws therefore releases nothing.
    co_await gate.WaitAsync(ct);
    GateHeld held(gate);
    const float passedSpeed = speed * spec.Speed;
    // NOTE: named locals, as g++ 12 destroys non-trivial temporaries of a co_await expression twice.
    auto job = [this, spec, text, passedSpeed] { return Generate(spec, text, passedSpeed); };
    auto generating = engine::RunOnWorker(std::move(job), ct);
    Generated made = co_await generating;
    // A cancellation during generation discards the finished samples before they are measured or
    // made into a clip.
    ct.ThrowIfCancellationRequested();

    // 48000 samples at 24000 Hz are 2.0 s. A rate of 0 gives 0.0 instead of a division by zero,
    // and SpeedCheck ignores so short a clip.
    const double audioSeconds = made.Rate > 0 ? static_cast<double>(made.Samples.size()) / made.Rate : 0.0;
    SpeedCheck(voiceKey, spec, audioSeconds, made.Milliseconds);

    // The clip's length is passed as an int, so a larger count would not survive the cast.
    if (made.Samples.size() > static_cast<std::size_t>(INT32_MAX))
        throw std::runtime_error("TTS: clip too long");
    auto clip = engine::AudioClip::Create("tts", static_cast<int>(made.Samples.size()), 1, made.Rate, false);
    clip->SetData(made.Samples, 0);
    co_return clip;
}

SherpaTts::Generated SherpaTts::Generate(const VoiceSpec& spec, const std::string& text, float speed) {
    plugin.AttachThread();
    struct Detach {
        Plugin& plugin;
        ~Detach() { plugin.DetachThread(); }
    } detach{plugin};

    const std::string key = spec.Kind + ":" + spec.Dir;
    // A reference into the map: if creating the engine throws, the slot stays empty and the next
    // call tries again.
    auto& voice = engines[key];
    if (!voice) voice = plugin.NewTtsEngine(modelRoot.string(), spec.Kind, spec.Dir, Threads);
    Generated made;
    // The clock starts once the engine object exists, so its construction is not counted.
    const double started = engine::Time::Realtime();
    made.Samples = voice->generate(text, spec.Speaker, speed);
    made.Rate = voice->getSampleRate();
    made.Milliseconds = static_cast<long long>((engine::Time::Realtime() - started) * 1000.0 + 1e-6);
    return made;
}

void SherpaTts::SpeedCheck(const std::string& voiceKey, const VoiceSpec& spec, double audioSeconds,
                           long long genMs) {
    // Skips clips spoken by a stand-by voice or the male variant, as they say nothing about
    // EnglishVoice. The folder comparison below rules out Persian clips, whose voiceKey is still
    // the English one.
    if (!AutoVoice || voiceKey != EnglishVoice) return;
    auto known = Voices().find(voiceKey);
    if (audioSeconds < 1.0 || known == Voices().end() || spec.Dir != known->second.Dir) return;
    if (++speedCalls == 1) return;  // the first measurement includes loading the voice

    // Generation time over playing time, so below 1 is faster than speech: 1500 ms for a 2.0 s
    // clip gives 0.75.
    const double rtf = (static_cast<double>(genMs) / 1000.0) / audioSeconds;
    engine::Log::Info(Format("TTS speed: x%.2f real time (%s)", rtf, spec.Dir.c_str()));
    if (rtf > MaxRealtimeFactor && EnglishVoice != "piper") {
        // One slow clip is not enough: the first returns with the check still open, and a fast
        // clip after it settles on the present voice.
        if (++slowStreak < 2) return;
        EnglishVoice = "piper";
        AutoNote =
            Format("This phone is slow for '%s' (x%.1f real time), switched to piper", spec.Dir.c_str(), rtf);
    } else {
        AutoNote = Format("'%s' runs at x%.2f real time", EnglishVoice.c_str(), rtf);
    }
    // Ends the check. The saved key makes the constructor start with AutoVoice off next time, so
    // the choice is not measured again.
    AutoVoice = false;
    settings.SetText(VoiceKey, EnglishVoice);
    settings.Save();
    engine::Log::Info("TTS speed check: " + AutoNote);
}

}  // namespace tutor
