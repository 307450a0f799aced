/*
 * Counts words, turns them into minutes at the fixed speaking rate and minutes into credits; the
 * upper bound for a turn and its final charge share the same rounding.
 */
#include "server/service/ChatPricing.h"

#include <algorithm>
#include <cmath>

namespace velunora::server {
namespace {

int CountWords(std::string_view text) {
    int words = 0;
    bool inWord = false;
    for (char c : text) {
        // Only these four ASCII characters separate words; the bytes of a multi-byte UTF-8
        // character count as part of a word.
        bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (!blank && !inWord) ++words;
        inWord = !blank;
    }
    return words;
}

}  // namespace

double EstimatedSpokenMinutes(std::string_view learnerText, const std::vector<std::string>& replySentences) {
    int words = CountWords(learnerText);
    for (const auto& s : replySentences)
        words += CountWords(s);
    return words / SpokenWordsPerMinute;
}

int CreditsForExchange(double minutes, double creditsPerMinute) {
    return std::max(1, static_cast<int>(std::lround(minutes * creditsPerMinute)));
}

int MostCreditsForTurn(std::string_view learnerText, double creditsPerMinute) {
    // With 14 learner words at 10 credits a minute: 0.1 + 80 / 140 = 0.671 minutes, so 7 credits.
    double minutes = EstimatedSpokenMinutes(learnerText, {}) + MaxReplyWords / SpokenWordsPerMinute;
    return CreditsForExchange(minutes, creditsPerMinute);
}

}  // namespace velunora::server
