#include "audio/preview/TelephoneBand.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace quindra::preview {

TelephoneBand::TelephoneBand(int rate) : rate_(rate) {
    addSections(true, kLowHz, kHighPassOrder);
    addSections(false, kHighHz, kLowPassOrder);
}

// A Butterworth filter of even order is a cascade of second-order sections
// at one corner, the k-th with Q = 1 / (2 sin((2k - 1) pi / 2n)). Each
// section is the bilinear transform of its analogue prototype, warped so the
// corner falls where asked (the audio EQ cookbook's forms).
void TelephoneBand::addSections(bool highPass, double hz, int order) {
    const double w0 = 2.0 * std::numbers::pi * hz / rate_;
    const double cosw = std::cos(w0);
    const double sinw = std::sin(w0);
    for (int k = 1; k <= order / 2; ++k) {
        const double q = 1.0 / (2.0 * std::sin((2 * k - 1) * std::numbers::pi / (2.0 * order)));
        const double alpha = sinw / (2.0 * q);
        const double a0 = 1.0 + alpha;
        Biquad s{};
        if (highPass) {
            s.b0 = (1.0 + cosw) / 2.0 / a0;
            s.b1 = -(1.0 + cosw) / a0;
        } else {
            s.b0 = (1.0 - cosw) / 2.0 / a0;
            s.b1 = (1.0 - cosw) / a0;
        }
        s.b2 = s.b0;
        s.a1 = -2.0 * cosw / a0;
        s.a2 = (1.0 - alpha) / a0;
        stages_.push_back(s);
    }
}

void TelephoneBand::process(float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        double x = samples[i];
        for (Biquad& s : stages_)
            x = s.run(x);
        samples[i] = static_cast<float>(x);
    }
}

double TelephoneBand::responseDb(double hz) const {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate_);  // z^-1
    std::complex<double> h = 1.0;
    for (const Biquad& s : stages_)
        h *= (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
    return 20.0 * std::log10(std::abs(h));
}

}  // namespace quindra::preview
