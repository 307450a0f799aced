// NoStt: the recogniser that never hears anything, for when no recogniser can be used.
#pragma once

#include "speech/ISttEngine.h"

namespace tutor {

class NoStt : public ISttEngine {
  public:
    // A task that is already complete, with no text.
    engine::Task<std::optional<std::string>> ListenAsync(engine::CancellationToken ct) override;
};

}  // namespace tutor
