// The corrector class by class: for each kind of mistake, lines that must come back fixed with a tip
// of that kind, and correct look-alikes that must come back untouched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/tutor/Corrector.h"

namespace velunora::server {
namespace {

// Feeds one learner line to the corrector and pins down the whole text that must come back. The
// comparison is an exact string match, so punctuation, capitals and the words around the mistake
// count as much as the repaired words.
struct Case {
    std::string learner, corrected;
};

// One row is run as one test: its fixes go through both Correct and Check, its untouched lines
// through Correct alone. The kind matters for the fixes and plays no part for the untouched lines.
struct ErrorClass {
    // Becomes the last part of the test's name, so gtest needs it to be unique within the table
    // and made of letters, digits or underscores. A space or a hyphen is rejected when the tests
    // are registered.
    const char* name;
    // At least one finding for each fix must have this kind; findings of other kinds may stand
    // beside it.
    GrammarError kind;
    std::vector<Case> fixes;
    // A correction of any kind fails these lines, so they also guard against rules that belong to
    // the other rows.
    std::vector<std::string> untouched;
};

const ErrorClass kClasses[] = {
    {"PerfectVersusPast",
     GrammarError::Tense,
     {{"I have seen him yesterday.", "I saw him yesterday."},
      {"We have finished the project last week.", "We finished the project last week."},
      {"She has bought a car two days ago.", "She bought a car two days ago."},
      {"I have been in Shiraz last summer.", "I was in Shiraz last summer."}},
     {"I have seen him today.", "I saw him yesterday.", "Have you seen him?", "I have never seen snow.",
      "Yesterday I realised that I have lost my key."}},
    {"SinceForWithTense",
     GrammarError::Tense,
     {{"I am living in Tehran since 2015.", "I have been living in Tehran since 2015."},
      {"I am working in a bank for 5 years.", "I have been working in a bank for 5 years."},
      {"I'm learning English since January.", "I have been learning English since January."},
      {"He works here since 2018.", "He has worked here since 2018."},
      {"They are married for twenty years.", "They have been married for twenty years."},
      {"I live here since 5 years.", "I have lived here for 5 years."},
      {"I have a headache since two days.", "I have had a headache for two days."},
      {"She is sick for three days.", "She has been sick for three days."}},
     {"I have lived here since 2010.", "I have been working here for two years.",
      "I am going to Kish for two weeks.", "I will stay there for a month.", "I usually work for ten hours.",
      "I am staying with my aunt for a few months.", "I lived there for three years.",
      "I stayed home since I was sick.", "We have to leave since it is late.",
      "I am staying here for two days.", "We go to Kish for a week.", "I have had a cold for two days.",
      "I work for two days a week."}},
    {"Uncountables",
     GrammarError::Uncountable,
     {{"I have two luggages.", "I have two pieces of luggage."},
      {"She gave me many advices.", "She gave me much advice."},
      {"These informations are useful.", "This information is useful."},
      {"I bought a saffron for my mother.", "I bought saffron for my mother."},
      {"We have too many homeworks.", "We have too much homework."}},
     {"I have two pieces of luggage.", "She gave me some good advice.", "The information is useful.",
      "I bought some saffron.", "We have a lot of homework.", "I listened to a music teacher.",
      "There was a traffic jam."}},
    {"Passives",
     GrammarError::Passive,
     {{"The accident was happened at night.", "The accident happened at night."},
      {"My grandfather was died last year.", "My grandfather died last year."},
      {"The plane was crashed near the city.", "The plane crashed near the city."},
      {"What has been happened?", "What has happened?"}},
     {"The accident happened at night.", "The car was crashed by a truck.", "The window was broken.",
      "He was born in 1990.", "The letter was sent yesterday."}},
    {"PrepositionsAfterAdjectivesAndVerbs",
     GrammarError::Preposition,
     {{"He is married with Sara.", "He is married to Sara."},
      {"I am interested to learn English.", "I am interested in learning English."},
      {"She is good in math.", "She is good at math."},
      {"I am waiting you.", "I am waiting for you."},
      {"We went there by my car.", "We went there in my car."},
      {"It depends to the weather.", "It depends on the weather."},
      {"He is waiting his sister.", "He is waiting for his sister."},
      {"I go work by bus.", "I go to work by bus."},
      {"We went park yesterday.", "We went to the park yesterday."}},
     {"He is married to Sara.", "She is married with two children.", "I am interested in learning English.",
      "I'd be interested to hear your view.", "She is good at math.", "I feel good in the morning.",
      "I am waiting for you.", "Wait a minute.", "Wait your turn.", "I stood by my car.", "We went by car.",
      "I go to work.", "We went home.", "I went shopping.", "Let's go park the car.",
      "It depends on the weather."}},
    {"WordOrderOfAdverbsAndQuestions",
     GrammarError::WordOrder,
     {{"Where you live?", "Where do you live?"},
      {"I like very much pizza.", "I like pizza very much."},
      {"What you did yesterday?", "What did you do yesterday?"},
      {"Why she works so late?", "Why does she work so late?"},
      {"Where you are?", "Where are you?"},
      {"How many brothers you have?", "How many brothers do you have?"}},
     {"Where do you live?", "I like pizza very much.", "I like it very much.", "What you said was true.",
      "Where you live is beautiful.", "How are you?", "What do you do?", "I know where you live."}},
    {"PeopleNamedInTheLine",
     GrammarError::PronounGender,
     {{"My friend Ali is a teacher. She teaches maths.", "My friend Ali is a teacher. He teaches maths."},
      {"Sara is my cousin. He lives in Shiraz.", "Sara is my cousin. She lives in Shiraz."},
      {"I met Maryam yesterday and he was happy.", "I met Maryam yesterday and she was happy."}},
     {"My friend Ali is a teacher. He teaches maths.", "Sara is my cousin. She lives in Shiraz.",
      "Ali and Sara came. She was late.", "I talked to Kiana. She was kind."}},
    {"PluralsAndPeople",
     GrammarError::Plural,
     {{"There are many peoples in the park.", "There are many people in the park."},
      {"I have three brother.", "I have three brothers."}},
     {"The peoples of Asia have many languages.", "There are many people here."}},
    {"WantSomeoneTo",
     GrammarError::VerbAfterHelper,
     {{"I want that you help me.", "I want you to help me."},
      {"She wants that he comes early.", "She wants him to come early."}},
     {"I want you to help me.", "I want that one.", "I know that you help me."}},
    {"MissingBe",
     GrammarError::BeAgreement,
     {{"I afraid of the dark.", "I am afraid of the dark."},
      {"We hungry now.", "We are hungry now."},
      {"The food was nice. It good.", "The food was nice. It is good."},
      {"I like Shiraz. Is beautiful.", "I like Shiraz. It is beautiful."}},
     {"I am afraid of the dark.", "They made me happy.", "It is good.", "Is it good?", "Is big enough?",
      "I find it good value.", "It good enough for me."}},
};

class CorrectorClass : public testing::TestWithParam<ErrorClass> {};

// Expectations here are non-fatal, so one bad line is reported and the remaining lines of the row
// are still tried.
TEST_P(CorrectorClass, FixesItsMistakesAndLeavesCorrectLinesAlone) {
    const ErrorClass& c = GetParam();
    for (const Case& fix : c.fixes) {
        const auto correction = Corrector::Correct(fix.learner);
        EXPECT_TRUE(correction.has_value()) << fix.learner << ": not corrected";
        // Skips to the next line, because reading the sentence of an empty result below would be
        // undefined behaviour.
        if (!correction) continue;
        EXPECT_EQ(correction->sentence, fix.corrected) << fix.learner;
        // The kinds are read from Check's findings, so the same line is run a second time; both
        // calls must agree that it holds a mistake.
        const GrammarCheck check = Corrector::Check(fix.learner);
        bool found = false;
        for (const GrammarFinding& f : check.findings)
            found = found || f.kind == c.kind;
        EXPECT_TRUE(found) << fix.learner << ": no finding of the class";
    }
    for (const std::string& line : c.untouched) {
        const auto correction = Corrector::Correct(line);
        // The streamed text is evaluated when the expectation fails, which means the correction
        // holds a value, so the arrow is not applied to an empty result.
        EXPECT_FALSE(correction.has_value()) << line << " → " << correction->sentence;
    }
}

// Names each test after its row, which gives for example
// Classes/CorrectorClass.FixesItsMistakesAndLeavesCorrectLinesAlone/Passives. A single row can
// then be picked with a test filter, and that name survives a reordering of the table.
INSTANTIATE_TEST_SUITE_P(Classes, CorrectorClass, testing::ValuesIn(kClasses),
                         [](const testing::TestParamInfo<ErrorClass>& info) { return info.param.name; });

// One line, several mistakes of different classes: every one is fixed and every fix has its own tip.
TEST(CorrectorClasses, SeveralMistakesInOneLineAreAllFixedEachWithItsTip) {
    // Mixes a tense, an uncountable and a word order mistake over two sentences, so the rules must
    // work side by side without spoiling each other's words.
    const char* learner = "I am living in Tehran since 2015 and I have two luggages. Where you live?";
    const GrammarCheck check = Corrector::Check(learner);
    EXPECT_EQ(check.corrected,
              "I have been living in Tehran since 2015 and I have two pieces of luggage. Where do you live?");
    // Fatal on purpose: the lines below index findings 0 to 2 and would read past the end of a
    // shorter list.
    ASSERT_EQ(check.findings.size(), 3u);
    EXPECT_NE(check.findings[0].tip, check.findings[1].tip);
    EXPECT_NE(check.findings[1].tip, check.findings[2].tip);
    // The tip is copied into a string because the result of Correct is a temporary that is gone
    // after this statement.
    const std::string tip = Corrector::Correct(learner)->tip;
    for (const GrammarFinding& f : check.findings) {
        EXPECT_NE(f.tip.find(f.right), std::string::npos) << "the tip shows the fixed words: " << f.tip;
        // Looks for each finding's tip as a substring, so this test does not depend on the order
        // or the separator of the joined tips.
        EXPECT_NE(tip.find(f.tip), std::string::npos) << "the correction explains every fix";
    }
}

}  // namespace
}  // namespace velunora::server
