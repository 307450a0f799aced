// The built-in tutor on held-out material (bench/tutor/fresh/, never used while writing the rules):
// the corrector's recall and false alarms on the line set, and every conversation of the conversation
// set played through, printed for a reader to judge turn by turn.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/tutor/Corrector.h"
#include "server/tutor/Placement.h"
#include "server/tutor/Tutor.h"

namespace {

using namespace velunora::server;

// Returns the lines of a file that carry content, in file order: blank lines and lines starting
// with '#' are dropped. An unreadable file throws, and since main catches nothing, the run stops
// there instead of reporting figures for an empty set.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() != '#') out.push_back(line);
    }
    return out;
}

void MeasureCorrector(const std::string& path) {
    int wrong = 0, flagged = 0, exact = 0, correct = 0, falseAlarms = 0;
    for (const std::string& line : Lines(path)) {
        // The first tab splits the learner's sentence from the wanted one, and a line without a
        // tab is skipped uncounted. A wanted text of "=" marks a sentence that is already right,
        // so any fix for it is a false alarm.
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string learner = line.substr(0, tab), expected = line.substr(tab + 1);
        const auto fix = Corrector::Correct(learner);
        if (expected == "=") {
            ++correct;
            if (fix) {
                ++falseAlarms;
                std::printf("false alarm: %s → %s\n", learner.c_str(), fix->sentence.c_str());
            }
            continue;
        }
        ++wrong;
        // Flagged counts any proposed fix, exact only one that equals the wanted sentence
        // character for character. With 40 wrong lines, 30 flagged and 20 exact, the summary shows
        // 75 % recall and 50 % corrected exactly.
        if (fix) ++flagged;
        if (fix && fix->sentence == expected) {
            ++exact;
        } else {
            std::printf("%s: %s → %s (want %s)\n", fix ? "inexact" : "missed", learner.c_str(),
                        fix ? fix->sentence.c_str() : "-", expected.c_str());
        }
    }
    std::printf(
        "corrector: %d lines with an error, %d flagged (recall %.0f %%), %d corrected exactly (%.0f %%); "
        "%d correct lines, %d false alarms\n\n",
        wrong, flagged, 100.0 * flagged / wrong, exact, 100.0 * exact / wrong, correct, falseAlarms);
}

void PrintPlacement(const TutorRequest& request, const std::string& level) {
    if (!request.placement || request.messages.empty()) return;
    std::printf("   placement assessed: %s (written as %s)\n",
                AssessPlacement(request.messages).cefr_level.c_str(), level.c_str());
}

void PlayConversations(const std::string& path) {
    const auto tutor = MakeBuiltinTutor();
    TutorRequest request;
    std::string written;  // the level the learner's lines were written at
    int turns = 0;
    for (const std::string& line : Lines(path)) {
        // A header such as "== placement B1" starts a new conversation with kind "placement" and
        // level "B1". The finished conversation's placement has to be printed first, because the
        // request holding its messages is replaced below. At the first header there are no
        // messages yet, so nothing is printed.
        if (line.starts_with("== ")) {
            PrintPlacement(request, written);
            std::istringstream head(line.substr(3));
            std::string kind, level;
            head >> kind >> level;
            request = TutorRequest{};
            request.characterName = "Vela";
            request.persona = "Warm, patient and a little humorous.";
            request.placement = kind == "placement";
            // A kind other than "free" and "placement" is itself the scenario id.
            request.scenarioId = kind == "free" || kind == "placement" ? "" : kind;
            written = level;
            // Before the placement the server knows no level.
            if (!request.placement) request.learnerLevel = level;
            std::printf("=== %s %s\n", kind.c_str(), level.c_str());
            continue;
        }
        // The learner's line goes in before Reply and the tutor's joined sentences after it, so
        // each call sees the conversation so far, ending with the line to answer.
        request.messages.push_back({"user", line});
        const TutorReply reply = tutor->Reply(request);
        std::string spoken;
        for (const TutorSentence& s : reply.sentences)
            spoken += (spoken.empty() ? "" : " ") + s.text;
        std::printf("L: %s\nT: %s\n", line.c_str(), spoken.c_str());
        if (reply.correction) std::printf("   correction: %s\n", reply.correction->sentence.c_str());
        request.messages.push_back({"assistant", spoken});
        ++turns;
    }
    // No header follows the last conversation, so its placement is printed here.
    PrintPlacement(request, written);
    std::printf("\n%d turns\n", turns);
}

}  // namespace

int main() {
    const std::string dir = std::string(VELUNORA_SOURCE_DIR) + "/bench/tutor/fresh/";
    MeasureCorrector(dir + "corrector-lines.tsv");
    PlayConversations(dir + "conversations.txt");
    return 0;
}
