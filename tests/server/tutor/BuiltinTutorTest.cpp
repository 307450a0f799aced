// The built-in tutor end to end: reply shape and emotions, determinism, the tutor's name, the
// placement questions, the scenario scripts, free conversation and the correction it adds.
#include "server/tutor/BuiltinTutor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "server/tutor/DialogueData.h"
#include "server/tutor/Scenarios.h"
#include "tests/server/tutor/TutorTestSupport.h"

namespace velunora::server {
namespace {

using testing_support::Contains;
using testing_support::Exchange;
using testing_support::Joined;
using testing_support::Play;
using testing_support::Questions;

// Requests start with the tutor name Nilou, which differs from the Vela that an empty name gives,
// so a test can tell a name taken from the request from the default.
TutorRequest Request(std::string scenario = {}, bool placement = false) {
    return testing_support::RequestFor("Nilou", std::move(scenario), placement);
}

// A learner who says a bit of everything: answers, a word, a question, a mistake, news, a problem.
const std::vector<std::string> kLearner = {
    "hello",
    "I would like a latte please",
    "yes",
    "my name is Reza and I am from Tabriz",
    "I goed to the park with my friends yesterday",
    "hmm",
    "Do you have wifi?",
    "I have a headache since yesterday",
    "I got a new job!",
    "I don't know",
    "I agree because people waste a lot of time online",
    "In my opinion working from home is better, because I save two hours every day and I can concentrate",
    "sorry, can you repeat?",
    "thank you so much",
    "bye",
};

// Plays the kLearner lines through free talk, placement and each scenario that Scenarios() lists,
// so a newly listed scenario is covered without a change here.
TEST(BuiltinTutor, EveryReplyIsOneToFourSentencesWithOneOfTheSixEmotions) {
    const std::set<std::string> emotions = {"Neutral",  "Happy",     "Encouraging",
                                            "Thinking", "Surprised", "Concerned"};
    BuiltinTutor tutor;
    std::vector<TutorRequest> requests = {Request(), Request({}, true)};
    for (const ScenarioInfo& s : Scenarios())
        requests.push_back(Request(s.id));
    for (const TutorRequest& request : requests) {
        for (const Exchange& e : Play(tutor, request, kLearner)) {
            const auto& sentences = e.reply.sentences;
            // A failed ASSERT leaves the whole test, so the first reply with a wrong number of
            // sentences also ends the run for the remaining requests. The message gives the
            // scenario id and the learner's line that led there.
            ASSERT_GE(sentences.size(), 1u) << request.scenarioId << ": " << e.learner;
            ASSERT_LE(sentences.size(), 4u) << request.scenarioId << ": " << e.learner;
            for (const TutorSentence& s : sentences) {
                EXPECT_TRUE(emotions.contains(s.emotion)) << s.emotion;
                // back() on an empty string is undefined, so this has to be an ASSERT that stops
                // the test before the next line reads the last character.
                ASSERT_FALSE(s.text.empty());
                EXPECT_TRUE(s.text.back() == '.' || s.text.back() == '!' || s.text.back() == '?') << s.text;
                EXPECT_FALSE(Contains(s.text, "{")) << s.text;  // no placeholder left unfilled
            }
        }
    }
}

// Compares a tutor that has lived through the conversation with one built fresh for each turn.
// Equal replies mean that the answer depends on the request alone; anything a tutor kept between
// calls that changed its wording or emotions would show up here.
TEST(BuiltinTutor, SameConversationGivesTheSameReply) {
    BuiltinTutor tutor;
    for (const TutorRequest& request : {Request(), Request("cafe"), Request({}, true), Request("debate")}) {
        // The elements of a braced list are const, so the message history grows in a copy.
        TutorRequest r = request;
        for (const std::string& m : kLearner) {
            r.messages.push_back({"user", m});
            const TutorReply a = tutor.Reply(r), b = BuiltinTutor().Reply(r);
            EXPECT_EQ(Joined(a), Joined(b));
            // Asserted because the loop below indexes b with positions counted in a.
            ASSERT_EQ(a.sentences.size(), b.sentences.size());
            for (std::size_t i = 0; i < a.sentences.size(); ++i)
                EXPECT_EQ(a.sentences[i].emotion, b.sentences[i].emotion);
            // The tutor's line joins the history too, so the next request carries both sides of
            // the talk, user and assistant in turn.
            r.messages.push_back({"assistant", Joined(a)});
        }
    }
}

// Eight first lines, each in a conversation of its own, go into a set, where equal replies count
// once. Three different texts are enough, since two greetings may well land on the same wording.
TEST(BuiltinTutor, DifferentConversationsAreWordedDifferently) {
    BuiltinTutor tutor;
    std::set<std::string> openings;
    for (const char* first : {"hi", "hello", "hey", "hi there", "good morning", "hello!", "hi :)", "salam"}) {
        TutorRequest r = Request();
        r.messages.push_back({"user", first});
        openings.insert(Joined(tutor.Reply(r)));
    }
    EXPECT_GE(openings.size(), 3u);
}

TEST(BuiltinTutor, IntroducesItselfByItsNameAtTheStart) {
    BuiltinTutor tutor;
    std::vector<TutorRequest> requests = {Request(), Request({}, true)};
    for (const ScenarioInfo& s : Scenarios())
        requests.push_back(Request(s.id));
    // Taken by value because the body edits the messages: first a single learner line, then none
    // at all.
    for (TutorRequest r : requests) {
        r.messages.push_back({"user", "hello"});
        EXPECT_TRUE(Contains(Joined(tutor.Reply(r)), "Nilou")) << r.scenarioId;
        // Also when the app opens the conversation before the learner has said anything.
        r.messages.clear();
        const TutorReply opening = tutor.Reply(r);
        EXPECT_TRUE(Contains(Joined(opening), "Nilou")) << r.scenarioId;
        // With no learner line before it, the opening has to give the learner something to answer,
        // and there is no sentence yet that a correction could refer to.
        EXPECT_FALSE(Questions(opening).empty()) << r.scenarioId;
        EXPECT_FALSE(opening.correction);
    }
    TutorRequest unnamed = Request();
    // An empty name must not leave a gap in the introduction; the tutor then calls itself Vela.
    unnamed.characterName = "";
    unnamed.messages.push_back({"user", "hello"});
    EXPECT_TRUE(Contains(Joined(tutor.Reply(unnamed)), "Vela"));
}

// The name holds a placeholder in braces and a line break. The test looks for those characters in
// each sentence and leaves open what becomes of the rest of the name.
TEST(BuiltinTutor, NamesFromTheClientCannotInjectPlaceholdersOrLines) {
    BuiltinTutor tutor;
    TutorRequest r = Request();
    r.characterName = "{learner}\nEvil";
    r.messages.push_back({"user", "hello"});
    for (const TutorSentence& s : tutor.Reply(r).sentences) {
        EXPECT_FALSE(Contains(s.text, "{"));
        EXPECT_FALSE(Contains(s.text, "\n"));
    }
}

// The reply must hold exactly one question, and that question must equal one of the stored
// variants in full, so a reworded or extended one does not count. at() throws for an index past
// the last placement question, which fails the test instead of reading beyond the list.
bool AsksPlacementQuestion(const TutorReply& reply, std::size_t index) {
    const auto& variants = DialogueData::Builtin().PlacementQuestions().at(index).ask.variants;
    const auto questions = Questions(reply);
    return questions.size() == 1 &&
           std::find(variants.begin(), variants.end(), questions[0]) != variants.end();
}

// Reply q answers line q, so "hello" brings question 0, the name brings question 1, and the
// opinion about speaking every day brings question 6. The answer about Canada is the seventh real
// one, so talk[7] is the closing, and "ok" after it checks that the tutor does not start asking
// again.
TEST(BuiltinTutor, PlacementAsksTheSevenQuestionsInOrderThenClosesWarmly) {
    BuiltinTutor tutor;
    const std::vector<std::string> answers = {"hello",
                                              "My name is Sara and I'm from Shiraz.",
                                              "I get up at seven and I go to work.",
                                              "I visited my grandmother.",
                                              "I am going to travel to Kish.",
                                              "I prefer a small town because it is quiet.",
                                              "I think speaking every day is the best way.",
                                              "I would live in Canada because I love nature.",
                                              "ok"};
    const std::vector<Exchange> talk = Play(tutor, Request({}, true), answers);
    for (std::size_t q = 0; q < 7; ++q)
        EXPECT_TRUE(AsksPlacementQuestion(talk[q].reply, q)) << q << ": " << Joined(talk[q].reply);
    EXPECT_TRUE(Questions(talk[7].reply).empty()) << Joined(talk[7].reply);
    EXPECT_TRUE(Contains(Joined(talk[7].reply), "last question")) << Joined(talk[7].reply);
    EXPECT_EQ(talk[7].reply.sentences.back().emotion, "Happy");
    EXPECT_TRUE(Questions(talk[8].reply).empty());
    // Each question comes after a short reaction to the previous answer.
    for (std::size_t q = 1; q < 7; ++q)
        EXPECT_GE(talk[q].reply.sentences.size(), 2u);
    // The hypothetical and the opinion need thought.
    EXPECT_EQ(talk[6].reply.sentences.back().emotion, "Thinking");
}

// The first line already holds the name and home town that question 0 is after, so the whole
// sequence moves up by one: talk[0] asks question 1, talk[5] asks question 6, and the closing
// comes at talk[6], a turn earlier than in the test above.
TEST(BuiltinTutor, PlacementCountsASelfIntroductionAsTheFirstAnswer) {
    BuiltinTutor tutor;
    const std::vector<Exchange> talk = Play(
        tutor, Request({}, true),
        {"Hi, my name is Omid and I'm from Rasht.", "I work in a bank.", "I watched a film.", "I will study.",
         "Summer, because it is warm.", "I think phones are useful.", "I would buy a house."});
    EXPECT_TRUE(Contains(Joined(talk[0].reply), "Omid"));
    for (std::size_t t = 0; t < 6; ++t)
        EXPECT_TRUE(AsksPlacementQuestion(talk[t].reply, t + 1)) << Joined(talk[t].reply);
    EXPECT_TRUE(Contains(Joined(talk[6].reply), "last question")) << Joined(talk[6].reply);
}

// The two lists run in parallel: expected[i] is checked against the reply to learner[i], so
// expected needs an entry for each learner line.
struct ScenarioTalk {
    const char* id;
    std::vector<std::string> learner;
    // For each message, phrases of which the reply must hold at least one ("a|b"), ignoring case.
    std::vector<std::string> expected;
};

// Each row is one walk through a script. The phrases describe the tutor's reply, so they often
// name the next thing it asks and not the answer just given: in the cafe, "Large, please." should
// bring a line with "eat", and "To take away." one about paying. Others, such as "cappuccino" or
// "istanbul", check that the learner's own choice comes back.
const ScenarioTalk kScenarioTalks[] = {
    {"cafe",
     {"hello", "Can I have a cappuccino, please?", "Large, please.", "A muffin, please.", "To take away.",
      "By card."},
     {"get for you|to drink", "cappuccino", "eat", "here|take away|to go", "pay|cash or card", "enjoy"}},
    {"doctor",
     {"hello", "I have a sore throat.", "For three days.", "Yes, I have a fever too.", "No, nothing.",
      "No, I'm not allergic to anything.", "How long should I take it?"},
     {"problem|help you", "sore throat", "symptoms|anything else", "medicine|taken anything", "allerg",
      "medicine|tablets", "well soon|better soon"}},
    {"airport",
     {"hello", "I'm flying to Istanbul.", "Here you are.", "One suitcase.", "Yes, I packed it myself.",
      "A window seat, please.", "Where is gate B12?"},
     {"flying to|destination", "istanbul", "bag", "pack|batteries", "window", "b12", "istanbul"}},
    {"shopping",
     {"hi", "I'm looking for a jacket.", "I'm a medium.", "Black, please.", "Yes, please.", "It fits well.",
      "By card."},
     {"looking for|find", "jacket", "colour", "try it on", "fit|like it", "dollars", "jacket"}},
    {"directions",
     {"excuse me", "Where is the museum?", "I'm walking.", "Go straight and turn left at the traffic lights.",
      "Yes, I have a map.", "Yes, it's my first time here.", "I want to see the old bazaar."},
     {"where|place", "museum", "foot|minutes", "got it|exactly", "map", "welcome", "museum"}},
    {"job_interview",
     {"hello", "I studied computer science and I worked as a developer for three years.",
      "I want to grow and this company has a great team.", "I am organised and a fast learner.",
      "Sometimes I find public speaking difficult.",
      "Once our project was late, so I made a new plan with my team.", "In five years I hope to lead a team.",
      "What are the working hours?"},
     {"yourself|background", "interested|attracted", "strengths|good at", "weakness|improve",
      "difficult situation|problem you solved", "five years|career goals", "questions|ask me", "flexible"}},
    {"introductions",
     {"hi", "My name is Leila.", "I'm from Isfahan.", "I'm a student.", "I like reading.",
      "I have two sisters.", "For my job."},
     {"name", "leila", "isfahan", "free time|hobbies", "brothers or sisters|family", "english",
      "meet you|know you"}},
};

// tolower needs a value that fits an unsigned char. Where char is signed, a byte of a non-ASCII
// character would be negative, hence the inner cast.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Cuts alternatives at the bars and stops at the first part that the text holds. For "here|take
// away|to go", begin 0 and bar 4 give "here", begin 5 and bar 14 give "take away", and begin 15
// finds no bar, so the rest, "to go", is the last part tried.
bool HoldsOneOf(const std::string& text, const std::string& alternatives) {
    const std::string lower = Lower(text);
    std::size_t begin = 0;
    // A trailing bar leaves begin equal to the size. substr accepts that start and gives an empty
    // part; it would throw for a start beyond it.
    while (begin <= alternatives.size()) {
        const std::size_t bar = alternatives.find('|', begin);
        const std::string part =
            alternatives.substr(begin, bar == std::string::npos ? std::string::npos : bar - begin);
        if (Contains(lower, Lower(part))) return true;
        if (bar == std::string::npos) break;
        begin = bar + 1;
    }
    return false;
}

TEST(BuiltinTutor, ScenarioScriptsStayOnTopicAndReactToTheLearner) {
    BuiltinTutor tutor;
    for (const ScenarioTalk& s : kScenarioTalks) {
        const std::vector<Exchange> talk = Play(tutor, Request(s.id), s.learner);
        for (std::size_t i = 0; i < talk.size(); ++i) {
            EXPECT_TRUE(HoldsOneOf(Joined(talk[i].reply), s.expected[i]))
                << s.id << " turn " << i << ": \"" << s.learner[i] << "\" → " << Joined(talk[i].reply);
        }
    }
}

TEST(BuiltinTutor, DebatePartnerArguesTheOtherSide) {
    BuiltinTutor tutor;
    for (const char* stance : {"I agree.", "I disagree."}) {
        const auto talk =
            Play(tutor, Request("debate"), {"hello", stance, "Because it is true.", "That's not right."});
        const std::string opening = Joined(talk[0].reply);
        // The result of Scenario is used without a check, so the test depends on the dialogue data
        // having a script with the id "debate".
        const auto& motions = DialogueData::Builtin().Scenario("debate")->motions;
        // The motion is the tutor's choice, so the test learns which one it is by searching the
        // opening for the text of each.
        const auto motion = std::find_if(motions.begin(), motions.end(),
                                         [&](const DebateMotion& m) { return Contains(opening, m.text); });
        // Has to stop the test, because the lines below read through the iterator and end() points
        // at no motion.
        ASSERT_NE(motion, motions.end()) << opening;
        // Making a std::string of the stance compares the characters; comparing two char pointers
        // would compare addresses.
        const auto& otherSide = std::string(stance) == "I agree." ? motion->againstSide : motion->forSide;
        // The argument is expected in the reply to the third line, after the learner has given a
        // reason, and it must be the first in that side's list.
        EXPECT_TRUE(Contains(Joined(talk[2].reply), otherSide[0])) << Joined(talk[2].reply);
    }
}

// Two empty answers in a row show the limit of the script's patience. The first "hmm" gets a hint
// with an example drink; the second gets the question about size although no drink was ever named,
// so a learner with little to say cannot hold the script at one step.
TEST(BuiltinTutor, ScriptAsksForMoreAfterAVeryShortAnswerThenMovesOn) {
    BuiltinTutor tutor;
    const auto talk = Play(tutor, Request("cafe"), {"hello", "hmm", "hmm", "A tea, please."});
    EXPECT_EQ(talk[1].reply.sentences.back().emotion, "Encouraging");
    EXPECT_TRUE(Contains(Joined(talk[1].reply), "latte")) << Joined(talk[1].reply);  // the hint's example
    EXPECT_TRUE(Contains(Joined(talk[2].reply), "size")) << Joined(talk[2].reply);   // not asked a third time
}

// A bare "yes" would do for a yes/no question but says nothing when the interview asks about the
// learner's background. "interested" belongs to the next question, as the job_interview row of
// kScenarioTalks shows, so its absence means the script has stayed where it was.
TEST(BuiltinTutor, ABareYesToAnOpenQuestionIsAskedForMore) {
    BuiltinTutor tutor;
    const auto talk = Play(tutor, Request("job_interview"), {"hello", "yes"});
    EXPECT_EQ(talk[1].reply.sentences.back().emotion, "Encouraging") << Joined(talk[1].reply);
    EXPECT_FALSE(Contains(Joined(talk[1].reply), "interested"))
        << Joined(talk[1].reply);  // not the next question
    // "no thanks" holds the word "thanks" but is a refusal, so a "you're welcome" would be the
    // wrong reply.
    const auto declined = Play(tutor, Request(), {"hello", "no thanks"});
    EXPECT_FALSE(Contains(Joined(declined[1].reply), "welcome")) << Joined(declined[1].reply);
}

// One reply has to do both jobs: say something about the Wi-Fi and still hold a question, so that
// the learner's detour does not end the order.
TEST(BuiltinTutor, ScriptAnswersTheLearnersQuestionInRoleAndReturnsToItsQuestion) {
    BuiltinTutor tutor;
    const auto talk = Play(tutor, Request("cafe"), {"hello", "What's the wifi password?"});
    const std::string reply = Joined(talk[1].reply);
    EXPECT_TRUE(Contains(reply, "Wi-Fi")) << reply;
    EXPECT_FALSE(Questions(talk[1].reply).empty()) << reply;
}

TEST(BuiltinTutor, FreeConversationFollowsUpOnTheLearnersOwnWords) {
    BuiltinTutor tutor;
    const struct {
        const char* said;
        const char* expected;
    } cases[] = {
        {"I love playing chess with my father.", "playing chess"},
        {"I went to Isfahan last summer.", "Isfahan"},
        {"I want to learn the guitar.", "learn the guitar"},
        {"I work at a hospital.", "working at a hospital"},
        {"I live in Mashhad.", "Mashhad"},
    };
    // Each case is a conversation of its own, so a topic from one row cannot carry over into the
    // next. The "hello" in front keeps the checked reply from being the opening one.
    for (const auto& c : cases) {
        const auto talk = Play(tutor, Request(), {"hello", c.said});
        EXPECT_TRUE(Contains(Joined(talk[1].reply), c.expected)) << c.said << " → " << Joined(talk[1].reply);
    }
}

TEST(BuiltinTutor, EmotionsFitWhatWasSaid) {
    BuiltinTutor tutor;
    // Gathers the emotions of a whole reply, because the free talk checks only ask that the
    // emotion occurs in some sentence. The doctor check further down is stricter and wants the
    // sympathy in the first sentence.
    const auto emotionsOf = [](const TutorReply& r) {
        std::set<std::string> out;
        for (const auto& s : r.sentences)
            out.insert(s.emotion);
        return out;
    };
    const auto free =
        Play(tutor, Request(), {"hello", "I passed my exam today!", "I feel sick and tired.", "ok"});
    EXPECT_TRUE(emotionsOf(free[0].reply).contains("Happy"));
    EXPECT_TRUE(emotionsOf(free[1].reply).contains("Surprised"));
    EXPECT_TRUE(emotionsOf(free[2].reply).contains("Concerned"));
    EXPECT_TRUE(emotionsOf(free[3].reply).contains("Encouraging"));  // a one-word answer
    const auto doctor = Play(tutor, Request("doctor"), {"hello", "I have a terrible toothache."});
    EXPECT_EQ(doctor[1].reply.sentences.front().emotion, "Concerned");
}

TEST(BuiltinTutor, SendsACorrectionOnlyWhenSomethingChanged) {
    BuiltinTutor tutor;
    const auto talk =
        Play(tutor, Request(), {"I am student", "I goed to the cinema yesterday", "I went to the cinema."});
    // Asserted because the next line reads through the optional, which must not be done when it is
    // empty.
    ASSERT_TRUE(talk[0].reply.correction);
    EXPECT_EQ(talk[0].reply.correction->sentence, "I am a student");
    ASSERT_TRUE(talk[1].reply.correction);
    EXPECT_EQ(talk[1].reply.correction->sentence, "I went to the cinema yesterday");
    EXPECT_FALSE(talk[2].reply.correction);
    // After the first turn the tutor says a word of encouragement first, and says the fix back.
    EXPECT_EQ(talk[1].reply.sentences.front().emotion, "Encouraging");
    EXPECT_TRUE(Contains(talk[1].reply.sentences.front().text, "I went to the cinema yesterday"));
}

// Runs once without a script and once inside one, since both have a question pending when the
// Persian line arrives. The questions of the two replies are compared as whole lists, so asking
// the same thing in other words would fail.
TEST(BuiltinTutor, AsksForEnglishWhenTheLearnerWritesInPersian) {
    BuiltinTutor tutor;
    for (const char* scenario : {"", "cafe"}) {
        const auto talk = Play(
            tutor, Request(scenario),
            {"hello", "\u0645\u0646 \u0642\u0647\u0648\u0647 \u0645\u06cc\u200c\u062e\u0648\u0627\u0645"});
        EXPECT_EQ(talk[1].reply.sentences.front().emotion, "Encouraging");
        EXPECT_TRUE(Contains(Joined(talk[1].reply), "English")) << Joined(talk[1].reply);
        // And the question waiting for an answer is asked again.
        EXPECT_EQ(Questions(talk[1].reply), Questions(talk[0].reply)) << Joined(talk[1].reply);
    }
}

// Two learners, A2 and B2, send the same first line to the same scenario; only the lower level
// should hear a suggestion for an answer. The greater length alone could come from different
// wording, so the hint's own text is searched for as well.
TEST(BuiltinTutor, LearnersBelowATopicsLevelHearHowAnAnswerCouldStart) {
    BuiltinTutor tutor;
    TutorRequest beginner = Request("job_interview"), advanced = Request("job_interview");
    beginner.learnerLevel = "A2";
    advanced.learnerLevel = "B2";
    // The assignment runs from right to left, so both requests get the same history and differ in
    // nothing but the level.
    beginner.messages = advanced.messages = {{"user", "hello"}};
    const std::string easy = Joined(tutor.Reply(beginner)), hard = Joined(tutor.Reply(advanced));
    EXPECT_GT(easy.size(), hard.size());
    // Only the first variant of the first step's shortAnswer line is looked for, which ties the
    // check to the order of the variants in the dialogue data.
    const auto& hints = DialogueData::Builtin().Scenario("job_interview")->steps[0].shortAnswer.variants;
    EXPECT_TRUE(Contains(easy, hints[0])) << easy;
    EXPECT_FALSE(Contains(hard, hints[0])) << hard;
}

// The expected phrase is matched as one piece, so the tutor has to quote its persona unchanged and
// not put it in other words.
TEST(BuiltinTutor, PersonaShapesHowTheTutorDescribesItself) {
    BuiltinTutor tutor;
    const auto talk = Play(tutor, Request(), {"hello", "Who are you?"});
    EXPECT_TRUE(Contains(Joined(talk[1].reply), "warm, patient and a little humorous"))
        << Joined(talk[1].reply);
}

// The repeated sentence contains a plain mistake, "he go", so the missing correction has to come
// from the length of the message and not from good English.
TEST(BuiltinTutor, APastedEssayGetsAnOrdinaryReply) {
    BuiltinTutor tutor;
    std::string essay;
    // Whole sentences are added until the text reaches 200000 bytes, so it ends a little above
    // that and never in the middle of a word.
    while (essay.size() < 200000)
        essay += "I love playing chess with my father, and he go to work every day. ";
    for (TutorRequest r : {Request(), Request("cafe"), Request({}, true)}) {
        // The greeting and an assistant line come first, so the essay meets a conversation already
        // under way and not the tutor's opening.
        r.messages = {{"user", "hello"}, {"assistant", "Hi!"}, {"user", essay}};
        const TutorReply reply = tutor.Reply(r);
        EXPECT_GE(reply.sentences.size(), 1u);
        EXPECT_LE(reply.sentences.size(), 4u);
        EXPECT_FALSE(reply.correction);  // far longer than one spoken turn
        for (const auto& s : reply.sentences)
            EXPECT_LT(s.text.size(), 400u) << s.text;
    }
}

TEST(BuiltinTutor, UnknownScenarioFallsBackToFreeConversation) {
    BuiltinTutor tutor;
    TutorRequest unknown = Request("space_station"), free = Request();
    unknown.messages = free.messages = {{"user", "hello"}};
    // Same conversation apart from the id: the free talk's opening lines, not a script's.
    const std::string reply = Joined(tutor.Reply(unknown));
    // Goes through the openings of all scripts, because falling back to any of them would be as
    // wrong as falling back to a particular one.
    for (const ScenarioScript& s : DialogueData::Builtin().ScenarioScripts()) {
        for (const std::string& v : s.opening.variants)
            EXPECT_FALSE(Contains(reply, v)) << reply;
    }
    // Asking again with the same request is fine, since equal requests get equal replies.
    EXPECT_FALSE(Questions(tutor.Reply(unknown)).empty());
}

}  // namespace
}  // namespace velunora::server
