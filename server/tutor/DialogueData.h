// What the built-in tutor says, authored as data in server/data/: the scenario scripts, the free
// conversation topics, the placement questions and the common lines (greetings, praise, prompts).
// Lines carry {placeholders} that the tutor fills: {name} (the tutor), {learner}, {word} (the keyword a
// reaction matched) and the slots a script collects ({drink}, {symptom}, …).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "server/tutor/Emotion.h"
#include "server/tutor/Scenarios.h"

namespace velunora::server {

// One thing to say, in alternative phrasings; each phrasing is exactly one sentence.
struct DialogueLine {
    std::vector<std::string> variants;
    Emotion emotion = Emotion::Neutral;
    bool Empty() const { return variants.empty(); }
};

// Said when the learner's words contain one of the keywords (whole words or phrases, lower case).
// A reaction may remember what was matched: slot = the keyword itself (title-cased when title is set,
// for cities), or value when one is given.
struct Reaction {
    std::vector<std::string> keywords;
    std::string slot, value;
    bool title = false;
    DialogueLine say;
};

// One turn of a script: the tutor's question and how it takes the answer.
struct ScriptStep {
    DialogueLine ask;
    std::vector<Reaction> reactions;
    DialogueLine fallback;     // the answer matched no reaction
    DialogueLine shortAnswer;  // the answer was a word or two: a hint, then the question again
    DialogueLine yes, no;      // for yes/no questions
};

// A debate motion with arguments for each side; the tutor argues the side the learner does not take.
struct DebateMotion {
    std::string text;
    std::vector<std::string> forSide, againstSide;
};

struct ScenarioScript {
    ScenarioInfo info;
    DialogueLine opening, intro, closing, after;
    std::vector<ScriptStep> steps;
    std::vector<Reaction> answers;  // replies to the learner's own questions, in role
    std::map<std::string, std::string> slotDefaults;
    std::vector<DebateMotion> motions;
};

struct FreeTopic {
    std::string id;
    std::vector<std::string> keywords;
    DialogueLine opener, openerEasy, followUps, aboutMe;
    std::vector<Reaction> reactions;
};

struct PlacementQuestion {
    std::string id;
    DialogueLine ask;
    std::vector<Reaction> reactions;
};

class DialogueData {
  public:
    // Reads the two JSON documents; throws std::runtime_error naming the first thing that is missing
    // or malformed (an empty line, an unknown emotion, a script without steps).
    DialogueData(std::string_view scenariosJson, std::string_view conversationJson);

    // The data built into the binary from server/data/scenarios.json and conversation.json.
    static const DialogueData& Builtin();

    const std::vector<ScenarioScript>& ScenarioScripts() const { return scenarios; }
    const ScenarioScript* Scenario(std::string_view id) const;
    const std::vector<FreeTopic>& Topics() const { return topics; }
    const std::vector<PlacementQuestion>& PlacementQuestions() const { return placement; }
    // A common line by name ("greeting", "praise", …); throws std::out_of_range for an unknown name.
    const DialogueLine& Line(std::string_view name) const;
    bool HasLine(std::string_view name) const { return lines.contains(std::string(name)); }
    const std::map<std::string, DialogueLine>& Lines() const { return lines; }

  private:
    std::vector<ScenarioScript> scenarios;
    std::vector<FreeTopic> topics;
    std::vector<PlacementQuestion> placement;
    std::map<std::string, DialogueLine> lines;
};

}  // namespace velunora::server
