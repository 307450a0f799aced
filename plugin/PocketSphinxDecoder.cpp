#include "plugin/PocketSphinxDecoder.h"

#include <pocketsphinx.h>
#include <ps_mllr.h>

#include <sphinxbase/ckd_alloc.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "plugin/ChannelBand.h"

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
    ngram_model_t* generic = nullptr;
    ngram_model_t* domain = nullptr;  // none without a domain model
    // The language model without a context bias; the end of a sentence is judged on it, so that a
    // question's words never make a phrase sound finished.
    ngram_model_t* base = nullptr;
    ps_mllr_t* wideband = nullptr;  // the transforms, each held once more while the decoder uses it
    ps_mllr_t* narrowband = nullptr;
    ~Engine() {
        std::lock_guard lock(LoadingMutex());
        for (auto* model : {base, domain, generic})
            if (model) ngram_model_free(model);
        for (auto* transform : {wideband, narrowband})
            if (transform) ps_mllr_free(transform);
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

// Words every sentence has: the generic model knows them well, and a bias towards the question's
// "you" or "what" would only pull answers towards the question's wording.
bool IsFunctionWord(std::string_view word) {
    static const std::set<std::string_view> words = {
        "a",    "about", "after", "all",   "am",     "an",    "and",   "any",   "are",    "as",  "at",
        "be",   "been",  "but",   "by",    "can",    "could", "did",   "do",    "does",   "for", "from",
        "had",  "has",   "have",  "he",    "her",    "here",  "him",   "his",   "how",    "i",   "i'm",
        "if",   "in",    "is",    "it",    "it's",   "its",   "me",    "my",    "no",     "not", "of",
        "on",   "or",    "our",   "she",   "so",     "some",  "than",  "that",  "that's", "the", "their",
        "them", "then",  "there", "these", "they",   "this",  "those", "to",    "too",    "us",  "very",
        "was",  "we",    "were",  "what",  "what's", "when",  "where", "which", "who",    "why", "will",
        "with", "would", "yes",   "you",   "you're", "your"};
    return words.contains(word);
}

// The words of a text, lower case, split at everything but letters and apostrophes inside a word.
std::vector<std::string> WordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    auto flush = [&] {
        while (!word.empty() && word.back() == '\'')
            word.pop_back();
        if (!word.empty()) words.push_back(std::move(word));
        word.clear();
    };
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u))
            word.push_back(static_cast<char>(std::tolower(u)));
        else if (c == '\'' && !word.empty())
            word.push_back(c);
        else
            flush();
    }
    flush();
    return words;
}

// A unigram model giving each word, and the end of the sentence, the same share, read through a file
// because the library reads models only from files.
ngram_model_t* ReadUnigramModel(cmd_ln_t* config, logmath_t* logmath, const std::vector<std::string>& words) {
    std::string path = (std::filesystem::temp_directory_path() / "velunora-context-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    if (fd < 0) return nullptr;
    ::close(fd);
    const double logp = -std::log10(static_cast<double>(words.size() + 1));
    {
        std::ofstream out(path);
        out << "\\data\\\nngram 1=" << words.size() + 2 << "\n\n\\1-grams:\n-99 <s>\n" << logp << " </s>\n";
        for (const auto& word : words)
            out << logp << ' ' << word << '\n';
        out << "\n\\end\\\n";
    }
    ngram_model_t* model = ngram_model_read(config, path.c_str(), NGRAM_ARPA, logmath);
    std::remove(path.c_str());
    return model;
}

}  // namespace

PocketSphinxDecoder::PocketSphinxDecoder(const Files& files)
    : domainWeight(files.DomainLm.empty() ? 0 : std::clamp(files.DomainWeight, 0.01, 0.99)),
      contextWeight(std::clamp(files.ContextWeight, 0.0, 0.5)),
      sampleRate(files.SampleRate),
      engine(std::make_unique<Engine>()) {
    std::unique_lock lock(LoadingMutex());
    const std::string rate = std::to_string(files.SampleRate);
    // The decoder starts without a language model: the one it searches is combined here, and again
    // whenever the turn's context changes.
    engine->config =
        cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", files.Hmm.c_str(), "-dict", files.Dict.c_str(),
                    "-samprate", rate.c_str(), "-logfn", "/dev/null", nullptr);
    if (engine->config) engine->ps = ps_init(engine->config);
    if (!engine->ps) throw std::runtime_error("the model does not load");
    if (!files.Mllr.empty() && !(engine->wideband = ps_mllr_read(files.Mllr.c_str())))
        throw std::runtime_error("the acoustic model's transform does not load");
    if (!files.NarrowbandMllr.empty() && !(engine->narrowband = ps_mllr_read(files.NarrowbandMllr.c_str())))
        throw std::runtime_error("the acoustic model's narrowband transform does not load");
    if (engine->wideband) ps_update_mllr(engine->ps, ps_mllr_retain(engine->wideband));
    logmath_t* logmath = ps_get_logmath(engine->ps);
    engine->generic = ngram_model_read(engine->config, files.Lm.c_str(), NGRAM_AUTO, logmath);
    if (!files.DomainLm.empty())
        engine->domain = ngram_model_read(engine->config, files.DomainLm.c_str(), NGRAM_AUTO, logmath);
    if (!engine->generic || (!files.DomainLm.empty() && !engine->domain))
        throw std::runtime_error("the language models do not load");
    // NOTE: the search is named, never asked for: ps_get_search leaks on every call.
    searchName = "conversation";
    UseLanguageModel({});
}

