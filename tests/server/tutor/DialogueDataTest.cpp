// The authored dialogue data: every phrasing is one sentence the tutor can say as it stands, with only
// placeholders the tutor knows how to fill, and every line the code asks for exists.
#include "server/tutor/DialogueData.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace velunora::server {
namespace {

// Lists the names that may stand between braces in a phrasing, written without the braces and
// matched with case, so "word" and "Word" are two entries. A phrasing or a reaction slot that uses
// a new name fails the tests below until the name is added here.
const std::set<std::string> kPlaceholders = {
    "name",  "persona", "learner", "hometown",  "word",        "Word",  "corrected", "verb",
    "thing", "a_thing", "extra",   "counter",   "motion",      "drink", "size",      "food",
    "item",  "colour",  "place",   "transport", "destination", "seat",  "symptom",   "stance",
    "work",  "meaning", "example", "english",   "goal",        "turns", "kinds"};

// Placeholders filled with a whole sentence of its own, end mark included.
bool EndsWithSentenceSlot(const std::string& v) {
    // These phrasings end in a closing brace, so the test for an end mark would reject them. Other
    // placeholders get no such pass: a phrasing ending in "{word}" still needs its own mark after
    // the brace.
    return v.ends_with("{corrected}") || v.ends_with("{english}") || v.ends_with("{example}");
}

// Applies the shared rules to each variant of a line. It returns void because gtest's fatal
// assertions need that; a fatal failure leaves this helper, and the calling test goes on with its
// next line. The second argument is a label for the failure message.
void ExpectSayable(const DialogueLine& line, const std::string& where) {
    ASSERT_FALSE(line.variants.empty()) << where;
    for (const std::string& v : line.variants) {
        // Protects the call to back() below, which is undefined on an empty string.
        ASSERT_FALSE(v.empty()) << where;
        const char last = v.back();
        EXPECT_TRUE(last == '.' || last == '!' || last == '?' || EndsWithSentenceSlot(v))
            << where << ": " << v;
        // One sentence: no sentence end followed by more words.
        for (std::size_t i = 0; i + 2 < v.size(); ++i) {
            // In "Hi! How are you?" the mark at index 2 is followed by a space at 3 and more text,
            // so it is reported. A time such as "7.30" passes because a digit follows the dot, but
            // an abbreviation such as "e.g. this" would be reported too. Writing the bound as i +
            // 2 < size avoids an unsigned underflow on short strings.
            if ((v[i] == '.' || v[i] == '!' || v[i] == '?') && v[i + 1] == ' ')
                ADD_FAILURE() << where << ": " << v;
        }
        for (std::size_t open = v.find('{'); open != std::string::npos; open = v.find('{', open + 1)) {
            const std::size_t close = v.find('}', open);
            // Fatal because the length computed below makes no sense without a closing brace.
            ASSERT_NE(close, std::string::npos) << where << ": " << v;
            // For "Hi {name}!" open is 3 and close is 8, so 4 characters from index 4 give "name".
            // Empty braces give an empty name, which is not in the set and fails.
            EXPECT_TRUE(kPlaceholders.contains(v.substr(open + 1, close - open - 1))) << where << ": " << v;
        }
    }
}

// Walks all the built-in data: named lines, topics, placement questions and scenarios. Since
// ExpectSayable rejects a line without variants, passing a field to it also makes that field
// mandatory.
TEST(DialogueData, EveryPhrasingIsOneCompleteSentence) {
    const DialogueData& d = DialogueData::Builtin();
    for (const auto& [name, line] : d.Lines())
        ExpectSayable(line, "line " + name);
    for (const FreeTopic& t : d.Topics()) {
        ExpectSayable(t.opener, t.id);
        ExpectSayable(t.openerEasy, t.id);
        ExpectSayable(t.followUps, t.id);
        ExpectSayable(t.aboutMe, t.id);
        for (const Reaction& r : t.reactions)
            ExpectSayable(r.say, t.id);
    }
    for (const PlacementQuestion& q : d.PlacementQuestions()) {
        ExpectSayable(q.ask, q.id);
        for (const std::string& v : q.ask.variants) {
            // Stricter than the general rule, which would also accept a full stop or an
            // exclamation mark: each way of asking must end as a question.
            EXPECT_EQ(v.back(), '?') << v;
        }
    }
    for (const ScenarioScript& s : d.ScenarioScripts()) {
        // Goes through pointers so that the four lines can share one loop without being copied.
        for (const DialogueLine* line : {&s.opening, &s.intro, &s.closing, &s.after}) {
            ExpectSayable(*line, s.info.id);
        }
        for (const ScriptStep& step : s.steps) {
            ExpectSayable(step.ask, s.info.id);
            for (const std::string& v : step.ask.variants) {
                EXPECT_EQ(v.back(), '?') << s.info.id << ": " << v;
            }
            ExpectSayable(step.fallback, s.info.id);
            ExpectSayable(step.shortAnswer, s.info.id);
            for (const Reaction& r : step.reactions) {
                // A reaction inside a step may have nothing to say, so its line is checked when
                // there is one. Reactions of topics and scenario answers get no such exception.
                if (!r.say.Empty()) ExpectSayable(r.say, s.info.id);
                // A slot without a fixed value must carry a known placeholder name. When a value
                // is given, the slot's name is not checked against the list.
                if (!r.slot.empty() && r.value.empty()) {
                    EXPECT_TRUE(kPlaceholders.contains(r.slot)) << r.slot;
                }
            }
        }
        for (const Reaction& r : s.answers)
            ExpectSayable(r.say, s.info.id);
        // Both sides of a debate need text; one empty side is enough to fail.
        for (const DebateMotion& m : s.motions)
            EXPECT_FALSE(m.forSide.empty() || m.againstSide.empty());
    }
}

// Lines are looked up by name, so a renamed or deleted entry shows up here by its name. The checks
// are non-fatal, which lets one run list all the absent names.
TEST(DialogueData, HasEveryLineTheTutorAsksFor) {
    const DialogueData& d = DialogueData::Builtin();
    for (const char* name : {"greeting",
                             "greeting_again",
                             "introduce",
                             "nice_to_meet_named",
                             "thanks_reply",
                             "good_news",
                             "problem",
                             "feeling_good",
                             "feeling_bad",
                             "how_are_you_reply",
                             "who_are_you",
                             "persona",
                             "where_from",
                             "how_old",
                             "are_you_real",
                             "about_you",
                             "cant_answer",
                             "cant_help",
                             "english_offer",
                             "stop",
                             "stop_bye",
                             "rude",
                             "nonsense",
                             "unanswered",
                             "sad_news",
                             "sad_news_offer",
                             "worry",
                             "worry_more",
                             "refusal",
                             "meaning",
                             "meaning_example",
                             "meaning_unknown",
                             "make_do_make",
                             "make_do_do",
                             "since_for_for",
                             "since_for_since",
                             "english_summary_clean",
                             "english_summary_one",
                             "english_summary",
                             "english_summary_close",
                             "goal_topic",
                             "goodbye",
                             "repeat",
                             "dont_know",
                             "praise",
                             "ack",
                             "short_answer",
                             "yes_more",
                             "no_why",
                             "new_topic",
                             "back_to_step",
                             "correction_recast",
                             "correction_note",
                             "placement_greeting",
                             "placement_explain",
                             "placement_where_from",
                             "placement_short",
                             "placement_ack",
                             "placement_no_answer",
                             "placement_closing",
                             "placement_closing_praise",
                             "placement_done",
                             "english_please",
                             "help_offer"}) {
        EXPECT_TRUE(d.HasLine(name)) << name;
    }
    for (const char* pattern : {"like", "like_to", "dislike", "went", "going_to", "want", "student", "job",
                                "work_at", "live", "favourite", "have", "can", "play", "study", "watched"}) {
        // The prefix is added here, so "like" stands for the line "follow_up_like".
        EXPECT_TRUE(d.HasLine(std::string("follow_up_") + pattern)) << pattern;
    }
    // The number of placement questions is exact, so adding or removing one means changing this
    // line. For topics there is just a lower bound, and new ones can be added freely.
    EXPECT_EQ(d.PlacementQuestions().size(), 7u);
    EXPECT_GE(d.Topics().size(), 8u);
}

// Starts from a small pair that loads, then breaks one input at a time. The constructor takes the
// scenarios first and the conversation second.
TEST(DialogueData, RejectsBrokenData) {
    // Loads with no lines and no placement questions, so the constructor does not insist on the
    // names that the test above looks up.
    const char* conversation = R"({"lines": {}, "topics": [{"id": "t", "keywords": ["x"], "opener": ["Hi?"],
        "opener_easy": ["Hi?"], "follow_ups": ["Why?"], "about_me": ["Me."]}], "placement": []})";
    const char* script = R"({"scenarios": [{"id": "s", "title_en": "S", "title_fa": "س", "min_level": "A1",
        "minutes": 5, "opening": ["Hi."], "intro": ["I'm {name}."], "closing": ["Bye."], "after": ["More?"],
        "steps": [{"ask": ["What?"], "fallback": ["Ok."], "short": ["More?"]}]}]})";
    // The control: if this pair stopped loading, the exceptions expected below would prove nothing
    // about the broken parts.
    EXPECT_NO_THROW(DialogueData(script, conversation));
    // Text that is not valid JSON must surface as std::runtime_error or a type derived from it.
    EXPECT_THROW(DialogueData("{", conversation), std::runtime_error);
    EXPECT_THROW(DialogueData(R"({"scenarios": [{"id": "s"}]})", conversation), std::runtime_error);
    // Swaps the 7 characters of the quoted key for 7 others, so the JSON stays well formed and the
    // absence of "steps" is what must be noticed.
    const std::string noSteps =
        std::string(script).replace(std::string(script).find("\"steps\""), 7, "\"stepz\"");
    EXPECT_THROW(DialogueData(noSteps, conversation), std::runtime_error);
    // This is the scenarios argument, with an empty list; the emotion name that must be refused,
    // "Angry", is in the conversation argument below.
    const std::string badEmotion = std::string(R"({"scenarios": []})");
    EXPECT_THROW(
        DialogueData(badEmotion, R"({"lines": {"x": {"emotion": "Angry", "say": ["Hm."]}}, "topics": [],
        "placement": []})"),
        std::runtime_error);
}

}  // namespace
}  // namespace velunora::server
