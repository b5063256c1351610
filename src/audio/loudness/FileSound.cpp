/*
 * Streams the file through the decoder at the format's rate, mixed to mono, into a SoundMeter, and
 * returns its figures at the end.
 */
#include "audio/loudness/FileSound.h"

#include <cstdint>
#include <vector>

#include "audio/loudness/SoundMeter.h"
#include "audio/decode/FileDecoder.h"

namespace quindra::loudness {

SoundFigures MeasureFile(const QString& path, const WaveFormat& format,
                         const std::atomic<bool>* stop) {
    decode::FileDecoder decoder(path, format.rate, 1);
    SoundMeter meter(format.rate);
    std::vector<std::int16_t> block(8192);
    while (!decoder.ended()) {
        // Checked once per 8192-sample block, so a stop waits for at most one block.
        if (stop && stop->load(std::memory_order_relaxed))
            throw WaveError(QStringLiteral("análise interrompida"));
        const std::size_t n = decoder.read(block.data(), block.size());
        meter.add(block.data(), n);
    }
    return meter.figures();
}

}  // namespace quindra::loudness