// Combines the generic model, the domain model and the context's words with their shares and makes
// the result the decoder's search.
void PocketSphinxDecoder::UseLanguageModel(const std::vector<std::string>& words) {
    std::vector<ngram_model_t*> models{ngram_model_retain(engine->generic)};
    std::vector<const char*> names{"generic"};
    std::vector<float> weights{1.0f};
    if (engine->domain) {
        models.push_back(ngram_model_retain(engine->domain));
        names.push_back("conversation");
        weights = {static_cast<float>(1 - domainWeight), static_cast<float>(domainWeight)};
    }
    if (!words.empty() && contextWeight > 0) {
        ngram_model_t* context = ReadUnigramModel(engine->config, ps_get_logmath(engine->ps), words);
        if (!context) {
            for (auto* model : models)
                ngram_model_free(model);
            throw std::runtime_error("the context's model does not load");
        }
        for (auto& weight : weights)
            weight *= static_cast<float>(1 - contextWeight);
        models.push_back(context);
        names.push_back("context");
        weights.push_back(static_cast<float>(contextWeight));
    }
    ngram_model_t* lm = models.front();
    if (models.size() > 1) {
        // The set owns the models from here on.
        lm = ngram_model_set_init(engine->config, models.data(), const_cast<char**>(names.data()),
                                  weights.data(), static_cast<std::int32_t>(models.size()));
        if (!lm) throw std::runtime_error("the language models do not combine");
    }
    const bool used = ps_set_lm(engine->ps, searchName.c_str(), lm) == 0 &&
                      ps_set_search(engine->ps, searchName.c_str()) == 0;
    if (words.empty() && used) {
        if (engine->base) ngram_model_free(engine->base);
        engine->base = ngram_model_retain(lm);
    }
    ngram_model_free(lm);  // the search keeps its own reference
    if (!used) throw std::runtime_error("the language models do not load");
    contextWords = words;
}

// Switches between the transforms when the channel changed; without a narrowband transform the
// wideband one serves every channel.
void PocketSphinxDecoder::UseTransform() {
    const bool narrow = narrowChannel && engine->narrowband;
    if (narrow == narrowInUse) return;
    std::lock_guard loading(LoadingMutex());
    ps_update_mllr(engine->ps, ps_mllr_retain(narrow ? engine->narrowband : engine->wideband));
    narrowInUse = narrow;
}

std::vector<std::string> PocketSphinxDecoder::ContextWords(const std::string& text) {
    std::lock_guard lock(mutex);
    std::vector<std::string> words;
    for (auto& word : WordsOf(text)) {
        if (word.size() < 2 || IsFunctionWord(word) ||
            std::find(words.begin(), words.end(), word) != words.end())
            continue;
        char* known = ps_lookup_word(engine->ps, word.c_str());
        if (!known) continue;
        ckd_free(known);
        words.push_back(std::move(word));
    }
    return words;
}

void PocketSphinxDecoder::SetContext(const std::string& text) {
    auto words = ContextWords(text);
    std::lock_guard lock(mutex);
    // Taken up when the next utterance starts: rebuilding the search takes a quarter of a second, which
    // must not hold up the microphone's opening (the capture keeps what arrives meanwhile).
    if (words == contextWords)
        nextWords.reset();
    else
        nextWords = std::move(words);
}

PocketSphinxDecoder::~PocketSphinxDecoder() {
    if (inUtterance) ps_end_utt(engine->ps);
}

void PocketSphinxDecoder::Start() {
    if (inUtterance) ps_end_utt(engine->ps);
    inUtterance = false;
    streamed.reset();
    if (nextWords) {
        auto words = std::move(*nextWords);
        nextWords.reset();
        std::lock_guard loading(LoadingMutex());
        try {
            UseLanguageModel(words);
        } catch (const std::exception&) {
            // The bias only helps: the search in use stays, and the utterance is heard without it.
        }
    }
    UseTransform();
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
    const bool wasStreamed = inUtterance && streamed && *streamed == samples;
    narrowChannel = ChannelBand::IsNarrowband(samples, sampleRate);
    if (wasStreamed) return Finish();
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
    ngram_model_t* lm = engine->base;
    if (lm && !result.Words.empty()) {
        const auto& w = result.Words;
        const char* before = w.size() >= 2 ? w[w.size() - 2].c_str() : "<s>";
        const std::int32_t end = ngram_probv(lm, "</s>", w.back().c_str(), before, nullptr);
        result.EndLog10Prob = logmath_log_to_log10(ps_get_logmath(engine->ps), end);
    }
    return result;
}

}  // namespace tutor::plugin
