#pragma once

#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "config/MessageHistoryStore.h"
#include "core/EventLoop.h"
#include "core/ReportOnce.h"
#include "ports/AudioProbe.h"
#include "rotation/DropFolderLocation.h"
#include "rotation/DropFolderScan.h"
#include "rotation/DropFolderTriage.h"
#include "rotation/FileOperations.h"
#include "rotation/FolderWatch.h"
#include "rotation/MessageFolder.h"
#include "rotation/MountTableWatch.h"
#include "rotation/OwnFiles.h"
#include "rotation/SwapTransaction.h"

namespace quindra {

class Clock;
class LocaleFormats;
class MessageLog;
class MessagePlayer;
class Registry;
struct MessageOnAir;
struct Paths;
struct RuntimeState;
struct SwapFlags;

// The drop-folder watch: while the channel is on air, each check takes the
// first file of the drop folder and, when it is a playable message, hands it
// to the swap that puts it on air in place of the old one.
//
// Nothing the operator owns is destroyed: a file that is not a message is
// moved into the drop folder's "Ignorados", one that cannot be played into
// its "Inválidos", and a dropped file is deleted only once its copy is on
// air. A file is taken only once it has stood unchanged for a while: since the
// previous check, or for the short settle that follows its arrival (told by
// the folder watch) or its first sight by a check; one whose headers say it
// is still arriving, only once it has stood still for a minute. Names of
// files still in flight, and files someone still writes, are never touched;
// no file that cannot be taken holds back the ones behind it; and whatever
// can fail is tried before the message on air stops.
//
// It decides when to look and what to hand to the swap; where the drop
// folder is (DropFolderLocation), what a look finds (DropFolderScan), what
// each file is worth (DropFolderTriage) and the swap itself
// (SwapTransaction) are each a job of their own.
class MessageRotation {
public:
    static constexpr int kCheckIntervalMs = 30000;
    // This long after a check ends, the replay's suspension is lifted and
    // the watch resumes.
    static constexpr int kResumeAfterMs = 7000;
    // Above this many files set aside in one check, one line says it for all.
    static constexpr int kLinesPerSetAside = DropFolderTriage::kLinesPerSetAside;
    // How long a new file must stand still (size, times and inode) before
    // it is taken, when no check-to-check look has seen it stand.
    static constexpr int kSettleMs = DropFolderScan::kSettleMs;

    struct Ports {
        EventLoop& loop;
        Registry& registry;
        const Clock& clock;
        const LocaleFormats& formats;  // its locale orders the listings
        SwapFlags& swap;               // written by the swap: replaySuspended, pauseActive
        MessageOnAir& onAir;           // written here and by the swap: file and history
        const RuntimeState& state;
        MessagePlayer& player;
        MessageLog& log;
        const Paths& paths;
        FileOperations& files;
        AudioProbe& probe;
        // Runs whenever the file or the history of onAir changed; may be empty.
        std::function<void()> onAirChanged;
        // A swap's pause begins (true) and ends (false); may be empty.
        std::function<void(bool)> onSwapPause = {};
        // Each message file a look at the drop folder finds, as it finds it,
        // so that it can be measured before it goes on air; may be empty.
        std::function<void(const DroppedFile&)> messageSeen = nullptr;
        // Tells of files as they arrive; none: the checks alone find them.
        FolderWatch* watch = nullptr;
        // Tells of file systems mounted or taken off, which may put another
        // folder under the drop folder's path; none: the checks find it.
        MountTableWatch* mounts = nullptr;
    };

    // swapDone runs when a new message has gone on air, for the notice mail
    // to decide on; it may be empty.
    MessageRotation(Ports ports, std::function<void()> swapDone);
    ~MessageRotation();
    MessageRotation(const MessageRotation&) = delete;
    MessageRotation& operator=(const MessageRotation&) = delete;

    // Start-up: the message on air is chosen from the message folder (created
    // when missing), which is left holding it alone; a start with nothing to
    // play says how to put a message on air. The watch takes its drop folder
    // from the setting and looks at its files once, so that those that stand
    // still can go on air at the first check. A setting that names nothing
    // (a share not mounted yet) is kept: the default folder is watched, said
    // in one line, until the setting's folder exists. A message folder that
    // cannot be listed leaves nothing on air; its failure is thrown once the
    // rest is done.
    void findMessageOnAir();
    // Every way out: the end of a pass restarts nothing and the watch stops.
    void stopForShutdown();

    // Takes the drop folder from the setting's path and keeps it for when
    // the path names nothing any more (a chosen file a swap has taken away).
    void pointListingAt(const QString& path);

    Timer& checkTimer() { return *checkTimer_; }
    Timer& resumeTimer() { return *resumeTimer_; }
    Timer& settleTimer() { return *settleTimer_; }
    // Armed for the moment a file still arriving has stood still long
    // enough to be judged.
    Timer& judgeTimer() { return *judgeTimer_; }
    SwapTransaction& transaction() { return transaction_; }
    // Why the metrics file may not be written at the path: the folders
    // whose files this rotation moves.
    std::optional<QString> metricsFileRefusal(const QString& path) const {
        return location_.metricsFileRefusal(path);
    }

private:
    using Look = DropFolderScan::Look;

    void checkDropFolder();
    void settleLook();
    void changesArrived(const QList<FolderWatch::Event>& events);
    void folderMayHaveChanged(bool gone);
    void judgeAgain();
    void startSettle();
    void takeFrom(const QString& drop, const QList<SeenFile>& seen, Look look);
    enum class Tried {
        Nothing,  // no file came as far as a swap
        NoSwap,   // a swap was begun, and nothing went on air
        Swapped,
    };
    // Tries the files in turn until one goes on air.
    Tried swapInFirstOf(const QList<const SeenFile*>& files);
    void armJudgeTimer();
    void resume();
    void endCheck();

    Ports p_;
    std::unique_ptr<Timer> checkTimer_;
    std::unique_ptr<Timer> resumeTimer_;
    std::unique_ptr<Timer> settleTimer_;
    std::unique_ptr<Timer> judgeTimer_;
    MessageHistoryStore history_;
    DropFolderLocation location_;
    OwnFiles own_;
    MessageFolder messages_;
    SwapTransaction transaction_;
    DropFolderTriage triage_;  // before the scan, which forgets its files once gone
    DropFolderScan scan_;

    QString lastTried_;  // the file the last swap was tried with
    QString inUse_;      // the drop folder the last check used
    // Changes told while the watch was paused, looked at when it resumes.
    bool changesPending_ = false;
    std::chrono::milliseconds settleBegan_{0};  // when the settle under way was first begun
    ReportOnce settleReport_;
};

}  // namespace quindra
