#include "app/Engine.h"

#include "app/PostOffice.h"
#include "config/MessageHistoryStore.h"
#include "ports/WaveRoles.h"

namespace quindra {

Engine::Engine(EnginePorts ports, EngineOutputs out)
    : ports_(std::move(ports)),
      out_(std::move(out)),
      errors_(out_.boxes),
      metrics_(ports_.loop, ports_.clock, ports_.log, ports_.metricsWriter),
      sound_(ports_.rotation.measure
                 ? std::make_unique<loudness::MessageSoundCheck>(loudness::MessageSoundCheck::Ports{
                       .loop = ports_.loop,
                       .log = ports_.log,
                       .player = ports_.audio.player,
                       .onAir = state_.onAir,
                       .measure = ports_.rotation.measure,
                       .notesChanged = [this] { tellMailOnAir(); }})
                 : nullptr),
      rotation_({.loop = ports_.loop,
                 .registry = ports_.registry,
                 .clock = ports_.clock,
                 .formats = ports_.formats,
                 .swap = state_.swap,
                 .onAir = state_.onAir,
                 .state = state_,
                 .player = ports_.audio.player,
                 .log = ports_.log,
                 .paths = ports_.paths,
                 .files = ports_.rotation.files,
                 .probe = ports_.rotation.probe,
                 .onAirChanged =
                     [this] {
                         out_.showOnAir(state_.onAir);
                         tellMailOnAir();
                         messageChanged();
                     },
                 .onSwapPause = [this](bool on) { line_.swapPause(on); },
                 .messageSeen =
                     [this](const DroppedFile& file) {
                         if (sound_)
                             sound_->dropped(file.path, {.size = file.stamp.size,
                                                         .modifiedNs = file.stamp.modifiedNs,
                                                         .changedNs = file.stamp.changedNs,
                                                         .inode = file.stamp.inode});
                     },
                 .watch = ports_.rotation.watch,
                 .mounts = ports_.rotation.mounts},
                [this] {
                    metrics_.swapped();
                    if (sound_)
                        sound_->swapped();
                    tellMailOnAir();
                    out_.toMail([](PostOffice& mail) { mail.messageSwapped(); });
                }),
      channel_(ports_.audio, state_.channel, state_, ports_.log, ports_.loop, out_.linkViews),
      scan_(ports_.audio.lister, state_.scan, ports_.log, channel_.startTimer()),
      presence_({.devices = ports_.hardware.devices,
                 .loop = ports_.loop,
                 .state = state_,
                 .log = ports_.log,
                 .startTimer = channel_.startTimer(),
                 .player = ports_.audio.player,
                 .monitor = ports_.audio.monitor,
                 .alert = out_.alert,
                 .channelUnplugged =
                     [this] {
                         // The cause first, so that nobody hears of an
                         // opening in between.
                         line_.hardwarePresent(false);
                         channel_.hardwareUnplugged();
                     },
                 .unplugged =
                     [this] { out_.toMail([](PostOffice& mail) { mail.hardwareDisconnected(); }); },
                 .pluggedBack =
                     [this] {
                         line_.hardwarePresent(true);
                         out_.toMail([](PostOffice& mail) { mail.hardwareReconnected(); });
                     }}) {
    // Nothing opens the channel before the start: the sound server's first
    // device list may come in before the line is started.
    rotation_.transaction().suspendReplay();
    if (ports_.notices)
        notices_.emplace(*ports_.notices);
    metrics_.setPlaceCheck(
        [this](const QString& path) { return rotation_.metricsFileRefusal(path); });
    channel_.reportTo(line_);
    // The state is decided here, once; the window, the notices and the
    // metrics only hear it.
    line_.onChange([this](const LineState& line) { out_.showLine(line); });
    line_.onChange([this](const LineState& line) {
        if (notices_)
            notices_->lineChanged(line);
    });
    line_.onChange([this](const LineState& line) { feedMetrics(line); });
    out_.showLine(line_.state());
    feedMetrics(line_.state());
}

Engine::~Engine() {
    finish();
}

void Engine::setDropFolder(const QString& path) {
    state_.settings.dropFolder = path;
}

void Engine::loadMessageOnAir() {
    ErrorHandler::Batch once(errors_);
    errors_.guard([this] { rotation_.findMessageOnAir(); });
    if (sound_)
        sound_->startedWith(state_.onAir.file);

    // The history as stored; a value that is not text reads as none.
    errors_.guard([this] {
        MessageHistoryStore(ports_.registry)
            .read(state_.onAir.history, [this](const ConfigError& e) { errors_.report(e); });
    });
    out_.showOnAir(state_.onAir);
    tellMailOnAir();
}

void Engine::startLine(const QString& lineTaken) {
    ErrorHandler::Batch once(errors_);
    // Off the line, nothing may arm the channel's start timer: no look for
    // the hardware, no watch for its USB arrival, and the channel kept as
    // after an unplug, so that its devices showing up in the sound server
    // open nothing either.
    const bool onLine = lineTaken.isEmpty();
    if (onLine)
        presence_.startUsbWatch();
    rotation_.transaction().resetFlags();
    if (!onLine) {
        channel_.hardwareUnplugged();
        line_.lineTaken();
        ports_.log.write(lineTaken);
        return;
    }
    // Last: look for the hold hardware; when it is there the channel opens
    // and the message starts a few seconds later.
    errors_.guard([this] {
        try {
            scan_.scan();
        } catch (const WaveError&) {
            line_.soundServer(false);
            throw;
        }
        line_.hardwarePresent(state_.scan.hardwareFound);
    });
}

void Engine::setLevelling(bool on) {
    errors_.guard([&] { ports_.audio.player.setLevelling(on); });
}

void Engine::setMetricsFile(const QString& path) {
    // The drop folder's refusals include the metrics file's folder.
    state_.settings.metricsFile = path;
    errors_.guard([&] { metrics_.setPath(path); });
}

void Engine::closing() {
    line_.closing();
    rotation_.stopForShutdown();
}

void Engine::showPlayerOnViews() {
    channel_.showPlayerOnViews();
}

void Engine::messageChanged() {
    const QString& file = state_.onAir.file;
    std::optional<qint64> length;
    if (!file.isEmpty() && ports_.messageLength)
        length = ports_.messageLength(file);
    line_.messageChanged(file, length);
}

void Engine::tellMailOnAir() {
    out_.toMail([onAir = state_.onAir](PostOffice& mail) { mail.setOnAir(onAir); });
}

// A sound fault is counted once as the line falls silent for it; the
// silence itself is counted unless the program or the operator asked for it.
void Engine::feedMetrics(const LineState& line) {
    if (line.soundFault && metricsFault_ != line.reason)
        metrics_.soundFault();
    metricsFault_ = line.soundFault ? std::optional(line.reason) : std::nullopt;
    metrics_.lineChanged(line.onAir, !line.onPurpose, line.hardwarePresent, line.file);
}

void Engine::finish() {
    if (finished_)
        return;
    finished_ = true;
    line_.closing();
    channel_.stopWatching();
    bool stopped = false;
    errors_.guard([&] {
        if (ports_.audio.player.playing()) {
            ports_.audio.player.stop();
            stopped = true;
        }
    });
    presence_.stopUsbWatch();
    metrics_.finish();
    out_.linkViews(nullptr);
    // The journal keeps the end of the run, and says when it silenced the line.
    ports_.log.write(stopped
                         ? QStringLiteral("Sistema finalizado: a mensagem de espera saiu do ar.")
                         : QStringLiteral("Sistema finalizado."));
}

}  // namespace quindra
