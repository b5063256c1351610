#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "app/LineHost.h"
#include "audio/decode/SndfileProbe.h"
#include "audio/pulse/PulseWaveControl.h"
#include "config/SqliteRegistry.h"
#include "core/Clock.h"
#include "hardware/udev/UdevDevices.h"
#include "metrics/MetricsWriter.h"
#include "rotation/InotifyFolderWatch.h"
#include "rotation/LinuxFileOperations.h"
#include "rotation/ProcMountTableWatch.h"

namespace quindra {

// The engine on the Linux services, every one of them made on the engine's
// thread: the sound server's connection and its wave controls, udev, the
// drop folder's watch, a connection of its own to the settings store.
class LinuxEngine final : public EngineHolder {
public:
    struct Setup {
        EventLoop& loop;
        MessageLog& log;
        EngineOutputs out;
        LocaleFormats formats;
        Paths paths;
        NoticeSender* notices = nullptr;
        // For tests: the program stops itself (SIGSTOP) when a swap
        // completes the named step, so that a test can kill it exactly there.
        QString stopAtStep;
    };

    explicit LinuxEngine(Setup setup);
    ~LinuxEngine() override;

    Engine& engine() override { return *engine_; }

private:
    SystemClock clock_;
    SqliteRegistry registry_;
    // One sound-server connection, shared by the player, the capture
    // monitor and the device lister.
    std::shared_ptr<pulse::PulseConnection> pulse_;
    pulse::PulseWaveControl player_, monitor_, lister_;
    LinuxFileOperations files_;
    std::optional<InotifyFolderWatch> folderWatch_;
    std::optional<ProcMountTableWatch> mountWatch_;
    decode::SndfileProbe probe_;
    udev::UdevDevices devices_;
    ThreadedMetricsWriter metricsWriter_;
    std::unique_ptr<Engine> engine_;  // last: gone before what it runs on
};

}  // namespace quindra
