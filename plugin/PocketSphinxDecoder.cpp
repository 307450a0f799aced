#include "plugin/PocketSphinxDecoder.h"

#include <pocketsphinx.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tutor::plugin {

// NOTE: loading and freeing a decoder swap the library's one global log file ("-logfn"); two threads
// doing so at once close the same file twice.
static std::mutex& LoadingMutex() {
    static std::mutex mutex;
    return mutex;
}

struct PocketSphinxDecoder::Engine {
    cmd_ln_t* config = nullptr;
    ps_decoder_t* ps = nullptr;
    ~Engine() {
        std::lock_guard lock(LoadingMutex());
        if (ps) ps_free(ps);
        if (config) cmd_ln_free_r(config);
    }
};

namespace {

std::vector<std::int16_t> ToPcm(std::span<const float> samples) {
    std::vector<std::int16_t> pcm(samples.size());
    std::transform(samples.begin(), samples.end(), pcm.begin(), [](float s) {
        float c = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
        return static_cast<std::int16_t>(std::lround(c * 32767.0f));
    });
    return pcm;
}

// Silences and fillers ("<sil>", "[NOISE]", "<s>") are the decoder's, not the speaker's words.
bool IsFiller(std::string_view word) {
    return word.empty() || word.front() == '<' || word.front() == '[' || word.front() == '+';
}

}  // namespace

PocketSphinxDecoder::PocketSphinxDecoder(const Files& files) : engine(std::make_unique<Engine>()) {
    std::unique_lock lock(LoadingMutex());
    const std::string rate = std::to_string(files.SampleRate);
    const bool interpolated = !files.DomainLm.empty();
    // With a domain model the decoder starts without a language model; the interpolated set is its
    // one search.
    engine->config =
        cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", files.Hmm.c_str(), "-dict", files.Dict.c_str(),
                    "-samprate", rate.c_str(), "-logfn", "/dev/null", nullptr);
    if (engine->config && !interpolated) cmd_ln_set_str_r(engine->config, "-lm", files.Lm.c_str());
    if (engine->config) engine->ps = ps_init(engine->config);
    if (!engine->ps) throw std::runtime_error("the model does not load");
    // NOTE: the search is named, never asked for: ps_get_search leaks on every call.
    searchName = "_default";
    if (!interpolated) return;

    logmath_t* logmath = ps_get_logmath(engine->ps);
    ngram_model_t* models[2] = {
        ngram_model_read(engine->config, files.Lm.c_str(), NGRAM_AUTO, logmath),
        ngram_model_read(engine->config, files.DomainLm.c_str(), NGRAM_AUTO, logmath)};
    if (!models[0] || !models[1]) {
        for (auto* model : models)
            if (model) ngram_model_free(model);
        throw std::runtime_error("the language models do not load");
    }
    const char* names[2] = {"generic", "conversation"};
    const float weight = static_cast<float>(std::clamp(files.DomainWeight, 0.01, 0.99));
    float weights[2] = {1.0f - weight, weight};
    // The set owns the two models from here on.
    ngram_model_t* set = ngram_model_set_init(engine->config, models, const_cast<char**>(names), weights, 2);
    if (!set) throw std::runtime_error("the language models do not combine");
    searchName = "conversation";
    const bool used = ps_set_lm(engine->ps, searchName.c_str(), set) == 0 &&
                      ps_set_search(engine->ps, searchName.c_str()) == 0;
    ngram_model_free(set);  // the search keeps its own reference
    if (!used) throw std::runtime_error("the language models do not load");
}

PocketSphinxDecoder::~PocketSphinxDecoder() {
    if (inUtterance) ps_end_utt(engine->ps);
}

void PocketSphinxDecoder::Start() {
    if (inUtterance) ps_end_utt(engine->ps);
    inUtterance = false;
    streamed.reset();
    if (ps_start_utt(engine->ps) < 0) throw std::runtime_error("the decoder did not start");
    inUtterance = true;
}

// NOTE: never in PocketSphinx's whole-utterance mode: its batch features give other words than the same
// samples fed as they are captured, and a streamed utterance must read as if it had been decoded after.
void PocketSphinxDecoder::Process(std::span<const float> samples) {
    if (samples.empty()) return;
    auto pcm = ToPcm(samples);
    if (ps_process_raw(engine->ps, pcm.data(), pcm.size(), FALSE, FALSE) < 0) {
        ps_end_utt(engine->ps);
        inUtterance = false;
        streamed.reset();
        throw std::runtime_error("decoding failed");
    }
}

std::string PocketSphinxDecoder::Finish() {
    ps_end_utt(engine->ps);
    inUtterance = false;
    streamed.reset();
    std::int32_t score = 0;
    const char* hyp = ps_get_hyp(engine->ps, &score);
    return hyp ? std::string(hyp) : std::string();
}

std::string PocketSphinxDecoder::Decode(const std::vector<float>& samples) {
    std::lock_guard lock(mutex);
    if (inUtterance && streamed && *streamed == samples) return Finish();
    Start();
    Process(samples);
    return Finish();
}

void PocketSphinxDecoder::BeginStream() {
    std::lock_guard lock(mutex);
    Start();
    streamed.emplace();
}

void PocketSphinxDecoder::FeedStream(std::span<const float> samples) {
    std::lock_guard lock(mutex);
    if (!inUtterance || !streamed) throw std::runtime_error("no stream is open");
    Process(samples);
    streamed->insert(streamed->end(), samples.begin(), samples.end());
}

std::size_t PocketSphinxDecoder::StreamedSamples() {
    std::lock_guard lock(mutex);
    return streamed ? streamed->size() : 0;
}

PartialResult PocketSphinxDecoder::Partial() {
    std::lock_guard lock(mutex);
    PartialResult result;
    if (!inUtterance || !streamed || streamed->empty()) return result;
    const int frames = ps_get_n_frames(engine->ps);
    int lastEnd = -1;
    bool lastIsWord = false;
    for (ps_seg_t* seg = ps_seg_iter(engine->ps); seg; seg = ps_seg_next(seg)) {
        const char* word = ps_seg_word(seg);
        int start = 0, end = 0;
        ps_seg_frames(seg, &start, &end);
        lastEnd = end;
        lastIsWord = !IsFiller(word);
        if (lastIsWord) {
            std::string text(word);
            // Alternative pronunciations are spelled "word(2)".
            if (auto paren = text.find('('); paren != std::string::npos) text.resize(paren);
            result.Words.push_back(std::move(text));
        }
    }
    // A word whose end is the latest searched frame is still being spoken (or cut off by the feed).
    result.WordInProgress = lastIsWord && lastEnd >= frames - 2;
    ngram_model_t* lm = ps_get_lm(engine->ps, searchName.c_str());
    if (lm && !result.Words.empty()) {
        const auto& w = result.Words;
        const char* before = w.size() >= 2 ? w[w.size() - 2].c_str() : "<s>";
        const std::int32_t end = ngram_probv(lm, "</s>", w.back().c_str(), before, nullptr);
        result.EndLog10Prob = logmath_log_to_log10(ps_get_logmath(engine->ps), end);
    }
    return result;
}

}  // namespace tutor::plugin
