#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/ReportOnce.h"
#include "metrics/MetricsWriter.h"
#include "metrics/PrometheusText.h"

namespace quindra {

class Clock;
class EventLoop;
class MessageLog;
class Timer;

// The hold line's figures for a monitoring system: kept from the line's
// changes, written to the metrics file at each change and once a minute, so
// that a program that stopped shows as a file that no longer changes.
// Without a path nothing is written. Counters and durations run on the
// clock's monotonic reading, so that setting the PC's clock either way
// neither makes them jump nor fall; only the last swap's time is the wall
// clock's.
class LineMetrics {
public:
    static constexpr int kRewriteMs = 60000;
    // A path is used once it has stood this long: the settings page hands
    // over every keystroke, and a half-typed path is no place to write to.
    static constexpr int kPathSettleMs = 3000;

    // writer: where the file is written from; none: at once, on this thread.
    LineMetrics(EventLoop& loop, const Clock& clock, MessageLog& log,
                MetricsWriter* writer = nullptr);
    ~LineMetrics();
    LineMetrics(const LineMetrics&) = delete;
    LineMetrics& operator=(const LineMetrics&) = delete;

    // Empty: no file. A new path is written once it has settled.
    void setPath(const QString& path);
    const QString& path() const { return path_; }
    // Why the file may not be at a path (a folder whose files the program
    // moves); asked before each write, since those folders change too.
    void setPlaceCheck(std::function<std::optional<QString>(const QString&)> check) {
        placeCheck_ = std::move(check);
    }

    // The line as it stands. `unexpected`: it went off air without anybody
    // asking for it (not a swap's pause, an unplug or the program's end).
    void lineChanged(bool onAir, bool unexpected, bool hardwarePresent, const QString& messageFile);
    void swapped();
    void soundFault();
    // The program ends: the file says the line is off air.
    void finish();

    LineFigures figures() const;

private:
    void rewrite();
    void written(const QString& path, const QString& problem);

    const Clock& clock_;
    InlineMetricsWriter inline_;
    MetricsWriter& writer_;
    // Outcomes that come back after this object is gone do nothing.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
    ReportOnce report_;
    std::unique_ptr<Timer> rewrite_;
    std::unique_ptr<Timer> pathSettle_;
    std::function<std::optional<QString>(const QString&)> placeCheck_;
    QString path_;
    bool pathSettled_ = false;
    LineFigures f_;
    std::chrono::milliseconds onAirSince_{};  // while on air
    std::chrono::milliseconds onAirBefore_{};
};

}  // namespace quindra
