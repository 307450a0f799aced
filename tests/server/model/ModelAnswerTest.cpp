// Which corrections and placement judgements of the model reach the learner.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/model/ModelAssessment.h"
#include "server/model/ModelCorrection.h"

using namespace velunora::server;

namespace {

// Both texts go into the JSON unescaped, so a quote or line break in them would make the answer
// invalid JSON. The default tip is Persian, so a case that passes only a sentence tests the
// sentence alone.
std::string Answer(const std::string& corrected, const std::string& tip = "فعل را درست کن.") {
    return R"({"corrected": ")" + corrected + R"(", "tip_fa": ")" + tip + R"("})";
}

TEST(ModelCorrection, KeepsCorrectionsOfMistakesAndDropsTheRest) {
    struct Case {
        const char* name;
        std::string message, answer;
        bool kept;
    };
    const Case cases[] = {
        {"one verb fixed", "He go to school every day", Answer("He goes to school every day."), true},
        {"two words of a short message", "I am agree with you", Answer("I agree with you."), true},
        {"inside a code fence", "She have two cat", "```json\n" + Answer("She has two cats.") + "\n```",
         true},
        {"only case and punctuation differ", "i like tea", Answer("I like tea."), false},
        {"a rewrite", "Yesterday I goed to park", Answer("I spent yesterday afternoon in a lovely park."),
         false},
        {"no correction", "I like tea", R"({"corrected": null})", false},
        {"a tip that is not Persian", "He go home", Answer("He goes home.", "Use goes."), false},
        {"no tip", "He go home", R"({"corrected": "He goes home."})", false},
        {"not JSON", "He go home", "He goes home.", false},
        {"an empty correction", "He go home", Answer(""), false},
    };
    for (const auto& c : cases) {
        auto correction = ReadModelCorrection(c.message, c.answer);
        EXPECT_EQ(correction.has_value(), c.kept) << c.name;
    }
    // The table checks only whether a correction is kept; here its two fields are compared with
    // the answer.
    auto kept = ReadModelCorrection("He go to school", Answer("He goes to school."));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->sentence, "He goes to school.");
    EXPECT_EQ(kept->tip, "فعل را درست کن.");
}

TEST(ModelCorrection, ALongerMessageAllowsMoreFixes) {
    // The allowance grows with the message's word count: one word allows 2 corrected words, twelve
    // allow 4. The lower figure leaves room to fix even a one-word message.
    EXPECT_EQ(MaxCorrectedWords(1), 2u);
    EXPECT_EQ(MaxCorrectedWords(12), 4u);
}

}  // namespace

TEST(ModelAssessment, KeepsOnlyAWholeValidJudgement) {
    const std::string summary =
        "انگلیسی شما برای گفت‌وگوهای روزمره خوب است.";
    const std::string weak = "زمان گذشته";
    // Built with nlohmann::json, so quotes and line breaks in the arguments are escaped, unlike in
    // Answer above.
    auto answer = [&](const std::string& level, const std::string& s, const std::string& w) {
        return nlohmann::json{{"cefr_level", level}, {"summary_fa", s}, {"weak_point_fa", w}}.dump();
    };
    // The code fence around the JSON has to be removed before parsing, as with corrections.
    auto kept = ReadModelAssessment("```json\n" + answer("B1", summary, weak) + "\n```");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->cefr_level, "B1");
    EXPECT_EQ(kept->summary_fa, summary);
    // The answer holds one weak point as a plain string; the result is a list with that one
    // element.
    EXPECT_EQ(kept->weak_points, std::vector<std::string>{weak});

    // One bad field is enough to drop the whole judgement, even when the others are good. The long
    // weak point does contain Persian: 60 letters x and four copies of a 10-character phrase make
    // 100 characters, or 136 bytes in UTF-8.
    const std::pair<const char*, std::string> dropped[] = {
        {"an unknown level", answer("C2", summary, weak)},
        {"a level in lower case", answer("b1", summary, weak)},
        {"a summary that is not Persian", answer("A2", "Good English.", weak)},
        {"no weak point", nlohmann::json{{"cefr_level", "A2"}, {"summary_fa", summary}}.dump()},
        {"a weak point that is an essay",
         answer("A2", summary, std::string(60, 'x') + weak + weak + weak + weak)},
        {"not JSON", "B1, well done"},
    };
    for (const auto& [name, text] : dropped)
        EXPECT_FALSE(ReadModelAssessment(text)) << name;
}
