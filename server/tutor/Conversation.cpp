/*
 * Turns one raw chat request into the prepared state that the conversation kinds read. The
 * constructor walks the messages once in order: tutor lines are cleaned and kept, and each learner
 * message is cleaned, checked by Corrector and stored at the same index in learner, corrected,
 * findings and tutorSaidBefore. Later queries index those vectors by turn, so the four must keep
 * equal lengths. The seed mixes scenario, first learner message and tutor name, none of which
 * changes when messages are appended, so a replayed turn draws the same wording again.
 */
#include "server/tutor/Conversation.h"

#include "engine/io/StringUtil.h"
#include "server/tutor/Corrector.h"

#include <algorithm>
#include <initializer_list>

namespace velunora::server {
namespace {

// Names and personas come from the client: keep them short and free of braces and line breaks so that
// they can neither break a sentence apart nor look like a placeholder.
std::string Clean(std::string_view text, std::size_t maxBytes) {
    std::string out;
    for (const char c : text) {
        if (c == '{' || c == '}' || c == '\n' || c == '\r' || c == '\t') {
            out += ' ';
        } else {
            out += c;
        }
    }
    out = std::string(engine::Trim(out));
    if (out.size() > maxBytes) {
        // A plain cut at maxBytes could fall inside a multi-byte character. With maxBytes 40 and a
        // two-byte character at bytes 39 and 40, out[40] is a continuation byte (10xxxxxx), so cut
        // steps back to 39 and the character is dropped whole.
        std::size_t cut = maxBytes;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;  // whole UTF-8 chars
        out.resize(cut);
    }
    return out;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    return out;
}

// "Warm, patient and a little humorous." → "warm, patient and a little humorous", when the persona is
// a short plain description that reads well after "People say I'm"; "" otherwise.
std::string PersonaPhrase(const std::string& persona) {
    if (persona.empty() || persona.size() > 80) return {};
    std::string phrase = persona;
    while (!phrase.empty() && (phrase.back() == '.' || phrase.back() == '!' || phrase.back() == ' '))
        phrase.pop_back();
    const bool plain = std::all_of(phrase.begin(), phrase.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ' || c == ',' || c == '-' ||
               c == '\'';
    });
    if (!plain || phrase.empty() || phrase.find_first_of(".!?") != std::string::npos) return {};
    // Descriptions of traits ("warm, patient") read well there; sentences about someone do not.
    const std::string lower = Lower(phrase);
    for (const std::string_view opener : {"i ", "you ", "she ", "he ", "they ", "my ", "the ", "this "}) {
        if (lower.starts_with(opener)) return {};
    }
    // The phrase lands in mid-sentence, so a leading capital is lowered. A second capital marks an
    // acronym, which is left as it is.
    if (phrase.front() >= 'A' && phrase.front() <= 'Z' &&
        (phrase.size() < 2 || !(phrase[1] >= 'A' && phrase[1] <= 'Z'))) {
        phrase.front() = static_cast<char>(phrase.front() - 'A' + 'a');
    }
    return phrase;
}

std::vector<std::string> Styles(const std::string& persona) {
    const std::string p = Lower(persona);
    // Matching is by substring, so "humor" also covers "humorous". A persona can earn several
    // styles, and their fixed order here decides the order of the candidates in Line.
    const auto any = [&p](std::initializer_list<std::string_view> words) {
        return std::any_of(words.begin(), words.end(),
                           [&p](std::string_view w) { return p.find(w) != std::string::npos; });
    };
    std::vector<std::string> out;
    if (any({"humor", "humour", "funny", "playful", "witty", "joke", "silly"})) out.emplace_back("playful");
    if (any({"formal", "professional", "serious", "polite", "strict"})) out.emplace_back("formal");
    if (any({"energetic", "enthusiastic", "cheerful", "excited", "lively", "bubbly"}))
        out.emplace_back("energetic");
    if (any({"calm", "patient", "gentle", "soft", "relaxed"})) out.emplace_back("calm");
    return out;
}

}  // namespace

