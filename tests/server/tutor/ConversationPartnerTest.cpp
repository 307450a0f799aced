// The tutor as a conversation partner, one table per behaviour: what it remembers, how it answers the
// learner's own questions, how it takes lines that are not ordinary answers, and that its own English
// passes its corrector.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/tutor/BuiltinTutor.h"
#include "server/tutor/Corrector.h"
#include "server/tutor/DialogueData.h"
#include "server/tutor/ReplyBuilder.h"
#include "tests/server/tutor/TutorTestSupport.h"

namespace velunora::server {
namespace {

using testing_support::Contains;
using testing_support::Joined;
using testing_support::Play;

TutorRequest Request(std::string scenario = {}, bool placement = false) {
    return testing_support::RequestFor("Vela", std::move(scenario), placement);
}

// Lines the tutor said before this behaviour existed, which answered nothing.
const std::vector<std::string> kEmptyReplies = {"Good question, let me think about that.", "Interesting.",
                                                "Okay, that makes sense.", "Oh, that's nice."};

// Rows fill these fields by position, so their order is part of each table. A row that needs
// scenario or oneOf has to write out the fields before it, with {} for a list it does not use;
// fields left off at the end take their defaults.
struct Expectation {
    std::vector<std::string> learner;   // the conversation; the reply to the last line is checked
    std::vector<std::string> mustHold;  // each of these somewhere in the reply
    std::vector<std::string> mustNot;   // none of these
    std::string scenario = {};
    std::vector<std::string> oneOf = {};  // at least one of these (the phrasings of one line)
};

// Plays the whole conversation but judges only the last reply. The learner list must not be empty,
// because talk.back() and e.learner.back() are read without a check.
void Check(const Expectation& e, TutorRequest request) {
    BuiltinTutor tutor;
    // The row decides the scenario; one already set in the request passed in is overwritten.
    request.scenarioId = e.scenario;
    const auto talk = Play(tutor, request, e.learner);
    const std::string reply = Joined(talk.back().reply);
    for (const std::string& part : e.mustHold)
        EXPECT_TRUE(Contains(reply, part)) << e.learner.back() << " → " << reply << "\n  wants: " << part;
    for (const std::string& part : e.mustNot)
        EXPECT_FALSE(Contains(reply, part)) << e.learner.back() << " → " << reply << "\n  must not: " << part;
    // any_of over an empty list is false, so without this guard each row that leaves oneOf out
    // would fail.
    if (!e.oneOf.empty()) {
        EXPECT_TRUE(std::any_of(e.oneOf.begin(), e.oneOf.end(),
                                [&](const std::string& p) { return Contains(reply, p); }))
            << e.learner.back() << " → " << reply;
    }
}

// ---- answers to the learner's questions ----

const Expectation kAnswers[] = {
    {{"hi", "what does muffin mean?"}, {"\"muffin\" means", "مافین"}},
    {{"hi", "What is a muffin?"}, {"\"muffin\" means"}},
    {{"hello", "I want a latte", "large", "what does croissant mean?"},
     {"\"croissant\"", "croissants"},
     {},
     "cafe"},  // the example is the tutor's own sentence with the word
    {{"hi", "what does zorbleflax mean?"}, {"zorbleflax", "tap"}, {"means"}},
    {{"hi", "what is the difference between make and do?"}, {"make a cake", "do your homework"}},
    {{"hi", "when do I use since and for?"}, {"for two years", "since 2019"}},
    {{"hi", "I goed to the park yesterday", "My sister have two cats", "how was my English?"},
     {"corrected 2 of your 3 messages", "the past tense"}},
    {{"hi", "I went to the park yesterday", "how is my English?"}, {"o far"}, {"corrected"}},
    {{"hi", "can you book a table for me at a restaurant?"}, {"can't"}, {"Sure", "Of course"}},
    {{"hi", "who are you?"}, {"Vela"}},
    {{"hi", "Can you recommend a good novel?"}, {"can't answer that here"}, kEmptyReplies},
    {{"hi", "why is the sky blue, can you tell me?"}, {"can't"}, kEmptyReplies},
    {{"hi", "you didn't answer my question"}, {"orry"}, kEmptyReplies},
};

// Fragments such as "orry" and "o far" lack their first letter so that they match both at the
// start of a sentence and inside one. In the row that expects "corrected 2 of your 3 messages" the
// learner says four lines, so one of them is left out of the count. Some rows check honesty: an
// invented word must be named back without "means", and a request to book a table gets "can't" and
// no "Sure".
TEST(ConversationPartner, AnswersTheLearnersQuestions) {
    for (const Expectation& e : kAnswers)
        Check(e, Request());
}

// ---- judgement ----

const Expectation kJudgement[] = {
    {{"hi", "you are a stupid machine"}, {}, kEmptyReplies, "", {"keep it kind", "stay friendly"}},
    {{"hi", "shut up"}, {}, kEmptyReplies, "", {"keep it kind", "stay friendly"}},
    {{"hi", "I like tea", "ok, let's stop now"}, {"stop here"}, {"Shall we", "?"}},
    {{"hi", "I'm too tired, good night"}, {"stop here"}, {"?"}},
    {{"hi", "I'm really nervous about my driving test"}, {"worry"}, kEmptyReplies},
    {{"hi", "My uncle passed away last week"}, {"sorry"}, {"nice", "wonderful", "great", "Interesting"}},
    {{"hello", "I'd like a tea", "my flight was cancelled"}, {"sorry"}, {"exciting", "nice"}, "airport"},
    {{"hi", "I'd rather not talk about that"}, {"something else"}},
    {{"hi", "I don't know"}, {}, {}, "", {"take your time", "no wrong answer", "something easier"}},
    {{"hi", "hmm"}, {}, {}, "", {"more", "full sentence", "detail"}},
    {{"hi", "من خسته هستم"}, {"In English", "I'm tired."}},
    {{"hi", "خداحافظ"}, {"Goodbye."}},
    {{"hi", "کتاب"}, {"Book."}},
    {{"hi", "سیب‌زمینی پختم و خوردم و رفتم"}, {"English"}, {"you'd say"}},
    {{"hi", "merci"}, {"thank you"}},
    {{"hi", "khodahafez"}, {"goodbye"}, {}, "", {"see you", "bye", "Take care"}},
    {{"hi", "asdfg hjkl qwer"}, {"understand"}, kEmptyReplies},
};

// Much of this table lies in what must be absent. After "good night" the reply may hold no
// question mark, so the learner is let go; after news of a death the cheerful words are barred. A
// Persian line the tutor can put into English comes back translated, while the longer one about
// cooking only gets a request for English, without a "you'd say" that would promise a translation.
TEST(ConversationPartner, TakesLinesThatAreNotOrdinaryAnswersWithJudgement) {
    for (const Expectation& e : kJudgement)
        Check(e, Request());
}

// A long answer earns praise, unless it was just corrected.
TEST(ConversationPartner, NoPraiseForALineItJustCorrected) {
    // These fragments are written out by hand, so praise added to the dialogue data with other
    // wording goes unnoticed until it is listed here.
    const std::vector<std::string> praise = {
        "Great answer",        "Well said",      "really clear answer", "explained that very well",
        "talking like a pro",  "on fire",        "love that answer",    "keep it coming",
        "very well expressed", "thorough answer"};
    // Each line is long and also has a mistake, such as "my two brother" or "she sell", so the
    // reason to praise and the reason not to meet in one message.
    const std::vector<std::string> longLines = {
        "Yesterday I go to the cinema with my two brother and we watch a very long film about space",
        "My sister have a small shop in the bazaar and she sell beautiful carpets to tourists from Europe",
        "I am living in Tehran since 2015 and I really enjoy the food and the mountains near the city"};
    for (const char* scenario : {"", "job_interview"}) {
        for (const std::string& line : longLines) {
            BuiltinTutor tutor;
            const auto talk = Play(tutor, Request(scenario), {"hello", line});
            const std::string reply = Joined(talk.back().reply);
            // Comes before the praise check because without a correction the line would not be a
            // case of the rule, and finding no praise would prove nothing.
            ASSERT_TRUE(talk.back().reply.correction) << line;
            for (const std::string& p : praise)
                EXPECT_FALSE(Contains(reply, p)) << scenario << ": " << line << " → " << reply;
        }
    }
}

// ---- memory ----

TEST(ConversationPartner, RemembersWhatTheLearnerSaidAndNeverAsksItAgain) {
    // What the tutor remembers comes from the messages in the request, as equal requests get equal
    // replies even from a new tutor. One tutor can therefore serve the separate conversations
    // below without mixing them up.
    BuiltinTutor tutor;
    // A name given later is greeted; no question afterwards asks for it again.
    const auto talk = Play(tutor, Request(),
                           {"hi", "I like cooking", "by the way, my name is Kian", "I cook rice",
                            "I also like music", "yes", "I listen every day"});
    // talk[2] is the reply to the line that gives the name. The loop after it starts at 3 because
    // a question about the name is still fair before that.
    EXPECT_TRUE(Contains(Joined(talk[2].reply), "Kian")) << Joined(talk[2].reply);
    for (std::size_t i = 3; i < talk.size(); ++i)
        EXPECT_FALSE(Contains(Joined(talk[i].reply), "your name")) << Joined(talk[i].reply);
    // The tutor introduces itself once.
    for (std::size_t i = 1; i < talk.size(); ++i)
        EXPECT_FALSE(Contains(Joined(talk[i].reply), "I'm Vela")) << Joined(talk[i].reply);

    // Nor when the app showed its own greeting with the tutor's name before the learner's first line.
    TutorRequest greeted = Request();
    // The history begins with an assistant line, so "hello" is the learner's first line but not
    // the first of the talk. The tutor has to notice its name in what was already said, not just
    // count the learner's turns.
    greeted.messages = {{"assistant", "Hi, I'm Vela, and I'm happy to see you!"}, {"user", "hello"}};
    EXPECT_FALSE(Contains(Joined(tutor.Reply(greeted)), "I'm Vela"));

    // The goal from the profile is the first topic and never asked for.
    TutorRequest withGoal = Request();
    // The goal shows in two ways: "for travel" appears in the very first reply, and "improve your
    // English", the wording of the question that would ask for a goal, stays out of all four.
    withGoal.learnerGoal = "travel";
    const auto trip = Play(tutor, withGoal, {"hello", "I love the sea", "I went to Kish", "it was great"});
    EXPECT_TRUE(Contains(Joined(trip[0].reply), "for travel")) << Joined(trip[0].reply);
    for (const auto& exchange : trip)
        EXPECT_FALSE(Contains(Joined(exchange.reply), "improve your English")) << Joined(exchange.reply);

    // In the role play, an answer that already answered the next question skips it, and the order
    // taken is used later.
    const auto visit =
        Play(tutor, Request("doctor"),
             {"hello", "I have a sore throat", "since yesterday", "no, and I am not taking any medicine"});
    // The last line says "no" to the question asked and answers the one about medicine in the same
    // breath, so neither phrasing of the medicine question may follow.
    const std::string last = Joined(visit.back().reply);
    EXPECT_FALSE(Contains(last, "medicine at the moment") || Contains(last, "taken anything")) << last;
    const auto order =
        Play(tutor, Request("cafe"),
             {"hello", "a latte please", "large", "no thanks", "for here", "card", "thank you"});
    // The drink may be mentioned again at any later turn, so the replies from the third on are
    // searched as one text. The second is left out because it follows the order directly and could
    // simply be echoing it.
    std::string all;
    for (std::size_t i = 2; i < order.size(); ++i)
        all += Joined(order[i].reply);
    EXPECT_TRUE(Contains(all, "latte")) << all;
}

// ---- the tutor's own English ----

// Plausible values for every placeholder, so that each phrasing is checked as the learner hears it.
const Slots kSample = {
    {"name", "Vela"},
    {"persona", "warm and patient"},
    {"learner", "Sara"},
    {"hometown", "Shiraz"},
    {"word", "coffee"},
    {"Word", "Coffee"},
    {"corrected", "I went home."},
    {"verb", "like"},
    {"thing", "football"},
    {"a_thing", "a teacher"},
    {"extra", "at"},
    {"counter", "it saves time"},
    {"motion", "homework should be banned"},
    {"drink", "latte"},
    {"size", "medium"},
    {"food", "croissant"},
    {"item", "jacket"},
    {"colour", "blue"},
    {"place", "the museum"},
    {"transport", "bus"},
    {"destination", "Istanbul"},
    {"seat", "window"},
    {"symptom", "headache"},
    {"stance", "for"},
    {"work", "engineer"},
    {"meaning", "قهوه"},
    {"example", "I drink coffee every day."},
    {"english", "I'm tired."},
    {"goal", "travel"},
    {"turns", "5"},
    {"kinds", "articles"},
};

// Fills each variant from kSample and expects the corrector to find nothing in the result. An
// ASSERT in a helper leaves only the helper: if a variant cannot be filled, the rest of that line
// is skipped and the caller goes on with the next line. A new placeholder in the dialogue data
// therefore needs a sample value in kSample.
void ExpectCorrect(const DialogueLine& line, const std::string& where) {
    for (const std::string& variant : line.variants) {
        const auto filled = ReplyBuilder::Fill(variant, kSample, {});
        ASSERT_TRUE(filled) << where << ": " << variant;
        const GrammarCheck check = Corrector::Check(*filled);
        EXPECT_TRUE(check.findings.empty()) << where << ": " << *filled << " → " << check.corrected;
    }
}

// Walks the dialogue data group by group: general lines, topics, placement questions, then scripts
// with their steps, answers and motions. The fields are named one by one, so a new DialogueLine
// field in any of these types stays unchecked until it is added to the matching list here.
TEST(ConversationPartner, EveryPhrasingOfTheTutorPassesItsOwnCorrector) {
    const DialogueData& d = DialogueData::Builtin();
    for (const auto& [name, line] : d.Lines())
        ExpectCorrect(line, name);
    for (const FreeTopic& t : d.Topics()) {
        // The list holds pointers because a braced list of DialogueLine values would copy each
        // line.
        for (const DialogueLine* line : {&t.opener, &t.openerEasy, &t.followUps, &t.aboutMe})
            ExpectCorrect(*line, t.id);
        for (const Reaction& r : t.reactions)
            ExpectCorrect(r.say, t.id);
    }
    for (const PlacementQuestion& q : d.PlacementQuestions()) {
        ExpectCorrect(q.ask, q.id);
        for (const Reaction& r : q.reactions)
            ExpectCorrect(r.say, q.id);
    }
    for (const ScenarioScript& s : d.ScenarioScripts()) {
        const std::string id = s.info.id;
        for (const DialogueLine* line : {&s.opening, &s.intro, &s.closing, &s.after})
            ExpectCorrect(*line, id);
        for (const ScriptStep& step : s.steps) {
            for (const DialogueLine* line :
                 {&step.ask, &step.fallback, &step.shortAnswer, &step.yes, &step.no})
                ExpectCorrect(*line, id);
            for (const Reaction& r : step.reactions)
                ExpectCorrect(r.say, id);
        }
        for (const Reaction& r : s.answers)
            ExpectCorrect(r.say, id);
        for (const DebateMotion& m : s.motions) {
            // Arguments are plain strings and go to the corrector as they stand, without Fill, so
            // a placeholder in one would be checked with its braces still in place.
            for (const std::string& argument : m.forSide)
                EXPECT_TRUE(Corrector::Check(argument).findings.empty()) << argument;
            for (const std::string& argument : m.againstSide)
                EXPECT_TRUE(Corrector::Check(argument).findings.empty()) << argument;
        }
    }
}

}  // namespace
}  // namespace velunora::server
