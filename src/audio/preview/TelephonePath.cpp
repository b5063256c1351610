/*
 * Turns a message file into what a caller would hear. Decoded samples are resampled by soxr to
 * kTelephoneRate, band-limited by TelephoneBand and kept as floats. Once the whole file is read,
 * they are scaled by the levelling gain, rounded to 16 bits and coded through G.711. Both soxr and
 * the filter carry state from one add call to the next, so blocks must come in order, and finish
 * ends the input. RenderTelephonePath feeds the decoder's blocks to the path, and to a SoundMeter
 * when levelling, and checks the stop flag between blocks.
 */
#include "audio/preview/TelephonePath.h"

#include <algorithm>
#include <cmath>

#include "audio/decode/FileDecoder.h"
#include "audio/loudness/SoundMeter.h"
#include "audio/loudness/SoundVerdict.h"
#include "ports/Wave.h"

namespace quindra::preview {

TelephonePath::TelephonePath(int inputRate)
    : ratio_(static_cast<double>(kTelephoneRate) / inputRate) {
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    // soxr may report an error with a null resampler or with a valid one, so both are checked.
    resampler_.reset(soxr_create(inputRate, kTelephoneRate, 1, &error, &io, &quality, nullptr));
    if (!resampler_ || error) {
        throw WaveError(QStringLiteral("Conversão para %1 Hz indisponível: %2")
                            .arg(kTelephoneRate)
                            .arg(QString::fromUtf8(error ? error : "soxr")));
    }
}

void TelephonePath::add(const std::int16_t* samples, std::size_t count) {
    // Widened to float in 16-bit units, not scaled to ±1, which the later rounding in compand
    // relies on.
    in_.assign(samples, samples + count);
    resample(in_.data(), count);
}

// soxr takes the input in pieces as its output room allows; a null input
// drains what it still holds.
void TelephonePath::resample(const float* in, std::size_t count) {
    // Room for the output of at least 4096 input samples, plus 64 spare, so that a drain call with
    // count 0 also has room. Example: 8192 in at ratio 1/6 gives ceil(1365.3) + 64 = 1430.
    out_.resize(static_cast<std::size_t>(std::ceil(std::max<std::size_t>(count, 4096) * ratio_)) +
                64);
    std::size_t used = 0;
    for (;;) {
        std::size_t idone = 0, odone = 0;
        const soxr_error_t error = in ? soxr_process(resampler_.get(), in + used, count - used,
                                                     &idone, out_.data(), out_.size(), &odone)
                                      : soxr_process(resampler_.get(), nullptr, 0, nullptr,
                                                     out_.data(), out_.size(), &odone);
        if (error)
            throw WaveError(QStringLiteral("Conversão de taxa falhou: %1").arg(error));
        used += idone;
        // Only new output is filtered, in order, so the filter's state runs on across calls.
        band_.process(out_.data(), odone);
        telephone_.insert(telephone_.end(), out_.begin(),
                          out_.begin() + static_cast<std::ptrdiff_t>(odone));
        // With input, the loop stops when everything is consumed and the output buffer was not
        // filled, since a full buffer may mean more is ready. When draining, it stops at the first
        // call that yields nothing.
        if (in ? used >= count && odone < out_.size() : odone == 0)
            return;
    }
}

const std::vector<float>& TelephonePath::finish() {
    resample(nullptr, 0);
    return telephone_;
}

std::vector<std::int16_t> TelephonePath::compand(const std::vector<float>& band, double gainDb,
                                                 Companding law) {
    // Example: -6 dB gives a factor of about 0.501.
    const double gain = std::pow(10.0, gainDb / 20.0);
    std::vector<std::int16_t> samples(band.size());
    std::transform(band.begin(), band.end(), samples.begin(), [gain](float v) {
        // Example: 30000 at +6 dB becomes about 59860 and is clipped to 32767.
        return static_cast<std::int16_t>(std::clamp(std::lround(v * gain), -32768L, 32767L));
    });
    return RoundTripG711(samples, law);
}

std::vector<std::int16_t> RenderTelephonePath(const QString& path, const TelephoneOptions& options,
                                              const std::atomic<bool>* stop) {
    const int rate = kHoldMessageFormat.rate;
    decode::FileDecoder decoder(path, rate, 1);
    TelephonePath telephone(rate);
    // Measured only when levelling, since only then is a gain needed.
    std::unique_ptr<loudness::SoundMeter> meter;
    if (options.levelled)
        meter = std::make_unique<loudness::SoundMeter>(rate);
    std::vector<std::int16_t> block(8192);
    while (!decoder.ended()) {
        // Checked only between blocks, so a stop takes effect within one block.
        if (stop && stop->load(std::memory_order_relaxed))
            throw WaveError(QStringLiteral("interrompido"));
        // n may be less than the block, or 0; the meter and the path both take any count.
        const std::size_t n = decoder.read(block.data(), block.size());
        if (meter)
            meter->add(block.data(), n);
        telephone.add(block.data(), n);
    }
    // The line applies the gain to the player's samples; here it comes after
    // the rate conversion and the band, which are linear, so it is the same
    // gain. The levelling gain keeps the true peak under full scale, so the
    // line never clips what this leaves unclipped.
    const double gainDb = meter ? loudness::LevellingGainDb(meter->figures()) : 0.0;
    return TelephonePath::compand(telephone.finish(), gainDb, options.law);
}

}  // namespace quindra::preview