Conversation::Conversation(const TutorRequest& request, const DialogueData& data) : data(data) {
    std::uint64_t hash = Variety::Hash(request.scenarioId);
    for (const ChatTurn& turn : request.messages) {
        if (turn.role == "assistant") tutorSaid.push_back(Clean(turn.content, Corrector::MaxMessageBytes));
        if (turn.role != "user") continue;
        // Later messages stay out of the hash, because a seed that took them in would change with
        // each turn and reword the replayed replies.
        if (learner.empty()) hash = Variety::Hash(turn.content, hash);
        tutorSaidBefore.push_back(tutorSaid.size());
        // Follow-ups are built from the learner's words as they should be ("I will going to travel" gives
        // "travel", not "going to travel"). A pasted essay is read no further than a long spoken turn.
        const std::string text = Clean(turn.content, Corrector::MaxMessageBytes);
        GrammarCheck check = Corrector::Check(text);
        // Not the same as having findings: Correct returns nothing when the text ends up
        // unchanged, and such a message may still be praised.
        corrected.push_back(Corrector::Correct(text).has_value());
        learner.emplace_back(check.corrected);
        findings.push_back(std::move(check.findings));
    }
    goal = Clean(request.learnerGoal, 80);
    tutorName = Clean(request.characterName, 40);
    if (tutorName.empty()) tutorName = "Vela";
    const std::string persona = Clean(request.persona, 400);
    personaPhrase = PersonaPhrase(persona);
    styles = Styles(persona);
    seed = Variety(Variety::Hash(tutorName, hash));
    easy = request.learnerLevel == "A1" || request.learnerLevel == "A2";
    // Accepts A1 to C2, since LevelBelow compares the codes as plain strings ("A2" < "B1"). Any
    // other value leaves learnerLevel empty, which LevelBelow treats as unknown.
    if (request.learnerLevel.size() == 2 && request.learnerLevel[0] >= 'A' &&
        request.learnerLevel[0] <= 'C' && request.learnerLevel[1] >= '1' && request.learnerLevel[1] <= '2') {
        learnerLevel = request.learnerLevel;
    }
}

bool Conversation::Introduced(std::size_t turn) const {
    // A turn past the last learner message counts all tutor lines of the request.
    const std::size_t before = turn < tutorSaidBefore.size() ? tutorSaidBefore[turn] : tutorSaid.size();
    return std::any_of(tutorSaid.begin(), tutorSaid.begin() + static_cast<std::ptrdiff_t>(before),
                       [this](const std::string& said) {
                           return said.find("I'm " + tutorName) != std::string::npos ||
                                  said.find("name is " + tutorName) != std::string::npos ||
                                  said.find("name is Doctor " + tutorName) != std::string::npos;
                       });
}

const DialogueLine& Conversation::Line(std::string_view name, Variety variety) const {
    // The unstyled line is the first candidate, so there is something to pick even when no style
    // matches.
    std::vector<const DialogueLine*> choices{&data.Line(name)};
    for (const std::string& style : styles) {
        const std::string styled = std::string(name) + "_" + style;
        if (data.HasLine(styled)) choices.push_back(&data.Line(styled));
    }
    return *choices[variety.With(name).With("style").Pick(choices.size())];
}

Slots Conversation::BaseSlots(std::size_t upToTurn) const {
    Slots slots{{"name", tutorName}};
    if (!personaPhrase.empty()) slots["persona"] = personaPhrase;
    // Later messages overwrite earlier ones, so the last name or town given up to this turn wins.
    // Stopping at upToTurn keeps a replayed turn from using a name the learner told later.
    for (std::size_t i = 0; i <= upToTurn && i < learner.size(); ++i) {
        if (!learner[i].LearnerName().empty()) slots["learner"] = learner[i].LearnerName();
        if (!learner[i].Hometown().empty()) slots["hometown"] = learner[i].Hometown();
    }
    return slots;
}

}  // namespace velunora::server
