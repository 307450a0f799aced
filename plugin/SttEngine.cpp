#include "plugin/SttEngine.h"

#include <pocketsphinx.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "plugin/EngineConfig.h"

namespace tutor::plugin {

struct SttEngine::Decoder {
    cmd_ln_t* config = nullptr;
    ps_decoder_t* ps = nullptr;
    ~Decoder() {
        if (ps) ps_free(ps);
        if (config) cmd_ln_free_r(config);
    }
};

std::string SttEngine::ModelDir(const std::string& size) {
    if (size == "parakeet") return "sherpa-onnx-nemo-parakeet_tdt_ctc_110m-en-36000-int8";
    return "sherpa-onnx-whisper-" + size;
}

SttEngine::SttEngine(const std::string& modelsDir, const std::string& size, const std::string& language,
                     int /*threads*/)
    : dirName(ModelDir(size)) {
    auto config = EngineConfig::Load(std::filesystem::path(modelsDir) / dirName);
    config.RequireEngine("pocketsphinx");
    std::string modelLanguage = config.Text("language");
    if (modelLanguage != language)
        throw std::runtime_error("the recogniser in " + config.Dir().string() + " speaks '" + modelLanguage +
                                 "', not '" + language + "'");
    sampleRate = static_cast<int>(config.Number("sample_rate", 16000));
    auto hmm = config.File("hmm").string();
    auto lm = config.File("lm").string();
    auto dict = config.File("dict").string();

    decoder = std::make_unique<Decoder>();
    const std::string rate = std::to_string(sampleRate);
    decoder->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict",
                                  dict.c_str(), "-samprate", rate.c_str(), "-logfn", "/dev/null", nullptr);
    if (decoder->config) decoder->ps = ps_init(decoder->config);
    if (!decoder->ps)
        throw std::runtime_error("the recogniser in " + config.Dir().string() + " does not load");
}

SttEngine::~SttEngine() = default;

std::string SttEngine::transcribe(const std::vector<float>& samples, int rate) {
    std::lock_guard lock(mutex);
    if (!decoder) throw std::runtime_error("transcribe: the recogniser was released");
    if (rate != sampleRate)
        throw std::runtime_error("transcribe: the recogniser takes " + std::to_string(sampleRate) +
                                 " Hz, not " + std::to_string(rate));
    std::vector<std::int16_t> pcm(samples.size());
    std::transform(samples.begin(), samples.end(), pcm.begin(), [](float s) {
        float c = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
        return static_cast<std::int16_t>(std::lround(c * 32767.0f));
    });
    if (ps_start_utt(decoder->ps) < 0) throw std::runtime_error("transcribe: the decoder did not start");
    if (!pcm.empty() && ps_process_raw(decoder->ps, pcm.data(), pcm.size(), FALSE, TRUE) < 0) {
        ps_end_utt(decoder->ps);
        throw std::runtime_error("transcribe: decoding failed");
    }
    ps_end_utt(decoder->ps);
    std::int32_t score = 0;
    const char* hyp = ps_get_hyp(decoder->ps, &score);
    return hyp ? std::string(hyp) : std::string();
}

void SttEngine::release() {
    std::lock_guard lock(mutex);
    decoder.reset();
}

}  // namespace tutor::plugin
