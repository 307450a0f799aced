// velunora-tool tutor chat|correct|lookup|assess: talks to the built-in tutor, runs the grammar
// corrector, looks words up in the glossary, or assesses a placement transcript, without a server.
#include <cstdio>
#include <iostream>
#include <string>

#include "server/glossary/Glossary.h"
#include "server/tutor/Corrector.h"
#include "server/tutor/Placement.h"
#include "server/tutor/Tutor.h"
#include "tools/velunora-tool/Command.h"

namespace {

using namespace velunora::server;

// Every line of stdin is one learner message; each reply is printed as it would be streamed.
int Chat(const std::vector<std::string>& args) {
    // One request serves the whole session: its message list grows with each turn, so the tutor is
    // handed the earlier conversation every time.
    TutorRequest request;
    request.characterName = "Vela";
    request.persona = "Warm, patient and a little humorous.";
    // Index 0 holds the word "chat" itself, so options start at 1.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& flag = args[i];
        // Moves i past the value it returns. flag stays bound to the option's own element, so the
        // error message names the option even though i is shared.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw tool::UsageError(flag + " needs a value");
            return args[++i];
        };
        if (flag == "--scenario") {
            request.scenarioId = value();
        } else if (flag == "--placement") {
            request.placement = true;
        } else if (flag == "--name") {
            request.characterName = value();
        } else if (flag == "--persona") {
            request.persona = value();
        } else if (flag == "--level") {
            request.learnerLevel = value();
        } else {
            throw tool::UsageError("unknown option " + flag);
        }
    }
    const auto tutor = MakeBuiltinTutor();
    std::string line;
    while (std::getline(std::cin, line)) {
        // The learner's line has to be in the history before Reply is called, as the request is
        // the only thing the tutor is given.
        request.messages.push_back({"user", line});
        const TutorReply reply = tutor->Reply(request);
        std::string spoken;
        for (const TutorSentence& s : reply.sentences) {
            std::printf("  [%s] %s\n", s.emotion.c_str(), s.text.c_str());
            // Joins the sentences with single spaces and no leading one: "Hi." and "Ready?" become
            // "Hi. Ready?".
            spoken += (spoken.empty() ? "" : " ") + s.text;
        }
        // A correction is only printed; it does not enter the history that later turns see.
        if (reply.correction) {
            std::printf("  correction: %s\n  tip: %s\n", reply.correction->sentence.c_str(),
                        reply.correction->tip.c_str());
        }
        // The whole reply goes back as one assistant message, however many sentences it had, so
        // user and assistant turns alternate.
        request.messages.push_back({"assistant", spoken});
    }
    // Runs once stdin has ended, because the assessment is made over the complete conversation,
    // tutor turns included.
    if (request.placement) {
        const PlacementResult result = AssessPlacement(request.messages);
        std::printf("level: %s\nsummary: %s\n", result.cefr_level.c_str(), result.summary_fa.c_str());
        for (const std::string& w : result.weak_points)
            std::printf("weak point: %s\n", w.c_str());
    }
    return 0;
}

int Correct() {
    std::string line;
    while (std::getline(std::cin, line)) {
        // Each line is corrected by itself with no context from earlier lines; an empty result
        // means there was nothing to change.
        const auto correction = Corrector::Correct(line);
        if (correction) {
            std::printf("%s\n  → %s\n  %s\n", line.c_str(), correction->sentence.c_str(),
                        correction->tip.c_str());
        } else {
            std::printf("%s\n  (correct)\n", line.c_str());
        }
    }
    return 0;
}

int Lookup(const std::vector<std::string>& args) {
    // The first argument is "lookup", so at least two are needed for one word.
    if (args.size() < 2) throw tool::UsageError("no word given");
    const Glossary& glossary = Glossary::Builtin();
    int status = 0;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string meaning = glossary.Lookup(args[i]);
        std::printf("%s\t%s\t%s\n", args[i].c_str(), glossary.Lemma(args[i]).c_str(), meaning.c_str());
        // One word without a meaning sets the exit status to 1, but the loop goes on, so the
        // remaining words are still printed. The failed word keeps its row, with an empty last
        // column.
        if (meaning.empty()) status = 1;
    }
    return status;
}

// Every line of stdin is one of the learner's placement answers.
int Assess() {
    // Unlike the chat, this transcript holds learner turns only. With empty stdin it is passed on
    // empty.
    std::vector<ChatTurn> transcript;
    std::string line;
    while (std::getline(std::cin, line))
        transcript.push_back({"user", line});
    const PlacementResult result = AssessPlacement(transcript);
    std::printf("level: %s\nsummary: %s\n", result.cefr_level.c_str(), result.summary_fa.c_str());
    for (const std::string& w : result.weak_points)
        std::printf("weak point: %s\n", w.c_str());
    return 0;
}

int Run(const std::vector<std::string>& args) {
    if (args.empty()) throw tool::UsageError("expected chat, correct, lookup or assess");
    if (args[0] == "chat") return Chat(args);
    // correct and assess read stdin and take no further arguments; with extra ones the test fails
    // and control falls through to the usage error at the end.
    if (args[0] == "correct" && args.size() == 1) return Correct();
    if (args[0] == "lookup") return Lookup(args);
    if (args[0] == "assess" && args.size() == 1) return Assess();
    throw tool::UsageError("expected chat, correct, lookup or assess");
}

const tool::Registration registration{
    "tutor",
    "chat [--scenario ID] [--placement] [--name N] [--persona P] [--level L] | correct | lookup WORD... | "
    "assess",
    "the built-in tutor offline: chat (learner lines on stdin), correct lines, look words up, assess answers",
    Run};

}  // namespace
