/*
 * Sends every block through four measures that run side by side: libebur128 for loudness and true
 * peak, a windowed FFT for the spectrum, and two counters for clipped runs and silent stretches.
 * Each keeps its state across add() calls, so runs and windows cross block boundaries. figures()
 * may be called at any point: the spectrum's tail is folded in on a copy, and the rest is only
 * read. Samples are taken as mono, one per frame, and every time figure is divided by the
 * construction rate.
 */
#include "audio/loudness/SoundMeter.h"

#include <ebur128.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace quindra::loudness {

namespace {

// Windows start kHop samples apart, so each sample lies in two windows.
constexpr std::size_t kFftSize = 4096;
constexpr std::size_t kHop = kFftSize / 2;

struct FftwfFree {
    void operator()(void* p) const noexcept { fftwf_free(p); }
};
struct FftwfPlanDestroy {
    void operator()(fftwf_plan p) const noexcept { fftwf_destroy_plan(p); }
};

}  // namespace

// The averaged power spectrum (Hann windows overlapping by half). The
// single-precision FFTW keeps a planner of its own, apart from the double
// one the monitor views plan with on the engine's thread: FFTW's planner is not
// safe to use from two threads at once.
class SoundMeter::Spectrum {
public:
    explicit Spectrum(int rate)
        : rate_(rate),
          in_(fftwf_alloc_real(kFftSize)),
          out_(fftwf_alloc_complex(kFftSize / 2 + 1)),
          window_(kFftSize),
          power_(kFftSize / 2 + 1, 0.0) {
        // FFTW_ESTIMATE plans without running trial transforms on the arrays, so planning is quick
        // and leaves in_ and out_ untouched.
        plan_.reset(fftwf_plan_dft_r2c_1d(static_cast<int>(kFftSize), in_.get(), out_.get(),
                                          FFTW_ESTIMATE));
        // Dividing by kFftSize rather than kFftSize − 1 gives the periodic Hann form, which sums
        // to a constant at half overlap, so no stretch of signal weighs more than another.
        for (std::size_t i = 0; i < kFftSize; ++i)
            window_[i] = static_cast<float>(
                0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / kFftSize));
        frame_.reserve(kFftSize);
    }

    void add(const std::int16_t* samples, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            frame_.push_back(static_cast<float>(samples[i]) / 32768.0f);
            if (frame_.size() == kFftSize) {
                transform(kFftSize);
                // The window's second half becomes the start of the next one.
                frame_.erase(frame_.begin(), frame_.begin() + kHop);
            }
        }
    }

    double outOfBandShare() {
        // A message shorter than one window, or its tail, is measured with
        // the samples it has, in a copy: more samples may follow.
        const std::vector<double> kept = power_;
        const std::uint64_t keptFrames = frames_;
        // After a transform, frame_ still holds kHop samples already measured in the second half
        // of that window, so only more than that brings new ones. With no window done yet,
        // whatever there is gets measured, zero-padded.
        if (frames_ == 0 || frame_.size() > kFftSize - kHop)
            transform(frame_.size());
        const double share = shareOf(power_);
        power_ = kept;
        frames_ = keptFrames;
        return share;
    }

private:
    double shareOf(const std::vector<double>& power) const {
        double inBand = 0.0;
        double total = 0.0;
        for (std::size_t k = 0; k < power.size(); ++k) {
            // Bin k lies at k·rate/4096 Hz: at 8000 Hz bins are about 1.95 Hz apart, and bins 154
            // to 1740 fall inside 300–3400 Hz.
            const double hz = static_cast<double>(k) * rate_ / kFftSize;
            total += power[k];
            if (hz >= kBandLowHz && hz <= kBandHighHz)
                inBand += power[k];
        }
        // No energy at all, as in digital silence or an empty message, reports 0 instead of
        // dividing by zero.
        return total > 0.0 ? (total - inBand) / total : 0.0;
    }

    void transform(std::size_t used) {
        // Zeroing first pads a short tail with silence, so the unused part of the window adds no
        // power.
        std::fill_n(in_.get(), kFftSize, 0.0f);
        for (std::size_t i = 0; i < used; ++i)
            in_.get()[i] = frame_[i] * window_[i];
        fftwf_execute(plan_.get());
        const fftwf_complex* out = out_.get();
        // Power is summed rather than averaged: only the ratio in shareOf() is read, so the window
        // count cancels out.
        for (std::size_t k = 0; k < power_.size(); ++k)
            power_[k] += static_cast<double>(out[k][0]) * out[k][0] +
                         static_cast<double>(out[k][1]) * out[k][1];
        ++frames_;
    }

    int rate_;
    std::unique_ptr<float[], FftwfFree> in_;
    std::unique_ptr<fftwf_complex[], FftwfFree> out_;
    std::unique_ptr<std::remove_pointer_t<fftwf_plan>, FftwfPlanDestroy> plan_;
    std::vector<float> window_;
    std::vector<float> frame_;
    std::vector<double> power_;
    std::uint64_t frames_ = 0;
};

