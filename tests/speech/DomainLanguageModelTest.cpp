// The conversation's own language model: the text it is built from, a well-formed ARPA model, the
// pronunciations of words the generic dictionary lacks, and the recogniser hearing a learner's error
// only with it.
#include "tools/make-speech-packs/DomainLanguageModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "plugin/SttEngine.h"
#include "plugin/TtsEngine.h"
#include "tests/support/TempDir.h"
#include "tools/make-speech-packs/SpeechPacks.h"

namespace velunora::tools {
namespace {

using testing::TempDir;
using Sentence = DomainLanguageModel::Sentence;

// Checks the path from source text to recognition: sentences are extracted from files, turned into
// an ARPA model and completed with missing pronunciations, and the finished packs are then tried
// on synthesised speech. The early tests use tiny inputs whose results can be counted by hand. The
// last one lays out real packs and runs two recognisers on the same audio, so it depends on the
// engine data installed on the machine.
TEST(DomainLanguageModel, TextComesFromEnglishStringsAndCorpusLines) {
    TempDir dir;
    // The id, the emotion and the Persian strings must leave no sentence, although the first two
    // are written in English letters. The {name} placeholder becomes the word vela, and one string
    // with two sentences gives two entries.
    dir.Write("script.json", R"({"id": "cafe", "title_fa": "کافه", "emotion": "Happy",
        "say": ["Hi, I'm {name}. What would you like?", "سلام"], "keywords": ["tea"]})");
    // Comment and blank lines give nothing. Case and punctuation go, but the apostrophe in don't
    // stays, and the learner's wrong grammar is kept as it is.
    dir.Write("corpus.txt", "# a comment\nYesterday I goed to the market.\n\nHe don't like it!\n");
    EXPECT_EQ(DomainLanguageModel::SentencesOf(dir / "script.json"),
              (std::vector<Sentence>{{"tea"}, {"hi", "i'm", "vela"}, {"what", "would", "you", "like"}}));
    EXPECT_EQ(DomainLanguageModel::SentencesOf(dir / "corpus.txt"),
              (std::vector<Sentence>{{"yesterday", "i", "goed", "to", "the", "market"},
                                     {"he", "don't", "like", "it"}}));
    EXPECT_THROW(DomainLanguageModel::SentencesOf(dir / "missing.txt"), std::runtime_error);
}

TEST(DomainLanguageModel, ArpaIsAProperBackOffModel) {
    // The seven unigrams are five words plus the sentence start and end marks. Shared pairs such
    // as "<s> i" count once, which leaves eight bigrams and eight trigrams.
    const std::vector<Sentence> text = {{"i", "goed", "home"}, {"i", "went", "home"}, {"i", "goed", "out"}};
    const std::string arpa = DomainLanguageModel::Arpa(text);
    EXPECT_EQ(arpa, DomainLanguageModel::Arpa(text)) << "the same text gives the same model";
    EXPECT_NE(arpa.find("ngram 1=7\nngram 2=8\nngram 3=8\n"), std::string::npos) << arpa;
    // Unigram probabilities sum to one; every seen trigram of a history leaves room to back off.
    std::istringstream lines(arpa);
    std::string section;
    double unigrams = 0;
    std::map<std::string, double> trigramMass;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] == '\\') section = line;
        std::istringstream fields(line);
        double logp;
        std::vector<std::string> words;
        // Headers, count lines and blank lines do not start with a number, so only n-gram entries
        // get past here. A back-off weight at the end of an entry lands in words too, but only the
        // first two words are used.
        if (!(fields >> logp)) continue;
        for (std::string w; fields >> w;)
            words.push_back(w);
        // The start mark is only ever a history and is never predicted, so it has no share in the
        // sum.
        if (section == "\\1-grams:" && words[0] != "<s>") unigrams += std::pow(10.0, logp);
        if (section == "\\3-grams:") trigramMass[words[0] + " " + words[1]] += std::pow(10.0, logp);
    }
    EXPECT_NEAR(unigrams, 1.0, 1e-3);
    for (const auto& [history, mass] : trigramMass)
        EXPECT_LT(mass, 1.0) << history;
    // The history "i goed" occurs twice, once before home and once before out. Each successor gets
    // (1 - 0.5) / 2 = 0.25, so together they hold 0.5 and the other half is left for backing off.
    EXPECT_NEAR(trigramMass["i goed"], (0.5 + 0.5) / 2, 1e-3)
        << "two seen successors, each discounted by half";
}

TEST(DomainLanguageModel, WordsTheDictionaryLacksGetAPronunciation) {
    TempDir dir;
    dir.Write("base.dict", "i AY\nwent W EH N T\n");
    // Both i and went are in the base dictionary, so only goed may appear in the result.
    const auto lines =
        DomainLanguageModel::MissingPronunciations({{"i", "goed"}, {"i", "went"}}, dir / "base.dict");
    EXPECT_EQ(lines, "goed G OW D\n");
}

TEST(DomainLanguageModel, RecogniserHearsTheLearnersErrorOnlyWithIt) {
    TempDir dir;
    auto sources = PackSources::Debian();
    sources.VadModel = dir.Write("silero_vad_v5.onnx", "energy");
    SpeechPacks::LayOut(SpeechPacks::Find(sources, "stt-parakeet"), dir / "models");
    SpeechPacks::LayOut(SpeechPacks::Find(sources, "tts-piper"), dir / "models");
    const std::string recogniser = tutor::plugin::SttEngine::ModelDir("parakeet");
    // The second model tree uses the same folder name under another root, so both recognisers are
    // created with equal arguments and differ only in the files they find.
    std::filesystem::create_directories(dir / "generic" / recogniser);
    for (const char* name : {"en-us", "en-us.lm.bin", "cmudict-en-us.dict"})
        std::filesystem::create_symlink(sources.PocketSphinxModel / name,
                                        dir / "generic" / recogniser / name);
    dir.Write("generic/" + recogniser + "/engine.json",
              R"({"engine": "pocketsphinx", "language": "en", "hmm": "en-us", "lm": "en-us.lm.bin",
                  "dict": "cmudict-en-us.dict"})");

    tutor::plugin::TtsEngine tts((dir / "models").string(), "piper", "vits-piper-en_US-amy-medium-int8", 1);
    const auto said = tts.generate("Yesterday I goed to the park with my brother.", 0, 1.0f);
    tutor::plugin::SttEngine withDomain((dir / "models").string(), "parakeet", "en", 1);
    tutor::plugin::SttEngine genericOnly((dir / "generic").string(), "parakeet", "en", 1);
    const std::string heard = withDomain.transcribe(said, 16000);
    // Spaces at both ends let the search match a whole word even when it is the first or last one
    // heard.
    EXPECT_NE((" " + heard + " ").find(" goed "), std::string::npos) << heard;
    const std::string generic = genericOnly.transcribe(said, 16000);
    EXPECT_EQ((" " + generic + " ").find(" goed "), std::string::npos) << generic;
}

}  // namespace
}  // namespace velunora::tools
