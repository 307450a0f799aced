// How much one learner may store, so that a free account cannot fill the server's disk. Beyond a limit
// the request is answered 413 and nothing is stored.
#pragma once

#include <cstddef>

namespace velunora::server {

// Words in one learner's list.
inline constexpr int MaxWordsPerLearner = 5000;
// One session summary's transcript, as JSON.
inline constexpr std::size_t MaxSummaryBytes = 256 * 1024;
// All of one learner's session summaries together.
inline constexpr std::size_t MaxSummaryBytesPerLearner = 8 * 1024 * 1024;
// The conversation sent with one turn.
inline constexpr std::size_t MaxConversationTurns = 1000;
inline constexpr std::size_t MaxConversationBytes = 512 * 1024;

}  // namespace velunora::server
