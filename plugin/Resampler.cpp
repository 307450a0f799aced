/*
 * Converts a whole recording between sample rates by windowed-sinc interpolation: each output
 * sample is a weighted mean of the input samples around its position.
 */
#include "plugin/Resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace tutor::plugin {

std::vector<float> Resampler::Convert(std::span<const float> samples, int inRate, int outRate) {
    if (inRate < 1 || outRate < 1) throw std::invalid_argument("resampler: rates must be positive");
    if (inRate == outRate) return {samples.begin(), samples.end()};

    const double step = static_cast<double>(inRate) / outRate;
    // Below the lower Nyquist frequency, with a little room for the filter's slope.
    const double cutoff = std::min(1.0, static_cast<double>(outRate) / inRate) * 0.95;
    // The kernel widens as the cutoff falls: 48000 to 16000 gives a cutoff of about 0.317 and a
    // half width of 51, any upsampling 17.
    const int half = static_cast<int>(std::ceil(16.0 / cutoff));
    // Rounded down: 1000 samples from 44100 to 16000 give 362.
    const auto count = static_cast<std::size_t>(static_cast<double>(samples.size()) * outRate / inRate);
    const auto last = static_cast<long>(samples.size()) - 1;

    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(i) * step;
        const long centre = static_cast<long>(std::floor(x));
        double sum = 0, weights = 0;
        for (long k = std::max(0L, centre - half + 1); k <= std::min(last, centre + half); ++k) {
            const double d = x - static_cast<double>(k);
            const double arg = std::numbers::pi * cutoff * d;
            // The limit at zero, where the quotient would be 0/0.
            const double sinc = std::abs(arg) < 1e-9 ? 1.0 : std::sin(arg) / arg;
            const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * d / half);
            const double w = sinc * window;
            sum += w * samples[static_cast<std::size_t>(k)];
            // Dividing by this sum keeps the level steady near the ends, where part of the kernel
            // has no samples.
            weights += w;
        }
        // The filter rings a little past a full-scale edge; audio here always stays within -1..1.
        out[i] = weights != 0 ? static_cast<float>(std::clamp(sum / weights, -1.0, 1.0)) : 0.0f;
    }
    return out;
}

}  // namespace tutor::plugin
