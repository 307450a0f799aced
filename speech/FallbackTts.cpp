/*
 * Awaits the primary inside the try block, so its failures surface here, and keeps only the
 * message for the path to the fallback.
 */
#include "speech/FallbackTts.h"

#include "engine/core/Log.h"

namespace tutor {

engine::Task<std::shared_ptr<engine::AudioClip>> FallbackTts::SynthesizeAsync(
    std::string text, std::optional<VoiceProfile> voice, engine::CancellationToken ct) {
    std::string failure;
    try {
        co_return co_await primary.SynthesizeAsync(text, voice, ct);
    } catch (const engine::OperationCanceled&) {
        throw;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    // A catch handler may not contain co_await, so the fallback is awaited out here.
    engine::Log::Warning("TTS fallback: " + failure);
    co_return co_await fallback.SynthesizeAsync(std::move(text), std::move(voice), ct);
}

}  // namespace tutor
