// HighPass: a second-order Butterworth high-pass (RBJ biquad), one sample at a time.
#pragma once

namespace tutor::plugin {

class HighPass {
  public:
    HighPass(double cornerHz, int sampleRate);
    double operator()(double x);

  private:
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

}  // namespace tutor::plugin
