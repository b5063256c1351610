#include "rotation/MessageRotation.h"

#include <exception>
#include <utility>

#include "core/Clock.h"
#include "core/LocaleFormats.h"
#include "core/MessageLog.h"
#include "core/Runtime.h"
#include "core/ShownName.h"
#include "ports/WaveRoles.h"
#include "rotation/FilesInFlight.h"

namespace quindra {

namespace {

// What one message ahead of another costs it: its swap, the wait after it,
// and the check that takes the next one.
constexpr int kTurnMs = SwapTransaction::kPauseMs + SwapTransaction::kWaitAfterPauseMs +
                        SwapTransaction::kPauseBeforeStartMs + MessageRotation::kResumeAfterMs +
                        MessageRotation::kCheckIntervalMs;

}  // namespace

MessageRotation::MessageRotation(Ports ports, std::function<void()> swapDone)
    : p_(std::move(ports)),
      checkTimer_(p_.loop.createTimer(kCheckIntervalMs, [this] { checkDropFolder(); })),
      resumeTimer_(p_.loop.createTimer(kResumeAfterMs, [this] { resume(); })),
      settleTimer_(p_.loop.createTimer(kSettleMs, [this] { settleLook(); })),
      judgeTimer_(p_.loop.createTimer(kCheckIntervalMs,
                                      [this] {
                                          judgeTimer_->setEnabled(false);
                                          settleLook();
                                      })),
      history_(p_.registry),
      location_(p_.files, p_.paths, p_.state.settings, p_.log),
      own_(p_.files, p_.paths, p_.state.settings),
      messages_(p_.paths, p_.files, p_.probe, p_.log, p_.formats.locale(), own_),
      transaction_({.loop = p_.loop,
                    .history = history_,
                    .clock = p_.clock,
                    .formats = p_.formats,
                    .swap = p_.swap,
                    .onAir = p_.onAir,
                    .state = p_.state,
                    .player = p_.player,
                    .log = p_.log,
                    .files = p_.files,
                    .messages = messages_,
                    .onAirChanged = p_.onAirChanged,
                    .swapDone = std::move(swapDone),
                    .onPause = p_.onSwapPause}),
      triage_({.files = p_.files,
               .probe = p_.probe,
               .log = p_.log,
               .formats = p_.formats,
               .onAir = p_.onAir,
               .messages = messages_,
               .settleTimer = *settleTimer_,
               .clock = p_.clock}),
      scan_({.files = p_.files,
             .formats = p_.formats,
             .player = p_.player,
             .log = p_.log,
             .own = own_,
             .passedOver = triage_.passedOver(),
             .settleTimer = *settleTimer_,
             .turnMs = kTurnMs,
             .messageSeen = p_.messageSeen,
             .watch = p_.watch,
             .probe = &p_.probe,
             .clock = &p_.clock}),
      settleReport_(p_.log) {
    // The watch runs from the moment the window exists; until the channel is
    // on air each check returns at once.
    checkTimer_->setEnabled(true);
    if (p_.watch)
        p_.watch->setHandler([this](const QList<FolderWatch::Event>& e) { changesArrived(e); });
    if (p_.mounts)
        p_.mounts->setHandler([this] { folderMayHaveChanged(false); });
}

MessageRotation::~MessageRotation() {
    if (p_.watch)
        p_.watch->setHandler({});
    if (p_.mounts) {
        p_.mounts->stop();
        p_.mounts->setHandler({});
    }
}

void MessageRotation::findMessageOnAir() {
    const QString folder = messages_.path();
    std::exception_ptr failure;
    p_.onAir.file.clear();
    const auto stamp = p_.files.stamp(folder);
    if (stamp && !stamp->folder) {
        p_.log.write(QStringLiteral("A pasta de mensagens %1 não é uma pasta (há um arquivo com "
                                    "esse nome); nenhuma mensagem pode ir ao ar.")
                         .arg(ShownName(folder)));
    } else {
        if (!stamp) {
            try {
                p_.files.makeFolder(folder);
            } catch (const FileError&) {
            }
        }
        QString onHistory;
        try {
            onHistory = history_.onAirName();
        } catch (const ConfigError&) {
        }
        try {
            const QString drop = location_.meantBy(p_.state.settings.dropFolder);
            p_.onAir.file = messages_.chooseMessageOnAir(onHistory, drop);
        } catch (const FileError&) {
            failure = std::current_exception();
        }
    }

    const QString setting = p_.state.settings.dropFolder;
    const QString watched = location_.startWith(setting);
    if (p_.onAirChanged)
        p_.onAirChanged();
    if (p_.onAir.file.isEmpty()) {
        const QString how =
            setting.isEmpty()
                ? QStringLiteral(
                      "escolha a pasta de reposição nas Configurações e coloque nela "
                      "um arquivo .wav ou .mp3")
                : QStringLiteral("coloque um arquivo .wav ou .mp3 na pasta de reposição %1")
                      .arg(ShownName(watched.isEmpty() ? setting : watched));
        p_.log.write(QStringLiteral("Nenhuma mensagem no ar: a pasta de mensagens não tem um "
                                    "arquivo de áudio que possa ser tocado. Para pôr uma no ar, "
                                    "%1.")
                         .arg(how));
    }
    if (p_.mounts)
        p_.mounts->start();
    // Files already in the drop folder can go on air at the first check.
    if (!watched.isEmpty() && !location_.refusal(watched) && p_.files.stamp(watched)) {
        inUse_ = watched;
        scan_.follow(watched);
        scan_.lookInto(watched, Look::AtStart);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void MessageRotation::stopForShutdown() {
    transaction_.suspendReplay();
    checkTimer_->setEnabled(false);
    settleTimer_->setEnabled(false);
    judgeTimer_->setEnabled(false);
    scan_.stop();
    if (p_.mounts)
        p_.mounts->stop();
}

void MessageRotation::pointListingAt(const QString& path) {
    location_.pointAt(path);
}

void MessageRotation::checkDropFolder() {
    const bool stood = location_.settingStood();
    if (!p_.state.channel.active)
        return;
    // A setting that changed since the previous check is used only once it
    // has stood for a whole check. Nor do the settles look anywhere until it
    // has.
    inUse_.clear();
    if (!stood)
        return endCheck();

    const QString drop = location_.folder();
    if (drop.isEmpty())
        return endCheck();
    inUse_ = drop;
    scan_.follow(drop);
    const auto seen = scan_.lookInto(drop, Look::Check);
    if (!seen)
        return endCheck();
    takeFrom(drop, *seen, Look::Check);
}

// The end of a settle: what has stood still since its start may be taken
// now rather than at the next check.
void MessageRotation::settleLook() {
    settleTimer_->setEnabled(false);
    if (!p_.state.channel.active || inUse_.isEmpty())
        return;
    // A swap, or the wait after it: looked at again when the watch resumes.
    if (!checkTimer_->enabled()) {
        changesPending_ = true;
        return;
    }
    // A setting changed since the last check is not used before it stood.
    if (!location_.settingAsLastChecked())
        return;
    // Nothing is taken from a folder that was not judged.
    if (!location_.stillAsJudged(inUse_))
        judgeAgain();
    if (inUse_.isEmpty())
        return;
    const auto seen = scan_.lookInto(inUse_, Look::Settle);
    if (seen)
        takeFrom(inUse_, *seen, Look::Settle);
}

void MessageRotation::changesArrived(const QList<FolderWatch::Event>& events) {
    bool worthALook = false;
    bool folderGone = false;
    for (const FolderWatch::Event& event : events) {
        switch (event.change) {
            case FolderWatch::Change::FolderGone:
                // What was told of writers there says nothing of what the
                // path names now.
                scan_.eventsLost();
                folderGone = true;
                break;
            case FolderWatch::Change::Overflow:
                scan_.eventsLost();
                worthALook = true;
                break;
            case FolderWatch::Change::Written:
                // Nothing to look at before its writer is done.
                scan_.written(event.name);
                break;
            case FolderWatch::Change::Arrived:
                scan_.closed(event.name);
                worthALook = worthALook || !IsFileInFlight(event.name);
                break;
        }
    }
    // Whatever else was told, the folder itself is looked at anew.
    if (folderGone)
        return folderMayHaveChanged(true);
    if (!worthALook || !p_.state.channel.active)
        return;
    if (!checkTimer_->enabled()) {
        changesPending_ = true;
        return;
    }
    startSettle();
}

// The drop folder's path may name another folder now: one mounted over it or
// taken off, the folder renamed, deleted, made again or swapped for a link.
// What it names is judged again at once, as a check would, and followed; its
// files are looked at, so that what arrived there goes on air within the
// settle. A change elsewhere in the mount table leaves all as it was.
void MessageRotation::folderMayHaveChanged(bool gone) {
    if (gone)
        scan_.folderGone();
    // A setting changed since the last check is judged by the next one.
    if (!location_.settingAsLastChecked())
        return;
    const QString before = inUse_;
    const bool unchanged = !gone && !before.isEmpty() && location_.stillAsJudged(before);
    // Judged again even so: a mount elsewhere may have put the program's
    // own folders under the drop folder's path.
    judgeAgain();
    if ((unchanged && inUse_ == before) || inUse_.isEmpty() || !p_.state.channel.active)
        return;
    if (!checkTimer_->enabled()) {
        changesPending_ = true;
        return;
    }
    startSettle();
}

void MessageRotation::judgeAgain() {
    inUse_ = location_.folder();
    if (!inUse_.isEmpty())
        scan_.follow(inUse_);
}

// Looks at every file now, and again once the settle is over: each file
// that stood still all that time can then be taken. A change told meanwhile
// starts it afresh, so a file is never taken sooner than the settle after
// its last change; but a settle is put off by at most another settle, or a
// file re-written every second would hold every other back for good. The
// look at its end then finds such a file new or changed, and gives it a
// settle of its own.
void MessageRotation::startSettle() {
    const auto now = p_.clock.monotonic();
    if (!settleTimer_->enabled())
        settleBegan_ = now;
    else if (now - settleBegan_ >= std::chrono::milliseconds(kSettleMs))
        return;
    settleTimer_->setEnabled(false);
    if (inUse_.isEmpty() || !location_.settingAsLastChecked())
        return;
    if (!location_.stillAsJudged(inUse_)) {
        judgeAgain();
        if (inUse_.isEmpty())
            return;
    }
    if (!scan_.following())
        scan_.follow(inUse_);
    const auto seen = scan_.lookInto(inUse_, Look::Settle);
    if (seen)
        settleTimer_->setEnabled(true);
}

void MessageRotation::takeFrom(const QString& drop, const QList<SeenFile>& seen, Look look) {
    const bool byCheck = look == Look::Check;
    // Every file that is not a message ahead of the first message goes
    // aside at once, and the messages are tried in turn: nothing that cannot
    // be taken (not audio, not whole yet, still written, unreadable) holds
    // back a message behind it.
    QList<SeenFile> notAudio;
    QList<const SeenFile*> messages;
    const SeenFile* busyMessage = nullptr;
    QSet<QString> present;
    for (const SeenFile& file : seen)
        present.insert(file.path);
    triage_.keepOnly(present);
    for (const SeenFile& file : seen) {
        if (triage_.passedOver().contains(file.path, file.stamp))
            continue;
        if (file.state != SettleWatch::State::Settled) {
            // It may still be being written: it waits for a later look, and
            // the files behind it are looked at (a log that grows for good
            // never holds a message back).
            if (file.state == SettleWatch::State::Changed && IsMessageName(file.name) &&
                !busyMessage)
                busyMessage = &file;
            continue;
        }
        if (!IsMessageName(file.name)) {
            // A file another program still writes to is no file to judge.
            // Those behind the first message wait for a later look.
            if (messages.isEmpty() && !scan_.beingWritten(file))
                notAudio << file;
            continue;
        }
        // A copy that stalled stands still but is still open, or is not
        // whole yet: it is not judged before its writer is done.
        if (scan_.beingWritten(file) || triage_.stillArriving(file)) {
            if (!busyMessage)
                busyMessage = &file;
            continue;
        }
        messages << &file;
    }
    if (!notAudio.isEmpty())
        triage_.setAsideNotAudio(drop, notAudio);
    std::optional<SeenFile> revisited;
    if (messages.isEmpty() && byCheck) {
        revisited = triage_.changedSetAside(scan_.checkToCheck());
        if (revisited)
            messages << &*revisited;
    }
    if (messages.isEmpty() && busyMessage && byCheck) {
        settleReport_.write(QStringLiteral("O arquivo %1 ainda está sendo gravado; a troca fica "
                                           "para a próxima verificação.")
                                .arg(ShownName(busyMessage->name)));
    }
    if (!busyMessage && !messages.isEmpty())
        settleReport_.clear();
    // A message folder that can take no file holds the swap back, reported
    // once, until it can.
    const Tried tried = !messages.isEmpty() && triage_.messageFolderTakesFiles()
                            ? swapInFirstOf(messages)
                            : Tried::Nothing;
    armJudgeTimer();
    // Setting files aside, or trying a swap that began nothing, is no swap:
    // the watch goes on as it was. Only a check lifts the replay's
    // suspension.
    if (byCheck && tried == Tried::Nothing && (notAudio.isEmpty() || !messages.isEmpty()))
        endCheck();
}

MessageRotation::Tried MessageRotation::swapInFirstOf(const QList<const SeenFile*>& files) {
    Tried tried = Tried::Nothing;
    for (const SeenFile* candidate : files) {
        if (!candidate->setAside && triage_.isOnAirAlready(*candidate))
            continue;
        // Gone, or written again, since it was looked at: nothing is begun.
        if (!triage_.stillThere(*candidate))
            continue;
        // Neither the check nor the end of an earlier wait may come in the
        // middle of the swap; the wait after it starts when it is done.
        checkTimer_->setEnabled(false);
        const bool resumeArmed = resumeTimer_->enabled();
        resumeTimer_->setEnabled(false);

        tried = Tried::NoSwap;
        // Said only for a file that can be taken: one set aside or passed
        // over begins no swap. A copy that keeps failing is said once, not
        // announced anew at every check that tries it again.
        const bool takeable = triage_.canTake(*candidate);
        if (takeable && (!transaction_.copyFailing() || candidate->path != lastTried_))
            p_.log.write(QStringLiteral("Efetuando troca de arquivo de áudio."));
        if (takeable)
            lastTried_ = candidate->path;
        const auto outcome = takeable ? transaction_.run(*candidate) : SwapTransaction::Outcome();
        if (!outcome.staged) {
            if (outcome.vanished)
                triage_.reportVanished(*candidate);
            checkTimer_->setEnabled(true);
            resumeTimer_->setEnabled(resumeArmed);
            // A copy that could not be made leaves the message folder as it
            // was, and the next file's would fail the same way.
            if (takeable && !outcome.vanished)
                return tried;
            continue;
        }
        triage_.swapEnded(*candidate, outcome.passOver);
        endCheck();
        if (outcome.storeFailure)
            std::rethrow_exception(outcome.storeFailure);
        return Tried::Swapped;
    }
    return tried;
}

void MessageRotation::armJudgeTimer() {
    judgeTimer_->setEnabled(false);
    if (const auto due = triage_.nextJudgement()) {
        judgeTimer_->setInterval(static_cast<int>(due->count()));
        judgeTimer_->setEnabled(true);
    }
}

void MessageRotation::resume() {
    resumeTimer_->setEnabled(false);
    checkTimer_->setEnabled(true);
    transaction_.endSuspension();
    // What arrived during the swap and the wait after it.
    if (std::exchange(changesPending_, false) && p_.state.channel.active)
        startSettle();
}

void MessageRotation::endCheck() {
    resumeTimer_->setEnabled(true);
}

}  // namespace quindra
