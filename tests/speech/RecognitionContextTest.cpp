// The recogniser's lean towards the turn's context (the tutor's question and the topic): which words it
// takes from the context, a word heard only with it, and answers that say something else heard as
// said.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <random>
#include <sstream>

#include "plugin/SttEngine.h"
#include "plugin/TtsEngine.h"
#include "tests/support/TempDir.h"
#include "tools/make-speech-packs/SpeechPacks.h"

namespace tutor::plugin {
namespace {

using velunora::testing::TempDir;

// The words of a text or a transcript, lower case, without punctuation.
std::vector<std::string> WordsOf(std::string text) {
    for (char& c : text)
        c = std::isalpha(static_cast<unsigned char>(c)) || c == '\''
                ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                : ' ';
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

bool Has(const std::vector<std::string>& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

class RecognitionContextTest : public ::testing::Test {
  protected:
    bool LayOut() {
        auto sources = velunora::tools::PackSources::Debian();
        sources.VadModel = dir.Write("silero_vad_v5.onnx", "energy");
        for (const char* pack : {"stt-parakeet", "tts-piper"})
            velunora::tools::SpeechPacks::LayOut(velunora::tools::SpeechPacks::Find(sources, pack),
                                                 dir / "models");
        return true;
    }
    std::vector<float> Say(const std::string& text) { return tts.generate(text, 0, 1.0f); }
    // The same speech under white noise at the given signal-to-noise ratio, where the words' sound
    // decides less and a bias could decide more.
    static std::vector<float> WithNoise(std::vector<float> speech, double snrDb) {
        std::mt19937 random(7);
        std::normal_distribution<float> noise(0, 1);
        double power = 0;
        for (float s : speech)
            power += double(s) * s;
        const auto level =
            static_cast<float>(std::sqrt(power / double(speech.size()) / std::pow(10.0, snrDb / 10)));
        for (float& s : speech)
            s += level * noise(random);
        return speech;
    }
    std::string Hear(const std::vector<float>& samples, const std::string& context) {
        stt.setContext(context);
        return stt.transcribe(samples, 16000);
    }

    TempDir dir;
    bool laidOut = LayOut();
    std::filesystem::path recogniser = dir / "models" / SttEngine::ModelDir("parakeet");
    TtsEngine tts{(dir / "models").string(), "piper", "vits-piper-en_US-amy-medium-int8", 1};
    SttEngine stt{(dir / "models").string(), "parakeet", "en", 1};
};

TEST_F(RecognitionContextTest, ContextWordsAreTheKnownContentWords) {
    PocketSphinxDecoder decoder({.Hmm = (recogniser / "en-us").string(),
                                 .Lm = (recogniser / "en-us.lm.bin").string(),
                                 .Dict = (recogniser / "cmudict-en-us.dict").string()});
    EXPECT_EQ(decoder.ContextWords(
                  "What would you like to DRINK, tea or coffee? Tea's fine, Zorvabel. Tea!\njob interview"),
              (std::vector<std::string>{"like", "drink", "tea", "coffee", "fine", "job", "interview"}));
    EXPECT_TRUE(decoder.ContextWords("").empty());
}

TEST_F(RecognitionContextTest, AWordOfTheQuestionIsHeardOnlyWithIt) {
    const auto said = Say("I would like saffron rice with kebab.");
    const std::string question = "Would you like kebab with saffron rice or pistachio cake?";
    const std::string without = Hear(said, ""), with = Hear(said, question);
    EXPECT_FALSE(Has(WordsOf(without), "saffron")) << without;
    EXPECT_TRUE(Has(WordsOf(with), "saffron")) << with;
    const std::string again = Hear(said, "");
    EXPECT_FALSE(Has(WordsOf(again), "saffron")) << "an empty context takes the bias away again: " << again;
}

// The learner answers with other words than the question's: none of the question's words that were not
// said may appear only because of the bias.
TEST_F(RecognitionContextTest, AnswersThatSaySomethingElseAreHeardAsSaid) {
    struct Case {
        const char* question;
        const char* answer;
    };
    const Case cases[] = {
        {"What would you like to drink, tea or coffee?\ncafe", "I would like a glass of water please."},
        {"Did you go to the park yesterday?", "No, I went to the bank."},
        {"Is that your cat?", "It is my car."},
        {"Would you like some rice with your fish?", "I would like ice cream."},
        {"Did you buy a new coat?", "I bought a new boat."},
        {"Are you a doctor or a nurse?\njob interview", "I am a teacher in a small school."},
        {"How many brothers and sisters do you have?", "I have one brother and no sisters."},
    };
    for (const auto& c : cases) {
        const auto recording = WithNoise(Say(c.answer), 20);
        const auto plain = WordsOf(Hear(recording, "")), biased = WordsOf(Hear(recording, c.question));
        const auto question = WordsOf(c.question), answer = WordsOf(c.answer);
        for (const auto& word : biased)
            EXPECT_FALSE(Has(question, word) && !Has(answer, word) && !Has(plain, word))
                << c.question << " / " << c.answer << ": the bias put in \"" << word << "\" ("
                << Hear(recording, c.question) << ")";
    }
}

}  // namespace
}  // namespace tutor::plugin
