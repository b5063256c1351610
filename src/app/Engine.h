#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "audio/HoldChannel.h"
#include "audio/LineStatus.h"
#include "audio/loudness/MessageSoundCheck.h"
#include "core/EventLoop.h"
#include "core/LocaleFormats.h"
#include "core/Runtime.h"
#include "hardware/HardwarePresence.h"
#include "hardware/HoldHardwareScan.h"
#include "metrics/LineMetrics.h"
#include "rotation/MessageRotation.h"
#include "window/ErrorHandler.h"
#include "window/LineNotices.h"

namespace quindra {

class Alert;
class AudioProbe;
class Clock;
class DevicePlatform;
class FileOperations;
class FolderWatch;
class MessageBoxes;
class MessageLog;
class MountTableWatch;
class PostOffice;
class Registry;

// What the message swap does to files, and its test of a dropped file.
struct RotationPorts {
    FileOperations& files;
    AudioProbe& probe;
    // How a message is measured for what it will sound like on the phone;
    // none: nothing is measured.
    loudness::SoundAnalyser::Measure measure = nullptr;
    FolderWatch* watch = nullptr;  // none: the drop folder's checks alone
    // Mounts over the drop folder, told at once; none: found by the checks.
    MountTableWatch* mounts = nullptr;
};

// How the hold hardware's USB and HID devices come and go.
struct HardwarePorts {
    DevicePlatform& devices;
};

// The services the line runs on, all of them used on the engine's thread.
struct EnginePorts {
    EventLoop& loop;     // the engine's own
    Registry& registry;  // the engine's own connection to the store
    const Clock& clock;
    LocaleFormats formats;
    Paths paths;
    MessageLog& log;  // written from any thread
    HoldChannel::Controls audio;
    RotationPorts rotation;
    HardwarePorts hardware;
    // The length of a message file in milliseconds, when it can be read; none
    // leaves the length unknown.
    std::function<std::optional<qint64>(const QString&)> messageLength = {};
    // The desktop's notifications of the line; none: the program has no
    // desktop.
    NoticeSender* notices = nullptr;
    // Where the metrics file is written from; none: at once, on the loop.
    MetricsWriter* metricsWriter = nullptr;
};

// What the engine tells the window and the notices' office. Each call must
// return at once: across threads it is a posted message.
struct EngineOutputs {
    std::function<void(const LineState&)> showLine;
    std::function<void(const MessageOnAir&)> showOnAir;
    // Points the views at the capture's or the player's audio; null: at nothing.
    std::function<void(SampleSource*)> linkViews;
    Alert& alert;
    // The error box, for what a handler of the line lets through.
    MessageBoxes& boxes;
    // Runs a command on the notices' office.
    std::function<void(std::function<void(PostOffice&)>)> toMail;
};

// The line's engine: the hold channel, the hardware presence, the rotation
// and its swaps, the line's state and the metrics, all on one thread and
// one loop, whatever the window is doing. The window talks to it only in
// commands (the public functions), and hears from it only through the
// outputs.
class Engine {
public:
    Engine(EnginePorts ports, EngineOutputs out);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Start-up, in this order: the drop folder as stored, the message on
    // air and its history, then the line itself. `lineTaken`, when not empty,
    // says that another program already plays into the hold hardware: it is
    // written where the hardware would be looked for, and the hold channel
    // is never opened.
    void setDropFolder(const QString& path);
    void loadMessageOnAir();
    void startLine(const QString& lineTaken);

    // Settings that act on the line.
    void setLevelling(bool on);
    void setMetricsFile(const QString& path);

    // Every way out: the end of a pass restarts nothing and the watch stops.
    void closing();
    void showPlayerOnViews();
    // Orderly release; the destructor runs it when nobody did.
    void finish();

    // For tests and for the program's own test switches.
    const RuntimeState& state() const { return state_; }
    LineStatus& line() { return line_; }
    HoldChannel& channel() { return channel_; }
    MessageRotation& rotation() { return rotation_; }
    HardwarePresence& presence() { return presence_; }
    LineMetrics& metrics() { return metrics_; }
    ErrorHandler& errors() { return errors_; }

private:
    void messageChanged();
    void feedMetrics(const LineState& line);
    void tellMailOnAir();

    EnginePorts ports_;
    EngineOutputs out_;
    ErrorHandler errors_;
    RuntimeState state_;
    LineStatus line_;
    std::optional<OffAirReason> metricsFault_;  // the fault the metrics last counted
    std::optional<LineNotices> notices_;
    LineMetrics metrics_;
    std::unique_ptr<loudness::MessageSoundCheck> sound_;
    MessageRotation rotation_;
    HoldChannel channel_;
    HoldHardwareScan scan_;
    HardwarePresence presence_;
    bool finished_ = false;
};

}  // namespace quindra
