#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <memory>

namespace quindra {

// Switches for tests and benchmarks, read from the environment, that act on
// the window's thread; none is set on an operator's PC.
//
// QUINDRA_FREEZE_WINDOW="AFTER_MS:FOR_MS": the window's thread blocks for
// FOR_MS once AFTER_MS have passed, as a frozen window would (a modal box, a
// keyring prompt, a stalled display), and says so on standard output.
//
// QUINDRA_WINDOW_STALLS=FILE: the window's thread keeps in FILE the longest
// it went without running its loop ("max_stall_ms N"), looked at every 5 ms.
class WindowMeasureSwitches {
public:
    WindowMeasureSwitches();
    ~WindowMeasureSwitches();
    WindowMeasureSwitches(const WindowMeasureSwitches&) = delete;
    WindowMeasureSwitches& operator=(const WindowMeasureSwitches&) = delete;

private:
    void tick();

    std::unique_ptr<QTimer> freeze_;
    std::unique_ptr<QTimer> stallTick_;
    QString stallFile_;
    QElapsedTimer sinceTick_;
    qint64 worstStall_ = 0;
};

}  // namespace quindra
