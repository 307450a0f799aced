// Resampler: converts mono audio between sample rates with a windowed-sinc filter, so that a test
// recording at 22.05, 44.1 or 48 kHz reaches the recogniser as 16 kHz without aliasing.
#pragma once

#include <span>
#include <vector>

namespace tutor::plugin {

class Resampler {
  public:
    // Returns the samples at outRate (a copy when the rates are equal). Rates must be positive.
    static std::vector<float> Convert(std::span<const float> samples, int inRate, int outRate);
};

}  // namespace tutor::plugin
