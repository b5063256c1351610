#pragma once

#include <QString>

namespace quindra::decode {

// The file's own framing says more of it is still to come: a RIFF file (or
// its data chunk) whose stated length runs past the end, or an MPEG audio
// frame whose header promises bytes that are not there. A copy, download or
// recording still under way looks like this; so does one that stopped for
// good. Only the headers are read, so it is cheap enough for every look. A
// file whose writer did not know the length (0 or all ones in its place), a
// file that cannot be read and one that is no WAV or MP3 are not said to be
// short: the decoder judges those.
bool ShorterThanPromised(const QString& path);

enum class Shortfall {
    None,
    StatedLength,  // a RIFF length the data does not reach: exact, so a cut
    LastFrame,     // an MPEG frame cut in two: at most a few milliseconds
};
// What ShorterThanPromised found.
Shortfall ShortfallOf(const QString& path);

}  // namespace quindra::decode
