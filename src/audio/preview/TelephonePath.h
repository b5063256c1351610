#pragma once

#include <soxr.h>

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "audio/preview/G711Codec.h"
#include "audio/preview/TelephoneBand.h"

namespace quindra::preview {

// The rate of a digital telephone channel.
inline constexpr int kTelephoneRate = 8000;

struct TelephoneOptions {
    Companding law = Companding::MuLaw;
    // At the levelling gain the line plays the message at when every
    // message is levelled.
    bool levelled = false;
};

// What a caller hears of a message: the player's samples brought to the
// telephone rate (libsoxr), limited to the telephone band, then coded and
// decoded with G.711. Fed in blocks; the band-limited signal is kept at the
// telephone rate (a sixth of the player's samples) until the gain is known,
// which takes the whole message.
class TelephonePath {
public:
    // inputRate: the rate of the samples fed in (mono, 16 bit).
    explicit TelephonePath(int inputRate);
    TelephonePath(const TelephonePath&) = delete;
    TelephonePath& operator=(const TelephonePath&) = delete;

    void add(const std::int16_t* samples, std::size_t count);
    // Ends the input; the band-limited signal at the telephone rate, in
    // 16-bit units but not yet rounded.
    const std::vector<float>& finish();
    // The band-limited signal at gainDb, rounded to 16 bits (clipped at full
    // scale, as the line's converter does), coded and decoded with `law`.
    static std::vector<std::int16_t> compand(const std::vector<float>& band, double gainDb,
                                             Companding law);

private:
    struct SoxrDelete {
        void operator()(soxr_t r) const { soxr_delete(r); }
    };

    void resample(const float* in, std::size_t count);

    std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDelete> resampler_;
    TelephoneBand band_{kTelephoneRate};
    double ratio_;
    std::vector<float> in_;
    std::vector<float> out_;
    std::vector<float> telephone_;
};

// The whole path for a message file, decoded as the player decodes it. With
// `levelled`, the file is measured on the way as the line measures it, and
// played at the gain the line gives it. Reads and decodes the whole file:
// never on the window's or the engine's thread. Throws WaveError when the file
// cannot be decoded, or when `stop` is set on the way.
std::vector<std::int16_t> RenderTelephonePath(const QString& path, const TelephoneOptions& options,
                                              const std::atomic<bool>* stop = nullptr);

}  // namespace quindra::preview
