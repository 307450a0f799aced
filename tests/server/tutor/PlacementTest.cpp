// The level check after the placement conversation.
#include "server/tutor/Placement.h"

#include "server/tutor/GrammarFinding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace velunora::server {
namespace {

// Puts the same tutor question before each answer, so two answers become four turns in the order
// assistant, user, assistant, user. As the question does not vary, differences between the results
// below can come only from the answers.
std::vector<ChatTurn> Transcript(const std::vector<std::string>& answers) {
    std::vector<ChatTurn> out;
    for (const std::string& a : answers) {
        out.push_back({"assistant", "What do you think?"});
        out.push_back({"user", a});
    }
    return out;
}

// In UTF-8 these four bytes open the two-byte characters from U+0600 to U+06FF, the Arabic block
// that Persian letters belong to, and they cannot occur inside another character. One such letter
// is enough for true, so this shows that Persian is present, not that the whole text is Persian.
bool HasPersian(const std::string& s) {
    return s.find_first_of("\xD8\xD9\xDA\xDB") != std::string::npos;
}

// Seven answers are given, so it is their shortness and their mistakes that keep the level at A1,
// not a lack of material. "i goed park" is the slip that must appear among the weak points as a
// past form.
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
    // Searches the whole list, so the test does not depend on where the past form is ranked. The
    // label comes from WeakPointName, which lets its wording change without breaking this test.
    EXPECT_NE(std::find(r.weak_points.begin(), r.weak_points.end(), WeakPointName(GrammarError::PastForm)),
              r.weak_points.end());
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

// Neighbouring string literals join into one, so only the commas separate the seven answers; a
// comma lost at the end of an answer would fuse it with the next.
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
    // Also guards against false alarms: long sentences with several clauses must not be reported
    // as mistakes.
    EXPECT_TRUE(r.weak_points.empty());
    EXPECT_TRUE(HasPersian(r.summary_fa));
}

