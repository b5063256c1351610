#pragma once

#include <QString>

namespace quindra {

// Answers, before a file goes on air, whether the player could play it.
class AudioProbe {
public:
    enum class Verdict {
        Playable,
        Undecodable,  // not audio, or broken somewhere in it
        Silent,       // decodes, but to digital silence from start to end
        BadRate,      // a sampling rate no player converts in real time
        TooShort,     // too short to be heard as a message
        Incomplete,   // ends before its own header says it does: still arriving
    };
    // The sampling rates a message may have, in Hz.
    static constexpr int kLowestRate = 8000;
    static constexpr int kHighestRate = 192000;
    // The shortest message, in milliseconds.
    static constexpr int kShortestMs = 500;

    virtual ~AudioProbe() = default;
    // True when the file opens as audio and holds sound.
    virtual bool decodable(const QString& path) = 0;
    // Tells an undecodable file from one that only holds silence.
    virtual Verdict examine(const QString& path) {
        return decodable(path) ? Verdict::Playable : Verdict::Undecodable;
    }
    // From the file's start only, so cheap: false when the decoder does not
    // take the file for audio at all, which examine() calls Undecodable.
    virtual bool opens(const QString& path) { return examine(path) != Verdict::Undecodable; }
    // From the file's headers only, so cheap: the file says more of it is
    // still to come (a copy or recording under way, or one that stopped).
    virtual bool arriving(const QString& path) {
        (void)path;
        return false;
    }
};

}  // namespace quindra
