#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "ports/Wave.h"

namespace quindra {

// The sound server's devices as each user needs them, in three roles: the
// device list, the capture of the hold hardware's input, the message player.
// One backend object may take on all three (WaveControl). Every call comes
// from its owner's thread (the engine's) and every event arrives on it. Any
// operation may throw WaveError.

// The capture devices the sound server has, and word when they change.
class DeviceList {
public:
    virtual ~DeviceList() = default;

    // The capture devices, as named to the operator ("Microfone (Q-ZORBE)").
    virtual QStringList captureDevices() = 0;

    // The sound server's devices may have changed: one came, went or
    // changed, or the server itself came or went. A burst is told once.
    std::function<void()> onDevicesChanged;
};

// What streams on the sound server's devices. The player and the capture
// are opened alike, on a capture device and a playback device both, and
// either one refuses a name of the two that the server does not list.
class DeviceUser {
public:
    virtual ~DeviceUser() = default;

    // Points the player or the capture at its devices, the capture device
    // first; a name the server does not list throws and leaves the devices
    // after it as they were. Takes effect on the next stream each one needs.
    virtual void open(const DeviceChoice& capture, const DeviceChoice& playback) = 0;
    virtual DeviceChoice captureDevice() const = 0;
    virtual DeviceChoice playbackDevice() const = 0;
};

// The capture of the capture device, for the views: its samples go to the
// sample listeners.
class InputCapture : public virtual SampleSource, public virtual DeviceUser {
public:
    // Continuous capture from the capture device to the sample listeners,
    // handed over in transfers of bufferBytes.
    virtual void startCapture(int bufferBytes) = 0;
    virtual void stopCapture() = 0;
};

// Plays a file in a loop on the playback device; the sample listeners get
// what it plays.
class MessagePlayer : public virtual SampleSource, public virtual DeviceUser {
public:
    // The format of the playback stream; files in another format are
    // converted to it.
    virtual void setPlayFormat(const WaveFormat& format) = 0;
    virtual WaveFormat playFormat() const = 0;

    // Starts a WAV or MP3 file on the playback device and returns at once;
    // the file is read and decoded away from the caller's thread, and loops
    // by itself until stop(): when it ends, its next pass already plays.
    // Called from onPassEnded with the file that is playing, it lets the pass
    // under way go on; any other call starts the file from its beginning.
    // Throws when the file is plainly no sound file (missing, empty, not WAV
    // or MP3) or its device is not in the sound server; a file that fails
    // later is told through onLost, and so is a sound server that is away or
    // goes away as the file starts (the player brings the file on when the
    // server is back).
    virtual void play(const QString& path) = 0;
    // Ends the playback, its loop included.
    virtual void stop() = 0;
    // Levelling plays each file at the gain last given for its path, so that
    // every message sounds equally loud; a file without a gain, or any file
    // with levelling off, plays exactly as decoded. A change is heard at once,
    // eased in over a few milliseconds: no sample is added or dropped. A
    // player that cannot level plays every file as decoded.
    virtual void setLevelling(bool on) { (void)on; }
    virtual void setFileGain(const QString& path, std::optional<double> gainDb) {
        (void)path;
        (void)gainDb;
    }
    // True from play() until stop().
    virtual bool playing() const = 0;
    // How many times play() started a file from its beginning: tells the
    // handler of onPassEnded whether the message was started anew since it
    // last looked.
    virtual unsigned starts() const = 0;
    // Frames of sound the playback device has taken from this player since
    // it was made: it moves on while the line carries sound and stands still
    // when nothing reaches the device, whatever the reason.
    virtual std::uint64_t framesPlayed() const = 0;

    // The file has played to its end (its last sample is queued); its next
    // pass has already begun.
    std::function<void()> onPassEnded;
    // The message was playing and fell silent without a stop(); the player
    // brings it back by itself, from the file's beginning, as soon as it can
    // (not after FileFailed).
    std::function<void(PlaybackLoss)> onLost;
    // The message lost before is sounding again, whether brought back by the
    // player or started anew by play() after a stop().
    std::function<void()> onRestored;
    // The playback device ran out of sound to play while the message was on
    // air (a gap on the line).
    std::function<void()> onUnderrun;
};

}  // namespace quindra
