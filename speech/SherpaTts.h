// SherpaTts: the app's on-device synthesiser. It speaks a sentence with a voice of the plugin's
// TtsEngine from a model directory under models/: the learner's English voice (falling back to Piper
// when it is not installed, or the male Piper for a male character), the Persian voice for text with
// Persian letters. One synthesis runs at a time. It also measures how fast this machine synthesises and,
// once, switches a voice that is too slow to Piper and remembers that in the settings. Main thread.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/core/Semaphore.h"
#include "engine/io/SettingsStore.h"
#include "speech/ITtsEngine.h"
#include "speech/Plugin.h"
#include "speech/VoiceSpec.h"

namespace tutor {

class SherpaTts : public ITtsEngine {
  public:
    // The known English voices by voice key: "kitten", "piper", "piper-male", "kokoro".
    static const std::map<std::string, VoiceSpec>& Voices();
    // The voice of every sentence with Persian letters.
    static const VoiceSpec Persian;
    // Slowest acceptable synthesis: seconds of computing per second of audio.
    static constexpr float MaxRealtimeFactor = 0.75f;

    // Takes the English voice from settings "tts_voice" (a voice stored before decision version 2 is
    // forgotten once: "tts_check_ver"). dataDir is the persistent data folder; models/ is under it. The
    // settings store must outlive this object.
    SherpaTts(const std::filesystem::path& dataDir, engine::SettingsStore& settings,
              Plugin& plugin = Plugin::Default());

    std::string EnglishVoice;  // voice key of the English voice
    bool AutoVoice = true;     // the automatic speed check is still pending
    std::string AutoNote;      // English summary of the speed check's decision, for the log
    int Threads = 4;           // passed to the plugin voice

    // True when key is a known voice and its directory exists under models/.
    bool IsAvailable(const std::string& key) const;
    // EnglishVoice when installed, else "piper" when installed, else EnglishVoice anyway.
    std::string ResolvedEnglishVoice() const;
    // True when the text holds a character in U+0600..U+06FF.
    static bool IsPersian(std::string_view text);

    // Fails with the plugin's error for a missing voice directory, a plugin failure or an empty result;
    // with OperationCanceled when ct is cancelled while waiting, before the worker starts, or while it
    // generates (the samples are dropped).
    engine::Task<std::shared_ptr<engine::AudioClip>> SynthesizeAsync(std::string text,
                                                                     std::optional<VoiceProfile> voice,
                                                                     engine::CancellationToken ct) override;

    const std::filesystem::path& ModelRoot() const { return modelRoot; }

  private:
    struct Generated {
        std::vector<float> Samples;
        int Rate = 0;
        long long Milliseconds = 0;
    };
    // On a worker thread, with the gate held.
    Generated Generate(const VoiceSpec& spec, const std::string& text, float speed);
    void SpeedCheck(const std::string& voiceKey, const VoiceSpec& spec, double audioSeconds, long long genMs);

    std::filesystem::path modelRoot;
    engine::SettingsStore& settings;
    Plugin& plugin;
    std::map<std::string, std::shared_ptr<PluginTtsEngine>> engines;  // by Kind + ":" + Dir, under the gate
    engine::Semaphore gate{1};
    int speedCalls = 0;
    int slowStreak = 0;
};

}  // namespace tutor
