/*
 * Builds the engine on the Linux services and takes it down again. The constructor makes the store
 * connection, one sound-server connection behind the player, the monitor and the lister, the udev
 * devices and the metrics writer, and hands references to all of them to the Engine. The
 * destructor drops the engine first, then clears the reporters, which hold the setup's log by
 * reference.
 */
#include "app/LinuxEngine.h"

#include <csignal>

#include "audio/decode/MessageLength.h"
#include "audio/loudness/FileSound.h"

namespace quindra {

LinuxEngine::LinuxEngine(Setup setup)
    : registry_(SqliteRegistry::defaultFile()),
      pulse_(std::make_shared<pulse::PulseConnection>(setup.loop)),
      player_(pulse_),
      monitor_(pulse_),
      lister_(pulse_),
      devices_(setup.loop),
      metricsWriter_(setup.loop) {
    // QUINDRA_DROP_POLLING (for tests and measurements) leaves the drop
    // folder to its periodic check alone, as on a network share.
    if (qEnvironmentVariableIsEmpty("QUINDRA_DROP_POLLING")) {
        // Both watches exist only when the variable is unset or empty; otherwise the rotation's
        // ports get null and the drop folder is left to its periodic checks.
        folderWatch_.emplace();
        mountWatch_.emplace();
    }
    MessageLog& log = setup.log;
    registry_.setReporter([&log](const QString& line) { log.write(line); });
    pulse_->setReporter([&log](const QString& line) { log.write(line); });
    // Every reference handed over here is to a member built above, so the engine is made last.
    engine_ = std::make_unique<Engine>(
        EnginePorts{.loop = setup.loop,
                    .registry = registry_,
                    .clock = clock_,
                    .formats = std::move(setup.formats),
                    .paths = std::move(setup.paths),
                    .log = setup.log,
                    .audio = {.player = player_, .monitor = monitor_, .lister = lister_},
                    .rotation = {.files = files_,
                                 .probe = probe_,
                                 .measure =
                                     [](const QString& path, const std::atomic<bool>& stop) {
                                         // The caller's stop flag is passed on to the measurement.
                                         return loudness::MeasureFile(path, kHoldMessageFormat,
                                                                      &stop);
                                     },
                                 .watch = folderWatch_ ? &*folderWatch_ : nullptr,
                                 .mounts = mountWatch_ ? &*mountWatch_ : nullptr},
                    .hardware = {.devices = devices_},
                    .messageLength = decode::MessageLengthMs,
                    .notices = setup.notices,
                    .metricsWriter = &metricsWriter_},
        std::move(setup.out));
    // The hook is set only when a step is named; it compares each completed step's name and stops
    // the whole process on a match.
    if (!setup.stopAtStep.isEmpty()) {
        engine_->rotation().transaction().setStepHook([step = setup.stopAtStep](QStringView done) {
            if (done == step)
                ::raise(SIGSTOP);
        });
    }
}

LinuxEngine::~LinuxEngine() {
    // The engine goes first, while the services it refers to still stand; only then are the
    // reporters, which write to the setup's log, cleared.
    engine_.reset();
    registry_.setReporter(nullptr);
    pulse_->setReporter(nullptr);
}

}  // namespace quindra
