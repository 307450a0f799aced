/*
 * Ends each listen with no text, touching neither microphone nor token.
 */
#include "speech/NoStt.h"

namespace tutor {

engine::Task<std::optional<std::string>> NoStt::ListenAsync(engine::CancellationToken /*ct*/) {
    co_return std::nullopt;
}

}  // namespace tutor
