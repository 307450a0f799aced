/*
 * Turns two JSON texts into the tutor's scripts, topics, placement questions and named lines, and
 * rejects bad data while loading. Small readers each take a JSON value and a path such as
 * "cafe.steps[2].ask", so an error can say where it arose. The constructor runs them over both
 * documents and fills the containers that the lookups later read. Builtin keeps one shared
 * instance for the whole process.
 */
#include "server/tutor/DialogueData.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace velunora::server {
namespace embedded {
std::string_view ScenariosJson();
std::string_view ConversationJson();
}  // namespace embedded

namespace {

using nlohmann::json;

// Throws a plain runtime_error, which is not a json::exception, so it passes through the
// constructor's catch blocks with its exact path intact.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw std::runtime_error("dialogue data: " + where + ": " + what);
}

// An empty list is accepted here and comes back as an empty vector; callers that need at least one
// entry check for it themselves. A missing key arrives as null and fails as not being a list.
std::vector<std::string> Strings(const json& value, const std::string& where) {
    if (!value.is_array()) Fail(where, "expected a list of texts");
    std::vector<std::string> out;
    for (const json& item : value) {
        if (!item.is_string() || item.get<std::string>().empty()) Fail(where, "expected a non-empty text");
        out.push_back(item.get<std::string>());
    }
    return out;
}

// A line is either a list of phrasings or {"emotion": …, "say": [...]}.
DialogueLine ReadLine(const json& value, const std::string& where, Emotion fallbackEmotion,
                      bool required = true) {
    DialogueLine line;
    line.emotion = fallbackEmotion;
    // Null means the key was absent. An optional line then stays without variants but still
    // carries the fallback emotion.
    if (value.is_null()) {
        if (required) Fail(where, "missing");
        return line;
    }
    if (value.is_object()) {
        if (value.contains("emotion")) {
            const auto emotion = EmotionFromName(value.at("emotion").get<std::string>());
            if (!emotion) Fail(where, "unknown emotion " + value.at("emotion").dump());
            line.emotion = *emotion;
        }
        // An object without "say" counts as an empty list, so it passes for an optional line and
        // fails below as "no phrasings" for a required one.
        line.variants = Strings(value.value("say", json::array()), where);
    } else {
        line.variants = Strings(value, where);
    }
    if (required && line.variants.empty()) Fail(where, "no phrasings");
    return line;
}

// Gives null for an absent key, so the readers can report the full path instead of a bare JSON
// exception. The result is a copy, not a reference into the document.
json Member(const json& object, const char* key) {
    return object.contains(key) ? object.at(key) : json();
}

// Absent reactions give an empty list, and file order is kept. The index goes into the path, so
// the second entry under "cafe.answers" is reported as "cafe.answers[1]".
std::vector<Reaction> ReadReactions(const json& value, const std::string& where, Emotion fallbackEmotion) {
    std::vector<Reaction> out;
    if (value.is_null()) return out;
    if (!value.is_array()) Fail(where, "expected a list of reactions");
    for (std::size_t i = 0; i < value.size(); ++i) {
        const json& r = value[i];
        const std::string at = where + "[" + std::to_string(i) + "]";
        Reaction reaction;
        reaction.keywords = Strings(Member(r, "keywords"), at + ".keywords");
        if (reaction.keywords.empty()) Fail(at, "no keywords");
        reaction.slot = r.value("slot", "");
        reaction.value = r.value("value", "");
        reaction.title = r.value("title", false);
        // The reaction object itself is read as the line, since "emotion" and "say" sit beside
        // "keywords". Having a "slot" key makes the phrasing optional: {"keywords": ["tea"],
        // "slot": "drink"} loads with an empty say, while the same entry without "slot" fails.
        reaction.say = ReadLine(r, at, fallbackEmotion, !r.contains("slot"));
        out.push_back(std::move(reaction));
    }
    return out;
}

