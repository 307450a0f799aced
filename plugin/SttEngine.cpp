/*
 * Builds a PocketSphinx decoder from a model directory's settings and shares it with live capture.
 * The constructor checks the engine and language, gathers the file paths, loads the decoder and
 * offers it to LiveRecogniser; release withdraws it and drops this object's share. transcribe,
 * setContext and release hold the same mutex, so a call either finishes before the release or
 * finds no decoder and throws.
 */
#include "plugin/SttEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "plugin/EngineConfig.h"
#include "plugin/LiveRecogniser.h"

namespace tutor::plugin {

// The size is appended as it stands, so "small" gives sherpa-onnx-whisper-small; only "parakeet"
// has its own name. The name just locates the directory: the constructor requires the engine
// "pocketsphinx" whatever it says.
std::string SttEngine::ModelDir(const std::string& size) {
    if (size == "parakeet") return "sherpa-onnx-nemo-parakeet_tdt_ctc_110m-en-36000-int8";
    return "sherpa-onnx-whisper-" + size;
}

SttEngine::SttEngine(const std::string& modelsDir, const std::string& size, const std::string& language,
                     int /*threads*/)
    : modelsDir(modelsDir), dirName(ModelDir(size)) {
    auto config = EngineConfig::Load(std::filesystem::path(modelsDir) / dirName);
    config.RequireEngine("pocketsphinx");
    std::string modelLanguage = config.Text("language");
    // Checked before the model loads, so a wrong language fails early.
    if (modelLanguage != language)
        throw std::runtime_error("the recogniser in " + config.Dir().string() + " speaks '" + modelLanguage +
                                 "', not '" + language + "'");
    sampleRate = static_cast<int>(config.Number("sample_rate", 16000));
    auto hmm = config.File("hmm").string();
    auto lm = config.File("lm").string();
    auto dict = config.File("dict").string();
    PocketSphinxDecoder::Files files{hmm, lm, dict, sampleRate};
    // Optional files are set only when their key is present, and the weights pass the value
    // already in Files as the fallback.
    if (config.Json().contains("domain_lm")) {
        files.DomainLm = config.File("domain_lm").string();
        files.DomainWeight = config.Number("domain_weight", files.DomainWeight);
    }
    files.ContextWeight = config.Number("context_weight", files.ContextWeight);
    if (config.Json().contains("mllr")) files.Mllr = config.File("mllr").string();
    if (config.Json().contains("narrowband_mllr"))
        files.NarrowbandMllr = config.File("narrowband_mllr").string();

    try {
        decoder = std::make_shared<PocketSphinxDecoder>(files);
    } catch (const std::exception&) {
        throw std::runtime_error("the recogniser in " + config.Dir().string() + " does not load");
    }
    // Offered only once loaded, under the same modelsDir that release uses to withdraw it.
    LiveRecogniser::Offer(modelsDir, decoder);
}

SttEngine::~SttEngine() {
    // After an explicit release this finds no decoder and does nothing.
    release();
}

std::string SttEngine::transcribe(const std::vector<float>& samples, int rate) {
    std::lock_guard lock(mutex);
    if (!decoder) throw std::runtime_error("transcribe: the recogniser was released");
    // Nothing is resampled here: a 16000 Hz model refuses 44100 Hz samples.
    if (rate != sampleRate)
        throw std::runtime_error("transcribe: the recogniser takes " + std::to_string(sampleRate) +
                                 " Hz, not " + std::to_string(rate));
    try {
        return decoder->Decode(samples);
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string("transcribe: ") + error.what());
    }
}

void SttEngine::setContext(const std::string& text) {
    std::lock_guard lock(mutex);
    if (!decoder) throw std::runtime_error("setContext: the recogniser was released");
    try {
        decoder->SetContext(text);
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string("setContext: ") + error.what());
    }
}

void SttEngine::release() {
    std::lock_guard lock(mutex);
    // Withdrawn before the reset, while the pointer still identifies the decoder.
    if (decoder) LiveRecogniser::Withdraw(modelsDir, decoder.get());
    decoder.reset();
}

}  // namespace tutor::plugin
