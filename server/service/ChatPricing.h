// What one conversation turn costs: the time the exchange takes to speak, at the price of a minute.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velunora::server {

// Speaking rate assumed for both the learner and the tutor.
inline constexpr double SpokenWordsPerMinute = 140.0;

// Minutes it takes to say the learner's message and the tutor's sentences.
double EstimatedSpokenMinutes(std::string_view learnerText, const std::vector<std::string>& replySentences);

// credits_per_minute × minutes, rounded to the nearest credit, at least 1.
int CreditsForExchange(double minutes, double creditsPerMinute);

}  // namespace velunora::server
