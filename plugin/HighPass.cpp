/*
 * Derives the filter's coefficients once, then filters a signal sample by sample; the state
 * carries over between calls, so each signal needs its own object.
 */
#include "plugin/HighPass.h"

#include <cmath>
#include <numbers>

namespace tutor::plugin {

HighPass::HighPass(double cornerHz, int sampleRate) {
    const double w = 2 * std::numbers::pi * cornerHz / sampleRate;
    const double alpha = std::sin(w) / std::numbers::sqrt2;  // sin(w) / 2Q with Q = 1/sqrt(2)
    const double cosw = std::cos(w), a0 = 1 + alpha;
    b0 = (1 + cosw) / 2 / a0;
    b1 = -(1 + cosw) / a0;
    b2 = (1 + cosw) / 2 / a0;
    a1 = -2 * cosw / a0;
    a2 = (1 - alpha) / a0;
}

double HighPass::operator()(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    // The older slot is filled first, before its source is overwritten.
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    return y;
}

}  // namespace tutor::plugin
