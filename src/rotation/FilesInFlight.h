#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <chrono>
#include <optional>

#include "rotation/FileOperations.h"

namespace quindra {

// A name under which a program writes a file that is not finished yet, or
// keeps a file of its own beside one: a hidden file, a sync tool's or a
// browser's temporary name, an office suite's lock. Such a file is never
// taken and never moved aside: moving it would break the transfer, and the
// tool would start it again.
bool IsFileInFlight(const QString& name);

// A sync tool's copy of the losing side of two edits of one file
// ("natal.sync-conflict-20261211-120000-ABCDEFG.mp3"): not in flight, but
// never the operator's message. The name of the file it lost to, or nothing
// when the name is no conflict copy's.
std::optional<QString> ConflictCopyOf(const QString& name);

// A hidden name that reads as a message and belongs to no known program:
// most likely hidden by mistake, and worth telling the operator.
bool LooksHiddenByMistake(const QString& name);

// Files of the watched folder written to since their writer last closed
// them, as the folder watch tells it: in flight whoever writes them, where a
// write lease tells only of the user's own writers. A name is forgotten when
// it leaves the folder, and everything when the watch's events were lost or
// it follows another folder: the lease and the stand-still rule judge alone.
class FilesBeingWritten {
public:
    void written(const QString& name) { names_.insert(name); }
    // Closed after writing, or a new file under the name.
    void closed(const QString& name) { names_.remove(name); }
    bool contains(const QString& name) const { return names_.contains(name); }
    void keepOnly(const QSet<QString>& present) { names_.intersect(present); }
    void forget() { names_.clear(); }

private:
    QSet<QString> names_;
};

// Files whose own headers say more of them is still to come (a copy that
// pauses between its pieces, a recording under way). Such a file is not
// judged on what is there so far: only once it has stood still, as the
// looks found it, for kStandStill.
class FilesStillArriving {
public:
    using Ms = std::chrono::milliseconds;
    static constexpr Ms kStandStill{60000};

    // The file, found still arriving as `stamp` at `now`: false once it has
    // stood still that way for the whole time.
    bool waiting(const QString& path, const FileStamp& stamp, Ms now);
    // It was found arriving as it is now: its headers need no new reading.
    bool knows(const QString& path, const FileStamp& stamp) const;
    // It was found arriving as it is now and has stood still since for the
    // whole time.
    bool stoodStill(const QString& path, const FileStamp& stamp, Ms now) const;
    // How long until the next file known has stood still for the whole
    // time; nothing when none is waiting.
    std::optional<Ms> nextDue(Ms now) const;
    void forget(const QString& path) { files_.remove(path); }
    QList<QString> paths() const { return files_.keys(); }

private:
    struct Still {
        FileStamp stamp;
        Ms since;
    };
    QHash<QString, Still> files_;
};

}  // namespace quindra
