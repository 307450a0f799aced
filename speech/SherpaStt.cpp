/*
 * Turns one spoken utterance into cleaned text. ListenAsync checks on the main thread that the
 * models and the microphone permission are there, then Hear does the blocking capture and decoding
 * on a worker. The listener and the recogniser are created on first need and kept for later
 * utterances. The listener is atomic because the main thread reads the level and ends utterances
 * while the worker listens; the recogniser and its key have no lock, which is why calls must not
 * overlap.
 */
#include "speech/SherpaStt.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/Errors.h"
#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Time.h"
#include "engine/core/Worker.h"
#include "engine/io/DataDir.h"
#include "engine/io/Files.h"
#include "engine/io/Regex.h"
#include "engine/io/StringUtil.h"

namespace tutor {
namespace {

constexpr int SampleRate = 16000;
constexpr const char* VadModel = "silero_vad_v5.onnx";

}  // namespace

// modelRoot is built from the member dataDir, as the parameter has been moved from by then; this
// relies on dataDir being declared before modelRoot.
SherpaStt::SherpaStt(std::filesystem::path dataDirPath, IPermissions& permissions, Plugin& plugin)
    : dataDir(std::move(dataDirPath)),
      modelRoot(dataDir / "models"),
      permissions(permissions),
      plugin(plugin) {
    // An unreadable or blank override file leaves forced empty, so Size falls back to looking for
    // installed models.
    try {
        auto override = dataDir / "stt_size.txt";
        if (engine::Files::Exists(override)) {
            const std::string size(engine::Trim(engine::Files::ReadText(override)));
            if (!size.empty()) forced = size;
        }
    } catch (const std::exception&) {
        forced.reset();
    }
}

std::string SherpaStt::ModelDir(const std::string& size) {
    if (size == "parakeet") return "sherpa-onnx-nemo-parakeet_tdt_ctc_110m-en-36000-int8";
    return "sherpa-onnx-whisper-" + size;
}

// A forced size wins even when its model folder is missing; IsAvailable then answers false
// although another size may be installed.
std::string SherpaStt::Size() const {
    if (forced) return *forced;
    for (const char* size : {"parakeet", "small", "tiny"})
        if (engine::Files::IsDirectory(modelRoot / ModelDir(size))) return size;
    return "parakeet";
}

bool SherpaStt::IsAvailable() const {
    return engine::Files::IsDirectory(modelRoot / ModelDir(Size())) &&
           engine::Files::Exists(modelRoot / VadModel);
}

float SherpaStt::Level() const {
    // load copies the shared pointer, so the listener stays alive through the call below.
    auto current = listener.load();
    if (!current) return 0;
    try {
        return current->getLevel();
    } catch (...) {
        return 0;
    }
}

void SherpaStt::StopListening() {
    auto current = listener.load();
    if (!current) return;
    try {
        current->finish();
    } catch (...) {
        // The utterance then ends by itself; nothing to tell the learner.
    }
}

engine::Task<void> SherpaStt::EnsurePermissionAsync(engine::CancellationToken ct) {
    if (permissions.IsGranted(RecordAudio)) co_return;
    permissions.Request(RecordAudio);
    // Polls up to 200 times, 0.1 s apart, so about 20 s. IsGranted cannot tell a refusal from a
    // prompt still open, so a refusal is also reported only after the full wait.
    for (int wait = 0; wait < 200 && !permissions.IsGranted(RecordAudio); ++wait) {
        ct.ThrowIfCancellationRequested();
        co_await engine::Delay(0.1, ct);
    }
    if (!permissions.IsGranted(RecordAudio)) throw engine::AccessDenied("microphone permission denied");
}

engine::Task<std::optional<std::string>> SherpaStt::ListenAsync(engine::CancellationToken ct) {
    // The empty context still reaches setContext as an empty hint, which replaces the one from an
    // earlier utterance.
    return ListenAsync(SpeechContext{}, std::move(ct));
}

std::string SherpaStt::ContextText(const SpeechContext& context) {
    std::string topic = context.Topic;
    std::replace(topic.begin(), topic.end(), '_', ' ');
    // With at least one part empty, plain joining gives the other part without a stray line break.
    // With both, the question "Why this job?" and the topic "job_interview" give "Why this job?",
    // a line break and "job interview".
    if (context.Question.empty() || topic.empty()) return context.Question + topic;
    return context.Question + "\n" + topic;
}

engine::Task<std::optional<std::string>> SherpaStt::ListenAsync(SpeechContext context,
                                                                engine::CancellationToken ct) {
    if (!IsAvailable()) throw engine::FileNotFound("speech models are not installed on this device");
    const auto recording = dataDir / engine::DataDir::TestRecordingName;
    const bool useRecording = engine::Files::Exists(recording);
    if (!useRecording) co_await EnsurePermissionAsync(ct);

    // Language and size are copied here so that the worker uses the values of this moment. The job
    // also holds a bare this, so the object must outlive the task.
    const std::string language = Language;
    const std::string size = Size();
    const std::optional<std::string> testRecording =
        useRecording ? std::optional<std::string>(recording.string()) : std::nullopt;
    // NOTE: the job and its task are named locals: g++ 12 destroys non-trivial temporaries of a
    // co_await expression twice.
    auto job = [this, size, language, testRecording, hint = ContextText(context), ct] {
        return Hear(size, language, testRecording, hint, ct);
    };
    auto hearing = engine::RunOnWorker(std::move(job), ct);
    co_return co_await hearing;
}

std::string SherpaStt::Hear(const std::string& size, const std::string& language,
                            const std::optional<std::string>& testRecording, const std::string& hint,
                            const engine::CancellationToken& ct) {
    plugin.AttachThread();
    // Detaches the thread on each way out of Hear, exceptions and the early return included.
    struct Detach {
        Plugin& plugin;
        ~Detach() { plugin.DetachThread(); }
    } detach{plugin};

    auto current = listener.load();
    if (!current) {
        current = plugin.NewListener(modelRoot.string(), 1);
        listener.store(current);
    }
    const std::string key = size + ":" + language;
    // The recogniser hears the utterance while it is captured, so it takes the context before listen.
    if (key == sttKey) UseContext(hint);
    // The callback owns a copy of the listener. Cancelling makes listen return promptly, and
    // samples captured by then still go on to be decoded.
    engine::CancellationRegistration registration = ct.Register([current] { current->cancel(); });
    const std::vector<float> samples = current->listen(6, testRecording);
    // Silence returns before a recogniser is loaded, so it does not cost the loading time.
    if (samples.empty()) return "";

    // True on the first utterance and after a change of size or language, for example from
    // "parakeet:en" to "tiny:en". The old recogniser is released before the new one loads, and
    // sttKey is cleared first, so if loading throws the next call tries again instead of using a
    // null stt.
    if (key != sttKey) {
        if (stt) stt->release();
        stt.reset();
        sttKey.reset();
        stt = plugin.NewSttEngine(modelRoot.string(), size, language, Threads);
        sttKey = key;
        // The new recogniser did not exist before listen, so it gets the hint now, ahead of
        // transcribe.
        UseContext(hint);
    }
    const double started = engine::Time::Realtime();
    const std::string raw = stt->transcribe(samples, SampleRate);
    // The cast cuts off fractions; the tiny addend keeps a product such as 179.9999999 from
    // showing as 179 instead of 180.
    const auto ms = static_cast<long long>((engine::Time::Realtime() - started) * 1000.0 + 1e-6);

    char info[160];
    // 48000 samples at 16000 per second print as "3.0s speech". snprintf cuts the line to fit the
    // buffer.
    std::snprintf(info, sizeof info, "%.1fs speech, decoded in %lld ms (%s/%s)",
                  static_cast<double>(samples.size()) / SampleRate, ms, size.c_str(), language.c_str());
    LastInfo = info;
    engine::Log::Info("STT " + LastInfo + " -> " + raw);
    return Clean(raw);
}

void SherpaStt::UseContext(const std::string& hint) {
    try {
        stt->setContext(hint);
    } catch (const std::exception& error) {
        // The bias only helps; without it the learner is still heard.
        engine::Log::Warning(std::string("STT context: ") + error.what());
    }
}

std::string SherpaStt::Clean(std::optional<std::string_view> text) {
    if (!text || text->empty()) return "";
    static const engine::Regex annotations(R"(\[[^\]]*\]|\([^)]*\)|\*[^*]*\*|♪[^♪]*♪)");
    static const engine::Regex whiteSpace(R"(\s+)");
    static const engine::Regex letter(R"(\p{L})");
    // Annotations become a space rather than nothing, so the words beside them do not join:
    // "yes[noise]no" turns into "yes no". Runs of white space are folded afterwards, as this step
    // can create new ones.
    std::string cleaned = whiteSpace.Replace(annotations.Replace(*text, " "), " ");
    cleaned = std::string(engine::Trim(cleaned));
    // Counts letters of any script, so "OK" passes while "A." or "12" counts as nothing heard.
    if (letter.Matches(cleaned).size() < 2) return "";
    return cleaned;
}

}  // namespace tutor
