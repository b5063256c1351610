#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/AppError.h"

namespace quindra {

// A failure of the sound system: a device that is not there, a file that
// cannot be played, a server that does not answer.
class WaveError : public AppError {
public:
    using AppError::AppError;
};

// Takes the audio that a player plays or a capture takes in, for display.
class SampleListener {
public:
    virtual ~SampleListener() = default;
    // On the source's thread: mono 16-bit samples at `rate` samples per
    // second.
    virtual void samples(const std::int16_t* data, std::size_t count, int rate) = 0;
};

// Where sample listeners get audio from.
class SampleSource {
public:
    virtual ~SampleSource() = default;
    virtual void addListener(SampleListener* l) = 0;
    virtual void removeListener(SampleListener* l) = 0;
};

// Why a playing message fell silent without a stop().
enum class PlaybackLoss {
    ServerGone,       // the sound server stopped or restarted
    DeviceGone,       // the playback device left the sound server
    StreamEnded,      // the server ended the stream (killed, failed)
    DeviceSuspended,  // the server suspended the playback device
    FileFailed,       // the file could not be read after all
};

// The PCM format a player's stream plays in.
struct WaveFormat {
    int rate = 44100;
    int channels = 1;
    int bits = 16;  // 8 (unsigned) or 16 (signed)

    int frameBytes() const { return channels * bits / 8; }
    bool operator==(const WaveFormat&) const = default;
};

// The hold message's format: 44100 Hz, 16 bit, mono.
inline constexpr WaveFormat kHoldMessageFormat{44100, 1, 16};

// A device to play on or capture from: one the sound server lists, by the
// name the operator knows it by, or whatever the system's default is.
class DeviceChoice {
public:
    static DeviceChoice systemDefault() { return DeviceChoice(); }
    static DeviceChoice named(QString name) { return DeviceChoice(std::move(name)); }

    bool isSystemDefault() const { return systemDefault_; }
    // Empty for the system default.
    const QString& name() const { return name_; }
    bool operator==(const DeviceChoice&) const = default;

private:
    DeviceChoice() = default;
    explicit DeviceChoice(QString name) : systemDefault_(false), name_(std::move(name)) {}

    bool systemDefault_ = true;
    QString name_;
};

}  // namespace quindra