class SoundMeter::Loudness {
public:
    // One channel, measuring integrated loudness and true peak. If ebur128_init fails, state_
    // stays null: add() then skips loudness and figures() reports none.
    explicit Loudness(int rate)
        : state_(ebur128_init(1, static_cast<unsigned long>(rate),
                              EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK)) {}
    ~Loudness() {
        if (state_)
            ebur128_destroy(&state_);
    }
    Loudness(const Loudness&) = delete;
    Loudness& operator=(const Loudness&) = delete;

    ebur128_state* get() const { return state_; }

private:
    ebur128_state* state_;
};

SoundMeter::SoundMeter(int rate)
    : rate_(rate),
      loudness_(std::make_unique<Loudness>(rate)),
      spectrum_(std::make_unique<Spectrum>(rate)) {}

SoundMeter::~SoundMeter() = default;

void SoundMeter::add(const std::int16_t* samples, std::size_t count) {
    if (loudness_->get())
        ebur128_add_frames_short(loudness_->get(), samples, count);
    spectrum_->add(samples, count);
    countClips(samples, count);
    countSilence(samples, count);
    samples_ += count;
}

void SoundMeter::countClips(const std::int16_t* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // Both full-scale ends match, including −32768. run_ outlives the block, and a run is
        // counted once, when its third sample arrives; a longer run is not counted again.
        if (samples[i] >= 32767 || samples[i] <= -32767) {
            if (++run_ == kClipRunSamples)
                ++clippedRuns_;
        } else {
            run_ = 0;
        }
    }
}

void SoundMeter::countSilence(const std::int16_t* samples, std::size_t count) {
    // At 8000 Hz this is 800 samples. A run of 1000 silent samples adds 800 on its 800th sample,
    // then one for each of the 200 after it, 1000 in all. A run of 799 adds nothing.
    const auto shortest = static_cast<std::uint64_t>(rate_) * kSilentRunMs / 1000;
    for (std::size_t i = 0; i < count; ++i) {
        if (std::abs(samples[i]) > kSilentSample) {
            silentRun_ = 0;
            continue;
        }
        ++silentRun_;
        // A run is counted whole once it is long enough, then sample by sample.
        if (silentRun_ == shortest)
            silentSamples_ += shortest;
        else if (silentRun_ > shortest)
            ++silentSamples_;
        // Runs too short to count never set the longest, so it stays 0 when no silence was
        // counted.
        if (silentRun_ >= shortest)
            longestSilentRun_ = std::max(longestSilentRun_, silentRun_);
    }
}

SoundFigures SoundMeter::figures() {
    SoundFigures f;
    f.seconds = static_cast<double>(samples_) / rate_;
    f.clippedRuns = clippedRuns_;
    f.silentSeconds = static_cast<double>(silentSamples_) / rate_;
    f.longestSilenceSeconds = static_cast<double>(longestSilentRun_) / rate_;
    f.outOfBandShare = spectrum_->outOfBandShare();
    // −inf stands unless a true peak above zero is found, as in digital silence, so log10 of 0 is
    // never taken.
    f.truePeakDbtp = -std::numeric_limits<double>::infinity();
    ebur128_state* state = loudness_->get();
    if (!state)
        return f;
    double lufs = 0.0;
    // A message gated out entirely yields a non-finite value, which is left as no loudness.
    if (ebur128_loudness_global(state, &lufs) == EBUR128_SUCCESS && std::isfinite(lufs))
        f.loudnessLufs = lufs;
    double peak = 0.0;
    if (ebur128_true_peak(state, 0, &peak) == EBUR128_SUCCESS && peak > 0.0)
        f.truePeakDbtp = 20.0 * std::log10(peak);
    return f;
}

}  // namespace quindra::loudness