ScenarioScript ReadScenario(const json& s) {
    ScenarioScript script;
    const std::string id = s.value("id", "");
    if (id.empty()) Fail("scenarios", "a script without id");
    script.info = {id, s.value("title_en", ""), s.value("title_fa", ""), s.value("min_level", ""),
                   s.value("minutes", 0)};
    // Absent fields were defaulted to "" or 0 above, so this one test catches both missing and
    // blank values.
    if (script.info.title_en.empty() || script.info.title_fa.empty() || script.info.min_level.empty() ||
        script.info.minutes <= 0) {
        Fail(id, "title_en, title_fa, min_level and minutes are required");
    }
    script.opening = ReadLine(Member(s, "opening"), id + ".opening", Emotion::Happy);
    script.intro = ReadLine(Member(s, "intro"), id + ".intro", Emotion::Happy);
    script.closing = ReadLine(Member(s, "closing"), id + ".closing", Emotion::Happy);
    script.after = ReadLine(Member(s, "after"), id + ".after", Emotion::Neutral);
    script.answers = ReadReactions(Member(s, "answers"), id + ".answers", Emotion::Neutral);
    // The named copy must outlive the loop, because items() only refers to the JSON it is called
    // on; calling it directly on the temporary from value() could leave it dangling.
    const json slots = s.value("slots", json::object());
    for (const auto& [slot, value] : slots.items()) {
        script.slotDefaults[slot] = value.get<std::string>();
    }
    const json steps = Member(s, "steps");
    if (!steps.is_array() || steps.empty()) Fail(id, "a script needs steps");
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const json& st = steps[i];
        const std::string at = id + ".steps[" + std::to_string(i) + "]";
        ScriptStep step;
        step.ask = ReadLine(Member(st, "ask"), at + ".ask", Emotion::Neutral);
        step.reactions = ReadReactions(Member(st, "reactions"), at + ".reactions", Emotion::Neutral);
        step.fallback = ReadLine(Member(st, "fallback"), at + ".fallback", Emotion::Neutral);
        step.shortAnswer = ReadLine(Member(st, "short"), at + ".short", Emotion::Encouraging);
        // Only yes and no may be absent from a step; their Empty() then returns true. The other
        // lines are required.
        step.yes = ReadLine(Member(st, "yes"), at + ".yes", Emotion::Happy, false);
        step.no = ReadLine(Member(st, "no"), at + ".no", Emotion::Neutral, false);
        script.steps.push_back(std::move(step));
    }
    // Motions are optional, but each one present needs a text and at least one argument per side.
    const json motions = s.value("motions", json::array());
    for (const json& m : motions) {
        DebateMotion motion{m.value("text", ""), Strings(Member(m, "for"), id + ".motions.for"),
                            Strings(Member(m, "against"), id + ".motions.against")};
        if (motion.text.empty() || motion.forSide.empty() || motion.againstSide.empty()) {
            Fail(id, "a motion needs a text and arguments for both sides");
        }
        script.motions.push_back(std::move(motion));
    }
    return script;
}

}  // namespace

DialogueData::DialogueData(std::string_view scenariosJson, std::string_view conversationJson) {
    json scenarioDoc, conversationDoc;
    // Syntax errors are caught apart from the shape errors below, so the message starts with
    // "json" or "structure" accordingly.
    try {
        scenarioDoc = json::parse(scenariosJson);
        conversationDoc = json::parse(conversationJson);
    } catch (const json::exception& e) {
        Fail("json", e.what());
    }
    // A missing top-level key or a value of the wrong type throws a json::exception from at() or
    // get(), which becomes the same runtime_error type that Fail uses elsewhere.
    try {
        for (const json& s : scenarioDoc.at("scenarios"))
            scenarios.push_back(ReadScenario(s));

        for (const auto& [name, value] : conversationDoc.at("lines").items()) {
            lines.emplace(name, ReadLine(value, "lines." + name, Emotion::Neutral));
        }
        for (const json& t : conversationDoc.at("topics")) {
            FreeTopic topic;
            topic.id = t.value("id", "");
            const std::string at = "topics." + topic.id;
            topic.keywords = Strings(Member(t, "keywords"), at + ".keywords");
            topic.opener = ReadLine(Member(t, "opener"), at + ".opener", Emotion::Neutral);
            topic.openerEasy = ReadLine(Member(t, "opener_easy"), at + ".opener_easy", Emotion::Neutral);
            topic.followUps = ReadLine(Member(t, "follow_ups"), at + ".follow_ups", Emotion::Neutral);
            topic.aboutMe = ReadLine(Member(t, "about_me"), at + ".about_me", Emotion::Happy);
            topic.reactions = ReadReactions(Member(t, "reactions"), at + ".reactions", Emotion::Neutral);
            topics.push_back(std::move(topic));
        }
        for (const json& q : conversationDoc.at("placement")) {
            PlacementQuestion question;
            question.id = q.value("id", "");
            question.ask = ReadLine(Member(q, "ask"), "placement." + question.id, Emotion::Neutral);
            question.reactions =
                ReadReactions(Member(q, "reactions"), "placement." + question.id, Emotion::Neutral);
            placement.push_back(std::move(question));
        }
    } catch (const json::exception& e) {
        Fail("structure", e.what());
    }
    // Topics may not be empty, whereas empty "scenarios" and "placement" arrays are accepted.
    if (topics.empty()) Fail("topics", "no free conversation topics");
}

// Built on the first call, with thread-safe initialization. If loading throws, nothing is kept and
// the next call tries again.
const DialogueData& DialogueData::Builtin() {
    static const DialogueData data(embedded::ScenariosJson(), embedded::ConversationJson());
    return data;
}

// Returns null for an unknown id. The pointer refers into this object's vector, so it must not
// outlive the DialogueData.
const ScenarioScript* DialogueData::Scenario(std::string_view id) const {
    for (const ScenarioScript& s : scenarios) {
        if (s.info.id == id) return &s;
    }
    return nullptr;
}

// The map is keyed by std::string with the default comparison, so the view is copied into a string
// for the lookup.
const DialogueLine& DialogueData::Line(std::string_view name) const {
    const auto it = lines.find(std::string(name));
    if (it == lines.end()) throw std::out_of_range("dialogue data: no line named " + std::string(name));
    return it->second;
}

}  // namespace velunora::server
