// What one conversation turn costs: the time the exchange takes to speak, at the price of a minute.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velunora::server {

// Speaking rate assumed for both the learner and the tutor.
inline constexpr double SpokenWordsPerMinute = 140.0;

// The longest reply a turn is charged for: a turn holds the price of the learner's message and a reply of
// this length before its first byte, so a tutor's reply must not be longer.
inline constexpr int MaxReplyWords = 80;

// The longest learner message a turn takes, in bytes of UTF-8 (about two minutes of speech).
inline constexpr std::size_t MaxLearnerTurnBytes = 2000;

// Minutes it takes to say the learner's message and the tutor's sentences.
double EstimatedSpokenMinutes(std::string_view learnerText, const std::vector<std::string>& replySentences);

// credits_per_minute × minutes, rounded to the nearest credit, at least 1.
int CreditsForExchange(double minutes, double creditsPerMinute);

// The most a turn with this learner message can cost: its words and a reply of MaxReplyWords.
int MostCreditsForTurn(std::string_view learnerText, double creditsPerMinute);

}  // namespace velunora::server
