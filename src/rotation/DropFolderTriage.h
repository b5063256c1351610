#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <chrono>
#include <optional>

#include "core/ReportOnce.h"
#include "ports/AudioProbe.h"
#include "rotation/DropFolderScan.h"
#include "rotation/FilesInFlight.h"
#include "rotation/OncePerHour.h"
#include "rotation/SettleWatch.h"

namespace quindra {

class Clock;
class FileOperations;
class LocaleFormats;
class MessageFolder;
class MessageLog;
class Timer;
struct MessageOnAir;

// Judges the files a look found, before anything stops: what is not a
// message goes into the drop folder's "Ignorados", what cannot be played
// into its "Inválidos", a copy of the message on air goes without a swap,
// and a name the message folder cannot hold waits until it is renamed.
// What cannot be moved stays, passed over until it changes, so it is said
// once and never holds back the files behind it. A file whose headers say
// it is still arriving is judged only once it has stood still for a while.
// A name set aside again and again (a log re-created every few seconds) is
// said once an hour.
class DropFolderTriage {
public:
    // Above this many files set aside at once, one line says it for all.
    static constexpr int kLinesPerSetAside = 3;

    struct Ports {
        FileOperations& files;
        AudioProbe& probe;
        MessageLog& log;
        const LocaleFormats& formats;  // its locale orders the files set aside
        const MessageOnAir& onAir;
        const MessageFolder& messages;
        Timer& settleTimer;  // armed for a file that changed since it was looked at
        const Clock& clock;  // its monotonic reading times the stand-still
    };

    explicit DropFolderTriage(Ports ports);

    PassedOverFiles& passedOver() { return passedOver_; }

    void setAsideNotAudio(const QString& folder, const QList<SeenFile>& files);
    // The dropped file is the message on air, same name and same bytes: it
    // goes without a swap. False when it is not.
    bool isOnAirAlready(const SeenFile& file);
    // A file set aside as unplayable that has changed since and stands still
    // again (by `checks`), with no writer, to be looked at where it lies.
    std::optional<SeenFile> changedSetAside(SettleWatch& checks);
    // Its headers say more of it is still to come, and it has not stood
    // still long enough to be judged as it is.
    bool stillArriving(const SeenFile& file);
    // How long until a file still arriving has stood still long enough to
    // be judged; nothing when none waits.
    std::optional<std::chrono::milliseconds> nextJudgement();
    // Forgets what was read of the headers of the files that are gone.
    void keepOnly(const QSet<QString>& present);
    // What can be known before the message on air stops: the file plays,
    // and the message folder can take it under its name.
    bool canTake(const SeenFile& file);
    // The message folder can take a file now; made again when missing.
    bool messageFolderTakesFiles();
    // The file is as it was looked at. One that is gone is said once; one
    // that changed is looked at again after a settle.
    bool stillThere(const SeenFile& file);
    void reportVanished(const SeenFile& file);
    // A swap of the file ended; with `passOver` the file stays where it was
    // and is not taken again until it changes.
    void swapEnded(const SeenFile& file, bool passOver);

private:
    void setAsideUnplayable(const SeenFile& file, const QString& folder,
                            AudioProbe::Verdict verdict);

    Ports p_;
    PassedOverFiles passedOver_;
    ReportOnce messageFolderReport_;
    // Files set aside as unplayable by this program, as they were then: one
    // that changes (a copy that stalled and then went on) is looked at again.
    QHash<QString, FileStamp> setAside_;
    FilesStillArriving arriving_;
    QHash<QString, FileStamp> whole_;  // files found whole, as they were then
    OncePerHour said_;                 // the names set aside
};

}  // namespace quindra
