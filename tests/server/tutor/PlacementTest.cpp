// The level check after the placement conversation.
#include "server/tutor/Placement.h"

#include "server/tutor/GrammarFinding.h"

#include <gtest/gtest.h>

namespace velunora::server {
namespace {

std::vector<ChatTurn> Transcript(const std::vector<std::string>& answers) {
    std::vector<ChatTurn> out;
    for (const std::string& a : answers) {
        out.push_back({"assistant", "What do you think?"});
        out.push_back({"user", a});
    }
    return out;
}

bool HasPersian(const std::string& s) {
    return s.find_first_of("\xD8\xD9\xDA\xDB") != std::string::npos;
}

TEST(Placement, BeginnerWithShortAnswersAndMistakes) {
    const PlacementResult r = AssessPlacement(Transcript({
        "my name is ali. i am from tehran",
        "i go work",
        "i goed park",
        "i go shop",
        "city",
        "i dont know",
        "i buy car",
    }));
    EXPECT_EQ(r.cefr_level, "A1");
    EXPECT_TRUE(HasPersian(r.summary_fa));
    ASSERT_FALSE(r.weak_points.empty());
    EXPECT_EQ(r.weak_points[0], WeakPointName(GrammarError::PastForm)) << r.weak_points[0];
}

TEST(Placement, ElementaryLearner) {
    const PlacementResult r = AssessPlacement(Transcript({
        "My name is Sara and I am from Shiraz.",
        "I get up at seven and I go to work by bus.",
        "Last weekend I visited my aunt and we eat lunch together.",
        "Next month I will visit my friend in Tehran.",
        "I like the city because there are many shop.",
        "I think learning English is very important.",
        "If I have money, I buy a big house.",
    }));
    EXPECT_TRUE(r.cefr_level == "A2" || r.cefr_level == "B1") << r.cefr_level;
    EXPECT_FALSE(r.weak_points.empty());
}

TEST(Placement, AdvancedLearner) {
    const PlacementResult r = AssessPlacement(Transcript({
        "My name is Dariush, and I was born in Tabriz, although I have lived in Tehran for most of my adult "
        "life.",
        "On a typical weekday I commute to the office early, answer emails, and spend the afternoon "
        "reviewing "
        "architectural drawings with my colleagues.",
        "Last weekend we drove up to the mountains, hiked for several hours, and had a wonderful picnic "
        "beside a "
        "frozen waterfall.",
        "Next month I'm going to attend a conference in Istanbul, where I will present our latest "
        "sustainable "
        "housing project.",
        "I'd rather live in a smaller town, because the pace of life is calmer and neighbours actually know "
        "each "
        "other.",
        "In my opinion, the most effective way to learn a language is to immerse yourself in it, whether "
        "through "
        "podcasts, novels or conversations with native speakers.",
        "If I could live anywhere, I would probably choose Vancouver, since it combines a vibrant city with "
        "breathtaking nature.",
    }));
    EXPECT_TRUE(r.cefr_level == "B2" || r.cefr_level == "C1") << r.cefr_level;
    EXPECT_TRUE(r.weak_points.empty());
    EXPECT_TRUE(HasPersian(r.summary_fa));
}

// Recognised speech has no capitals and no punctuation: each answer reads as one long sentence.
TEST(Placement, SpokenAnswersWithoutPunctuation) {
    const PlacementResult beginner = AssessPlacement(Transcript({
        "hello my name is ali i am from tehran",
        "i wake up i go work i eat lunch i sleep",
        "i go park with my friend",
        "i go to travel",
        "i like city because is big",
        "i think internet is good",
        "if i am rich i buy big car",
    }));
    EXPECT_TRUE(beginner.cefr_level == "A1" || beginner.cefr_level == "A2") << beginner.cefr_level;
    const PlacementResult advanced = AssessPlacement(Transcript({
        "my name is dariush and i was born in tabriz although i have lived in tehran for most of my adult "
        "life",
        "last weekend we drove up to the mountains hiked for several hours and had a wonderful picnic beside "
        "a "
        "frozen waterfall",
        "next month i am going to attend a conference in istanbul where i will present our latest "
        "sustainable "
        "housing project",
        "in my opinion the most effective way to learn a language is to immerse yourself in it whether "
        "through "
        "podcasts novels or conversations",
        "if i could live anywhere i would probably choose vancouver since it combines a vibrant city with "
        "breathtaking nature",
    }));
    EXPECT_TRUE(advanced.cefr_level == "B2" || advanced.cefr_level == "C1") << advanced.cefr_level;
}

TEST(Placement, ReadsOnlyTheLearnersTurns) {
    std::vector<ChatTurn> t = Transcript({"yes", "no"});
    t.push_back({"assistant",
                 "This long, elaborate and sophisticated sentence from the tutor must never raise the "
                 "learner's level, "
                 "whatever vocabulary, conditionals or subordinate clauses it happens to contain."});
    EXPECT_EQ(AssessPlacement(t).cefr_level, "A1");
}

TEST(Placement, NothingSaidIsA1WithAnExplanation) {
    const PlacementResult r = AssessPlacement({{"assistant", "Hello!"}});
    EXPECT_EQ(r.cefr_level, "A1");
    EXPECT_TRUE(HasPersian(r.summary_fa));
    EXPECT_TRUE(r.weak_points.empty());
}

}  // namespace
}  // namespace velunora::server
