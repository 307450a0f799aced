// SherpaStt: the app's on-device recogniser. It hears one utterance through the plugin's Listener,
// transcribes it with the plugin's SttEngine from a recogniser model under models/, and returns the
// cleaned English text. It also says whether recognition is possible at all, gives the live input
// level, and lets the learner end an utterance early. Main thread, except where noted.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "speech/IPermissions.h"
#include "speech/ISttEngine.h"
#include "speech/Plugin.h"

namespace tutor {

class SherpaStt : public ISttEngine {
  public:
    // The permission the microphone needs, by the platform's name.
    static constexpr std::string_view RecordAudio = "android.permission.RECORD_AUDIO";

    // dataDir is the app's persistent data folder: models/ under it, and the optional "stt_size.txt"
    // (a recogniser size fixed by hand, read once here) and "test_input.wav" (a recording listened to in
    // place of the microphone). Touches nothing else.
    SherpaStt(std::filesystem::path dataDir, IPermissions& permissions, Plugin& plugin = Plugin::Default());

    std::string Language = "en";  // passed to the recogniser; never changed
    int Threads = 4;              // passed to the recogniser
    // "3.0s speech, decoded in 180 ms (parakeet/en)" for the last transcription; empty before one.
    std::string LastInfo;

    // The size fixed by "stt_size.txt", else the first installed of "parakeet", "small", "tiny", else
    // "parakeet".
    std::string Size() const;
    // True when the model directory of Size() and "silero_vad_v5.onnx" are in models/.
    bool IsAvailable() const;
    // The listener's input level 0..1; 0 before the first utterance or when the plugin fails. Also
    // while a capture runs.
    float Level() const;
    // Ends the current utterance now; ListenAsync then completes with what was heard. Never fails.
    void StopListening();

    // Fails with FileNotFound "speech models are not installed on this device" when !IsAvailable(), with
    // AccessDenied "microphone permission denied" when the microphone is refused (not asked when the
    // test recording exists). Cancelling during the capture stops it; what was heard by then is still
    // transcribed. Calls must not overlap.
    engine::Task<std::optional<std::string>> ListenAsync(engine::CancellationToken ct) override;
    // The same, with the recogniser leaning towards the words of the context's question and topic. A
    // recogniser failing to take the context is logged and heard without it.
    engine::Task<std::optional<std::string>> ListenAsync(SpeechContext context,
                                                         engine::CancellationToken ct) override;
    // The text handed to the recogniser's setContext: the question, then the topic's words.
    static std::string ContextText(const SpeechContext& context);

    // A transcript without the recogniser's annotations ([...], (...), *...*, ♪...♪), with single spaces
    // and trimmed; empty when fewer than two letters remain.
    static std::string Clean(std::optional<std::string_view> text);
    // The model directory name of a recogniser size.
    static std::string ModelDir(const std::string& size);

    const std::filesystem::path& ModelRoot() const { return modelRoot; }

  private:
    engine::Task<void> EnsurePermissionAsync(engine::CancellationToken ct);
    // Capture and transcription on a worker thread.
    std::string Hear(const std::string& size, const std::string& language,
                     const std::optional<std::string>& testRecording, const std::string& hint,
                     const engine::CancellationToken& ct);
    void UseContext(const std::string& hint);

    std::filesystem::path dataDir;
    std::filesystem::path modelRoot;
    std::optional<std::string> forced;
    IPermissions& permissions;
    Plugin& plugin;
    // Created on a worker, read by Level() and StopListening() on the main thread.
    std::atomic<std::shared_ptr<PluginListener>> listener;
    std::shared_ptr<PluginSttEngine> stt;
    std::optional<std::string> sttKey;
};

}  // namespace tutor
