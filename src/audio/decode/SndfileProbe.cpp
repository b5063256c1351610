#include "audio/decode/SndfileProbe.h"

#include <cstdint>
#include <vector>

#include "audio/decode/FileDecoder.h"
#include "audio/decode/PromisedLength.h"
#include "ports/Wave.h"

namespace quindra::decode {

AudioProbe::Verdict SndfileProbe::examine(const QString& path) {
    const Verdict verdict = decode(path);
    if (verdict == Verdict::Incomplete)
        return verdict;
    // A RIFF file states its length exactly: one that ends sooner is cut,
    // whatever of it plays. An MPEG stream whose last frame is cut plays
    // but for a few milliseconds, and is judged by what the decoder made of
    // it; whatever fails in it fails for that reason.
    switch (ShortfallOf(path)) {
        case Shortfall::StatedLength:
            return Verdict::Incomplete;
        case Shortfall::LastFrame:
            return verdict == Verdict::Playable ? verdict : Verdict::Incomplete;
        case Shortfall::None:
            break;
    }
    return verdict;
}

AudioProbe::Verdict SndfileProbe::decode(const QString& path) {
    try {
        FileDecoder::checkSoundFile(path);
        // The file's own rate: converting it would change nothing of what
        // is asked here, and costs more than the decoding.
        // A rate out of range is judged from the header, before decoding:
        // at 1 Hz or 100 MHz the player would turn a few samples into
        // gigabytes, or never keep up.
        FileDecoder decoder(path, 0, channels_);
        const int rate = decoder.sourceRate();
        std::vector<std::int16_t> block(8192 * static_cast<std::size_t>(channels_));
        std::int64_t frames = 0;
        while (!decoder.ended())
            frames += static_cast<std::int64_t>(decoder.read(block.data(), 8192));
        if (decoder.cutShort())
            return Verdict::Incomplete;
        if (decoder.broken())
            return Verdict::Undecodable;
        // A message of a few samples would be replayed thousands of times a
        // second.
        if (frames * 1000 < std::int64_t{kShortestMs} * rate)
            return Verdict::TooShort;
        return decoder.heardSound() ? Verdict::Playable : Verdict::Silent;
    } catch (const RateError&) {
        return Verdict::BadRate;
    } catch (const WaveError&) {
        return Verdict::Undecodable;
    }
}

bool SndfileProbe::arriving(const QString& path) {
    return ShorterThanPromised(path);
}

// The same opening as examine()'s, without the decoding.
bool SndfileProbe::opens(const QString& path) {
    try {
        FileDecoder::checkSoundFile(path);
        FileDecoder decoder(path, 0, channels_);
        return true;
    } catch (const WaveError&) {
        return false;
    }
}

}  // namespace quindra::decode
