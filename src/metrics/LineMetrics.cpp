/*
 * Keeps the hold line's figures from lineChanged, swapped and soundFault, and turns each change
 * into a rewrite of the metrics file, with a one-minute timer rewriting it in between. Time on air
 * builds up in onAirBefore_ from monotonic readings, and figures() adds the stretch still running
 * when it is asked. A rewrite needs a settled, non-empty path and no objection from the place
 * check. The text then goes to the writer, whose outcome comes back through written(), which
 * either reports a problem once or clears the report.
 */
#include "metrics/LineMetrics.h"

#include <QDir>
#include <QFileInfo>

#include "core/Clock.h"
#include "core/EventLoop.h"
#include "core/MessageLog.h"
#include "metrics/MetricsFile.h"

namespace quindra {

// writer_ binds either to the writer given or to the member inline_, which is declared before
// writer_ and so already exists when it is bound.
LineMetrics::LineMetrics(EventLoop& loop, const Clock& clock, MessageLog& log,
                         MetricsWriter* writer)
    : clock_(clock),
      writer_(writer ? *writer : inline_),
      report_(log),
      rewrite_(loop.createTimer(kRewriteMs, [this] { rewrite(); })),
      pathSettle_(loop.createTimer(kPathSettleMs, [this] {
          // Switching the settle timer off makes it fire once per path; pathSettled_ is what lets
          // rewrite() go ahead for the minute timer and for line changes.
          pathSettle_->setEnabled(false);
          pathSettled_ = true;
          rewrite();
      })) {}

LineMetrics::~LineMetrics() = default;

void LineMetrics::setPath(const QString& path) {
    const QString trimmed = path.trimmed();
    if (trimmed == path_)
        return;
    path_ = trimmed;
    // Clearing the report lets a problem with the new path be told even if the old path had the
    // same one.
    report_.clear();
    pathSettled_ = false;
    rewrite_->setEnabled(!path_.isEmpty());
    pathSettle_->setEnabled(false);
    pathSettle_->setEnabled(!path_.isEmpty());
}

void LineMetrics::lineChanged(bool onAir, bool unexpected, bool hardwarePresent,
                              const QString& messageFile) {
    // Leaving the air adds the stretch since onAirSince_ to onAirBefore_: on air at 10 000 ms and
    // off at 25 000 ms adds 15 000 ms. Only an unexpected drop counts as an off-air event, and a
    // call that repeats the current state changes neither.
    if (f_.onAir && !onAir) {
        onAirBefore_ += clock_.monotonic() - onAirSince_;
        if (unexpected)
            ++f_.offAirEvents;
    } else if (!f_.onAir && onAir) {
        onAirSince_ = clock_.monotonic();
    }
    f_.onAir = onAir;
    f_.hardwarePresent = hardwarePresent;
    // Only the file name goes into the figures, so a message at /a/b/hold.wav shows as hold.wav.
    f_.message = messageFile.isEmpty() ? QString() : QFileInfo(messageFile).fileName();
    rewrite();
}

void LineMetrics::swapped() {
    ++f_.swaps;
    f_.lastSwapUnixSeconds = clock_.now().toSecsSinceEpoch();
    rewrite();
}

void LineMetrics::soundFault() {
    ++f_.soundFaults;
    rewrite();
}

void LineMetrics::finish() {
    // Going off air through lineChanged, with unexpected false, folds the last stretch into
    // onAirBefore_ without counting an off-air event, and writes the file before the timers stop.
    if (f_.onAir)
        lineChanged(false, false, f_.hardwarePresent, {});
    rewrite_->setEnabled(false);
    pathSettle_->setEnabled(false);
}

LineFigures LineMetrics::figures() const {
    LineFigures f = f_;
    // Whole seconds of the whole time on air, so that the parts' fractions
    // add up.
    const auto onAir = onAirBefore_ + (f_.onAir ? clock_.monotonic() - onAirSince_
                                                : std::chrono::milliseconds::zero());
    // duration_cast truncates, so 59 999 ms on air reads as 59 seconds.
    f.onAirSeconds = std::chrono::duration_cast<std::chrono::seconds>(onAir).count();
    f.writtenUnixSeconds = clock_.now().toSecsSinceEpoch();
    return f;
}

void LineMetrics::rewrite() {
    if (path_.isEmpty() || !pathSettled_)
        return;
    // A reason from the place check is reported like a failed write, and nothing is written.
    const QString refused = placeCheck_ ? placeCheck_(path_).value_or(QString()) : QString();
    if (!refused.isEmpty()) {
        written(path_, refused);
        return;
    }
    writer_.write(
        path_, PrometheusText(figures()),
        [this, alive = std::weak_ptr<char>(alive_), path = path_](const QString& problem) {
            if (alive.lock())
                written(path, problem);
        });
}

void LineMetrics::written(const QString& path, const QString& problem) {
    // An empty problem means the file was written; clearing the report lets the next failure be
    // told again.
    if (problem.isEmpty()) {
        report_.clear();
        return;
    }
    // Told once while it lasts: the file is rewritten every minute.
    report_.write(QStringLiteral("As métricas não foram escritas em %1: %2.")
                      .arg(QDir::toNativeSeparators(path), problem));
}

}  // namespace quindra
