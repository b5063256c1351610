#pragma once

#include <cstddef>
#include <vector>

namespace quindra::preview {

// The band a telephone channel passes, as a cascade of biquads: Butterworth
// high-pass and low-pass sections, -3 dB at the band's edges. Below the band
// it falls at 24 dB an octave (mains hum and rumble are gone by 100 Hz);
// above it the slope is steeper, as a channel's anti-alias filter is, so
// that what is left near half the telephone rate is far down.
class TelephoneBand {
public:
    static constexpr double kLowHz = 300.0;
    static constexpr double kHighHz = 3400.0;
    static constexpr int kHighPassOrder = 4;
    static constexpr int kLowPassOrder = 6;

    explicit TelephoneBand(int rate);

    // Filters in place; the filter's state carries over from one call to
    // the next, so a signal may come in blocks of any size.
    void process(float* samples, std::size_t count);
    // The filter's gain at a frequency, in dB (for tests and the curious).
    double responseDb(double hz) const;

private:
    struct Biquad {
        double b0, b1, b2, a1, a2;  // normalised: a0 == 1
        double z1 = 0.0, z2 = 0.0;  // transposed direct form II
        double run(double x) {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    void addSections(bool highPass, double hz, int order);

    int rate_;
    std::vector<Biquad> stages_;
};

}  // namespace quindra::preview
