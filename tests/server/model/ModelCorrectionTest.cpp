// Which corrections of the model reach the learner.
#include <gtest/gtest.h>

#include "server/model/ModelCorrection.h"

using namespace velunora::server;

namespace {

// The arguments are not escaped, so they must hold no quotes, backslashes or line breaks. Leaving
// out the tip gives a Persian one, which keeps the tip from being the reason a case is dropped.
std::string Answer(const std::string& corrected, const std::string& tip = "فعل را درست کن.") {
    return R"({"corrected": ")" + corrected + R"(", "tip_fa": ")" + tip + R"("})";
}

TEST(ModelCorrection, KeepsCorrectionsOfMistakesAndDropsTheRest) {
    struct Case {
        const char* name;
        std::string message, answer;
        bool kept;
    };
    // Refusals come from two sides: answers that cannot be used (not JSON, a null or empty
    // correction, a missing or non-Persian tip) and usable ones that change too little or too much
    // of the message.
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
        // The case name is printed on failure, since the loop shares one line for the whole table.
        EXPECT_EQ(correction.has_value(), c.kept) << c.name;
    }
    auto kept = ReadModelCorrection("He go to school", Answer("He goes to school."));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->sentence, "He goes to school.");
    EXPECT_EQ(kept->tip, "فعل را درست کن.");
}

TEST(ModelCorrection, ALongerMessageAllowsMoreFixes) {
    // Twelve times the words only doubles the allowance, from 2 to 4, so a long message cannot be
    // rewritten wholesale.
    EXPECT_EQ(MaxCorrectedWords(1), 2u);
    EXPECT_EQ(MaxCorrectedWords(12), 4u);
}

}  // namespace
