// What the tutor reads from a learner's message: the kind of message, names, places, moods and the
// learner's own phrase for a follow-up question.
#include "server/tutor/LearnerMessage.h"

#include <gtest/gtest.h>

namespace velunora::server {
namespace {

// The flags are judged separately, so one message may set several: "ok bye" is both yes and
// goodbye, and "what?" is a question, a request to repeat and short. Other rows guard against
// single words deciding too much: "no thanks" is a no but not thanks, "nice to see you" is not a
// greeting, and "Have a nice day" is no question although it opens with a verb that often starts
// one.
TEST(LearnerMessage, KindsOfMessage) {
    const struct {
        const char* text;
        // The rows fill these fields by position, so a flag added or moved here must be added or
        // moved in each row and in the column heading too. A message is short when it is a bare
        // word or two of content, such as "pizza" or "big city"; "yes", "Hello!" and "ok bye" are
        // just as brief but already have a kind of their own.
        bool question, yes, no, thanks, greeting, goodbye, dontKnow, repeat, isShort;
    } cases[] = {
        //                                      ?      yes    no     thx    hi     bye    dk     rep    short
        {"Where do you live?", true, false, false, false, false, false, false, false, false},
        {"do you like tea", true, false, false, false, false, false, false, false, false},
        {"Have a nice day", false, false, false, false, false, false, false, false, false},
        {"yes", false, true, false, false, false, false, false, false, false},
        {"Yeah, I went there", false, true, false, false, false, false, false, false, false},
        {"of course", false, true, false, false, false, false, false, false, false},
        {"no", false, false, true, false, false, false, false, false, false},
        {"no thanks", false, false, true, false, false, false, false, false, false},
        {"not really", false, false, true, false, false, false, false, false, false},
        {"thank you so much", false, false, false, true, false, false, false, false, false},
        {"Hello!", false, false, false, false, true, false, false, false, false},
        {"good morning", false, false, false, false, true, false, false, false, false},
        {"ok bye", false, true, false, false, false, true, false, false, false},
        {"nice to see you", false, false, false, false, false, false, false, false, false},
        {"I don't know", false, false, false, false, false, false, true, false, false},
        {"sorry, can you repeat that?", true, false, false, false, false, false, false, true, false},
        {"what?", true, false, false, false, false, false, false, true, true},
        {"pizza", false, false, false, false, false, false, false, false, true},
        {"big city", false, false, false, false, false, false, false, false, true},
        {"I like big cities", false, false, false, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        const LearnerMessage m(c.text);
        EXPECT_EQ(m.IsQuestion(), c.question) << c.text;
        EXPECT_EQ(m.IsYes(), c.yes) << c.text;
        EXPECT_EQ(m.IsNo(), c.no) << c.text;
        EXPECT_EQ(m.IsThanks(), c.thanks) << c.text;
        EXPECT_EQ(m.IsGreeting(), c.greeting) << c.text;
        EXPECT_EQ(m.IsGoodbye(), c.goodbye) << c.text;
        EXPECT_EQ(m.IsDontKnow(), c.dontKnow) << c.text;
        EXPECT_EQ(m.AsksToRepeat(), c.repeat) << c.text;
        EXPECT_EQ(m.IsShort(), c.isShort) << c.text;
    }
    // The script decides, not the language: a greeting in Arabic letters is not English, but the
    // same kind of word typed in Latin letters passes as English. An empty message has no foreign
    // letters and so is not flagged.
    EXPECT_TRUE(LearnerMessage("\u0633\u0644\u0627\u0645").IsNotEnglish());
    EXPECT_FALSE(LearnerMessage("salam").IsNotEnglish());
    EXPECT_FALSE(LearnerMessage("").IsNotEnglish());
}

// A negation turns the mood round: "not happy" is Bad and "not bad" is Good. The word must also
// describe how the learner feels, so "good at maths" (a skill) and "The weather is good" both give
// None.
TEST(LearnerMessage, MoodsNewsAndProblems) {
    EXPECT_EQ(LearnerMessage("I'm really tired today").Feeling(), Mood::Bad);
    EXPECT_EQ(LearnerMessage("i am not happy").Feeling(), Mood::Bad);
    EXPECT_EQ(LearnerMessage("not bad").Feeling(), Mood::Good);
    EXPECT_EQ(LearnerMessage("Fine, thanks").Feeling(), Mood::Good);
    EXPECT_EQ(LearnerMessage("I am good at maths").Feeling(), Mood::None);
    EXPECT_EQ(LearnerMessage("The weather is good and I like my job").Feeling(), Mood::None);
    EXPECT_TRUE(LearnerMessage("I got a new job!").HasGoodNews());
    // A hospital as a workplace is no trouble; the headache in the next row is.
    EXPECT_FALSE(LearnerMessage("I work at a hospital").HasProblem());
    EXPECT_TRUE(LearnerMessage("I have a terrible headache").HasProblem());
}

TEST(LearnerMessage, QuestionsToTheTutor) {
    const struct {
        const char* text;
        QuestionToTutor kind;
    } cases[] = {
        {"How are you?", QuestionToTutor::HowAreYou},
        {"fine thanks, and you?", QuestionToTutor::HowAreYou},
        {"what's your name?", QuestionToTutor::WhoAreYou},
        {"Where are you from?", QuestionToTutor::WhereFrom},
        {"how old are you", QuestionToTutor::HowOld},
        {"Are you a robot?", QuestionToTutor::AreYouReal},
        {"can you help me", QuestionToTutor::Help},
        {"What about you?", QuestionToTutor::AboutYou},
        {"Do you like pizza?", QuestionToTutor::AboutYou},
        {"Why are you sad?", QuestionToTutor::Other},
        {"What time is it?", QuestionToTutor::None},
        {"I love you", QuestionToTutor::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LearnerMessage(c.text).AsksTutor(), c.kind) << c.text;
}

TEST(LearnerMessage, NamesAndHometowns) {
    const struct {
        const char* text;
        const char* name;
        const char* hometown;
    } cases[] = {
        {"My name is Sara and I'm from Shiraz.", "Sara", "Shiraz"},
        {"hi i'm reza i live in tabriz", "Reza", "Tabriz"},
        {"call me Mo", "Mo", ""},
        {"I'm fine, I'm from New York", "", "New York"},
        {"I am tired", "", ""},
        {"I'm a student", "", ""},
        {"his name is Max", "", ""},
        {"I'm from the north", "", ""},
    };
    for (const auto& c : cases) {
        const LearnerMessage m(c.text);
        EXPECT_EQ(m.LearnerName(), c.name) << c.text;
        EXPECT_EQ(m.Hometown(), c.hometown) << c.text;
    }
}

TEST(LearnerMessage, FollowUpHooksUseTheLearnersWords) {
    const struct {
        const char* text;
        const char* pattern;  // "" for none
        const char* thing;
    } cases[] = {
        {"I love playing chess with my father.", "like", "playing chess"},
        {"I really like my job because it is fun", "like", "your job"},
        {"I like to swim in the sea", "like_to", "swim in the sea"},
        {"I don't like winter", "dislike", "winter"},
        {"I went to Isfahan last summer", "went", "Isfahan"},
        {"i went to the park with my friends", "went", "the park"},
        {"I'm going to visit my aunt", "going_to", "visit your aunt"},
        {"I want to learn the guitar", "want", "learn the guitar"},
        {"I'm a student", "student", "student"},
        {"I am an engineer", "job", "engineer"},
        {"I work at a hospital", "work_at", "a hospital"},
        {"I live in Mashhad", "live", "Mashhad"},
        {"My favourite colour is blue", "favourite", "blue"},
        {"I have a dog", "have", "dog"},
        {"I have a headache", "", ""},
        {"I like it", "", ""},
        {"I like your shirt", "", ""},
        {"The weather is nice", "", ""},
    };
    for (const auto& c : cases) {
        const LearnerMessage m(c.text);
        if (std::string(c.pattern).empty()) {
            // The streamed text is evaluated only when the expectation fails, that is, when there
            // is a hook, so reading its pattern here never touches an empty one.
            EXPECT_FALSE(m.Hook()) << c.text << " → " << m.Hook()->pattern;
            continue;
        }
        // An assertion and not an expectation, because the next lines read through the hook. A
        // missing one ends the whole test, and the rows after it are not tried.
        ASSERT_TRUE(m.Hook()) << c.text;
        EXPECT_EQ(m.Hook()->pattern, c.pattern) << c.text;
        EXPECT_EQ(m.Hook()->thing, c.thing) << c.text;
    }
}

}  // namespace
}  // namespace velunora::server