// Recognised speech has no capitals and no punctuation: each answer reads as one long sentence.
TEST(Placement, SpokenAnswersWithoutPunctuation) {
    // Run-on speech such as "i wake up i go work i eat lunch i sleep" forms one long sentence, and
    // that length must not be taken for skill. Two levels are accepted because the missing
    // punctuation blurs the measure.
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
    // Largely the answers of the advanced learner above, in lower case and without commas, so
    // losing the punctuation must not cost the level. There are five here instead of seven, so the
    // assessment cannot count on a full set.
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

// The tutor's long sentence comes last and far outweighs "yes" and "no". If assistant turns were
// counted, its vocabulary and clauses would lift the result above A1.
TEST(Placement, ReadsOnlyTheLearnersTurns) {
    std::vector<ChatTurn> t = Transcript({"yes", "no"});
    t.push_back({"assistant",
                 "This long, elaborate and sophisticated sentence from the tutor must never raise the "
                 "learner's level, "
                 "whatever vocabulary, conditionals or subordinate clauses it happens to contain."});
    EXPECT_EQ(AssessPlacement(t).cefr_level, "A1");
}

// With no user turn there is nothing to measure. The result must still be complete: the lowest
// level, a summary in Persian for the learner, and no weak points, since no mistake was seen.
TEST(Placement, NothingSaidIsA1WithAnExplanation) {
    const PlacementResult r = AssessPlacement({{"assistant", "Hello!"}});
    EXPECT_EQ(r.cefr_level, "A1");
    EXPECT_TRUE(HasPersian(r.summary_fa));
    EXPECT_TRUE(r.weak_points.empty());
}

// Seven answers written at each level, one per placement question (who you are, a normal day, last
// weekend, plans, a preference, an opinion, a hypothetical).
struct LevelSample {
    // The level the answers are written at, spelled as in cefr_level so that the two compare
    // directly.
    const char* level;
    std::vector<std::string> answers;
};

const LevelSample kLevels[] = {
    {"A1",
     {"My name is Ali. I am from Karaj.", "I wake up. I go work. I eat rice.", "I go park. It good.",
      "I go to Shiraz.", "I like city. Is big.", "Phone is bad for children.", "I go to America. Is nice."}},
    {"A2",
     {"Hi, my name is Sara and I am from Tabriz. I am a student.",
      "I get up at seven and I go to university by bus. In the evening I watch TV.",
      "Last weekend I went to my grandmother house and we eat lunch together.",
      "This summer I want go to the sea with my family.",
      "I like big city because there are many shops and restaurants.",
      "I think phones are not good for children at school because they play games.",
      "I want to live in Canada because it is beautiful and people are kind."}},
    {"B1",
     {"Hello, I'm Reza. I'm 28 years old and I work as an accountant in a small company in Isfahan.",
      "On a normal day I start work at eight, and after work I usually go to the gym or meet my friends for "
      "coffee.",
      "Last weekend I visited my cousins in Shiraz. We walked in the old gardens and had a really nice dinner "
      "together.",
      "This summer I'm going to take an English course, because I need it for my job, and maybe I will travel "
      "to Turkey.",
      "I prefer a small town because life is quieter and cheaper, but there are less jobs than in a big city.",
      "In my opinion children shouldn't use phones at school, because they can't concentrate on the lessons.",
      "If I could live anywhere, I would live in Vancouver, because the nature is beautiful and people are "
      "friendly."}},
    {"B2",
     {"I'm Maryam, a software engineer from Tehran, and I've been working for an international company for "
      "about three years.",
      "My days are fairly busy: I usually have meetings in the morning, then I spend the afternoon writing "
      "code, and I try to go running in the evening to clear my head.",
      "Last weekend was quite relaxing, actually. I finally finished a novel I'd been reading for weeks, and on "
      "Sunday we had a barbecue in my brother's garden.",
      "I'm planning to take a short trip to Georgia with some friends, and I'm also hoping to improve my "
      "English so that I can apply for a job abroad.",
      "Honestly, I'd choose a big city, since there are far more opportunities, even though the traffic and "
      "the pollution can be exhausting.",
      "I think phones should be allowed only for specific activities, because they can be useful for "
      "research, but they're also a huge distraction for most teenagers.",
      "If I could live anywhere, I'd probably pick Lisbon, which seems to have a mild climate, a relaxed "
      "lifestyle and a surprisingly affordable cost of living."}},
    {"C1",
     {"I'm Kaveh, originally from Rasht, although I've spent most of my adult life in Tehran, where I "
      "currently lecture in comparative literature.",
      "A typical day tends to revolve around teaching in the morning and research in the afternoon, though I "
      "invariably end up answering emails well into the evening.",
      "Last weekend I attended a fascinating conference on translation theory, which, despite being rather "
      "exhausting, gave me plenty of food for thought.",
      "Over the summer I intend to finish drafting a monograph that I've been postponing for ages, and, "
      "provided the funding comes through, spend a month in Edinburgh.",
      "While big cities undeniably offer cultural richness and career prospects, I'd gravitate towards a "
      "smaller town, where the pace of life allows for genuine reflection.",
      "Banning phones outright strikes me as counterproductive; it would be far more constructive to teach "
      "pupils how to use them responsibly and critically.",
      "Were I free to choose, I'd settle somewhere along the Portuguese coast, chiefly because of the light, "
      "the unhurried rhythm of daily life and the remarkably welcoming people."}},
};

// Turns a level into its place in the order, so that levels can be compared by distance: A1 is 0,
// B1 is 2 and C1 is 4. A string that is not in the list gives 5, the length of the list.
int LevelIndex(const std::string& level) {
    static const std::vector<std::string> kOrder = {"A1", "A2", "B1", "B2", "C1"};
    return static_cast<int>(std::find(kOrder.begin(), kOrder.end(), level) - kOrder.begin());
}

TEST(Placement, AssessesEachLevelFromAccuracyAndRange) {
    for (const LevelSample& sample : kLevels) {
        const std::string level = AssessPlacement(Transcript(sample.answers)).cefr_level;
        if (std::string(sample.level) == "C1") {
            // The top sample may land one step away: B2 has index 3, which is 1 from C1 and
            // passes, while B1 has index 2 and fails.
            EXPECT_LE(std::abs(LevelIndex(level) - LevelIndex("C1")), 1) << level;
        } else {
            EXPECT_EQ(level, sample.level);
        }
    }
}

// Short answers in good English are not a beginner's, however few words they hold.
TEST(Placement, FluentShortAnswersAreNotA1) {
    // The answers have three to five words each, 30 in all, about as brief as a beginner's. What
    // sets them apart is correct grammar, contractions and words such as "probably" and
    // "distracting", so length by itself must not pull the level down.
    const PlacementResult r = AssessPlacement(
        Transcript({"I'm Nima, from Yazd.", "I work, then I relax.", "I visited some old friends.",
                    "I'll probably travel.", "A small town, it's calmer.", "They're distracting, honestly.",
                    "Somewhere quiet by the sea."}));
    // Compared by index because only the lower limit matters here: A2, index 1, or anything higher
    // will do.
    EXPECT_GE(LevelIndex(r.cefr_level), LevelIndex("A2")) << r.cefr_level;
}

}  // namespace
}  // namespace velunora::server
