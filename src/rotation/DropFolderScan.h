#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/ReportOnce.h"
#include "ports/AudioProbe.h"
#include "rotation/FileOperations.h"
#include "rotation/FilesInFlight.h"
#include "rotation/FolderWatch.h"
#include "rotation/OncePerHour.h"
#include "rotation/SettleWatch.h"
#include "rotation/SwapTransaction.h"

namespace quindra {

class Clock;
class LocaleFormats;
class MessageLog;
class MessagePlayer;
class OwnFiles;
class Timer;

// A file of the drop folder as a look found it.
struct SeenFile : DroppedFile {
    SettleWatch::State state;
    bool setAside = false;  // one this program moved into "Inválidos"
};

// Looks into the drop folder: lists its files in the operator's order,
// leaving out the program's own files and those still in flight, tells for
// each whether it has stood still (from check to check, or over a settle),
// greets each new message, and has the folder watch follow the folder in
// use. A name that is not valid UTF-8 is repaired in place, and a message
// hidden by mistake is said once.
class DropFolderScan {
public:
    // How long a new file must stand still (size, times and inode) before
    // it is taken, when no check-to-check look has seen it stand.
    static constexpr int kSettleMs = 2000;

    // Who looks: the start-up (before anything is on air), the periodic
    // check, or the look at the end of a settle.
    enum class Look { AtStart, Check, Settle };

    struct Ports {
        FileOperations& files;
        const LocaleFormats& formats;  // its locale orders the listings
        const MessagePlayer& player;   // a swap of a playing message takes longer
        MessageLog& log;
        const OwnFiles& own;
        PassedOverFiles& passedOver;  // the files gone are forgotten here
        Timer& settleTimer;           // armed for what is new or still changing
        // What one message ahead of another in the listing adds to its wait.
        int turnMs;
        std::function<void(const DroppedFile&)> messageSeen;  // may be empty
        FolderWatch* watch;                                   // may be null
        // Tells a new file that is no audio at all as it arrives; may be null.
        AudioProbe* probe = nullptr;
        // Times the greeting of a name that keeps coming back; may be null.
        const Clock* clock = nullptr;
    };

    explicit DropFolderScan(Ports ports);

    // Lists the folder and looks at each file, for the settle rule: a check
    // compares with the check before, a settle's look with its start.
    // Nothing when the folder cannot be read (reported once, by a check).
    std::optional<QList<SeenFile>> lookInto(const QString& folder, Look look);

    // The watch follows the folder, and follows it again when it was
    // replaced. A folder it cannot follow is said once.
    void follow(const QString& folder);
    bool following() const { return following_; }
    // The followed folder went away; the next check follows it again.
    void folderGone() { following_ = false; }
    void stop();

    // The check-to-check look, for files looked at where they were set aside.
    SettleWatch& checkToCheck() { return settle_; }

    // What the watch told of writers: a file written to is in flight until
    // its writer closes it; events lost leave the lease alone to tell.
    void written(const QString& name) { beingWritten_.written(name); }
    void closed(const QString& name) { beingWritten_.closed(name); }
    void eventsLost() { beingWritten_.forget(); }
    // Someone still writes the file: the watch saw it written and not yet
    // closed, or a writer of the user's own holds it open.
    bool beingWritten(const SeenFile& file) const {
        return beingWritten_.contains(file.name) || p_.files.hasWriters(file.path);
    }

private:
    void announceArrivals(const QList<SeenFile>& seen);
    // Gives each file a valid name in place; returns the new names.
    QStringList repairNames(const QString& folder, const QList<QByteArray>& names);
    void reportHidden(const QStringList& names);
    // A file the watch never takes nor moves, said once while it is there.
    void leaveAlone(const QString& name, const QString& why, QSet<QString>& present);

    Ports p_;
    SettleWatch settle_;  // from check to check
    SettleWatch quick_;   // over a settle: from its start to the look that ends it
    ReportOnce listReport_;
    ReportOnce watchReport_;
    QString followed_;  // the folder the watch was last asked to follow
    std::optional<FileStamp> followedStamp_;
    bool following_ = false;  // the watch tells of that folder's changes
    QSet<QByteArray> badNamesReported_;
    QSet<QString> hiddenReported_;
    QSet<QString> leftAloneReported_;
    QSet<QString> received_;                   // files whose arrival was said, while they are there
    QHash<QString, FileStamp> notAudio_;       // those said to be no audio, as they were then
    std::optional<OncePerHour> notAudioSaid_;  // by name
    FilesBeingWritten beingWritten_;
};

}  // namespace quindra
