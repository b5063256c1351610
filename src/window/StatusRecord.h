#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "window/JournalSender.h"
#include "window/StatusLog.h"

namespace quindra {

// What a status line tells of, for the journal's QUINDRA_EVENT field, and
// how much it matters there (syslog levels: 3 error, 4 warning, 6 info).
struct LogEvent {
    const char* kind;
    int priority;
};

// The event of a status message, from a table of the messages the program
// writes; a message the table does not know is "other" at info level.
LogEvent ClassifyLogMessage(const QString& message);

// Keeps every status line beyond the window: in the journal, when one runs,
// as an entry with MESSAGE, PRIORITY, SYSLOG_IDENTIFIER and QUINDRA_EVENT,
// and in a log file of the program's own, rotated at a size with a few old
// files kept, so a restart does not lose the day's record.
//
// Nothing here waits for the journal or the disk. An entry the journal does
// not take at once is counted, not waited for: that the journal stopped
// taking lines is said once, and when it takes them again one line says how
// many it lost. The file is written on a thread of its own: the caller only
// queues the line, whatever the disk does, and the record's end waits for
// the disk a bounded time (lastFlush); what is still queued then is dropped
// and the file says so when it can. Problems are said through problem,
// called on the writer's thread or the caller's (the callee must hand them
// on); the window keeps every line.
class StatusRecord final : public LogRecord {
public:
    static constexpr qint64 kRotateAtBytes = 1024 * 1024;
    static constexpr int kKeptFiles = 3;
    // Lines waiting beyond this many are dropped, and that is said once
    // through problem (called on the caller's thread then).
    static constexpr std::size_t kMaxQueued = 10000;
    // How long the record's end waits for the file at most.
    static constexpr std::chrono::milliseconds kLastFlush{2000};

    struct Options {
        QString logFile;  // empty: no file
        bool journal = true;
        QByteArray journalSocket = JournalSender::defaultSocket();
        QString identifier = QStringLiteral("espera");
        qint64 rotateAtBytes = kRotateAtBytes;
        std::chrono::milliseconds lastFlush = kLastFlush;
    };

    StatusRecord(Options options, std::function<void(const QString&)> problem);
    // Writes what is still queued, for lastFlush at most; a writer that the
    // disk still holds then is left to end by itself.
    ~StatusRecord() override;
    StatusRecord(const StatusRecord&) = delete;
    StatusRecord& operator=(const StatusRecord&) = delete;

    void keep(const QString& message, const QString& line) noexcept override;
    // Returns once every line queued so far has been written to the file.
    void flush();

    // $XDG_STATE_HOME/quindra/espera.log, or ~/.local/state/quindra/espera.log.
    static QString defaultLogFile();
    // Whether the journal's socket is there to write to.
    static bool journalRuns();
    // Whether standard output is itself a stream into the journal (a
    // systemd service): the journal then has each line already.
    static bool stdoutIsJournal();

private:
    class FileWriter;

    void toJournal(const QString& message, LogEvent event);
    void say(const QString& problem) const;

    std::function<void(const QString&)> problem_;
    QByteArray identifier_;
    std::optional<JournalSender> journal_;
    std::mutex journalMutex_;
    std::uint64_t journalLost_ = 0;  // guarded by journalMutex_

    // Shared with the writer's thread, which may outlive the record.
    std::shared_ptr<FileWriter> file_;
    std::chrono::milliseconds lastFlush_;
    std::thread thread_;
};

}  // namespace quindra
