/*
 * Reads two test switches from the environment once, at construction, and arms Qt timers for them
 * on the window's thread. The freeze timer fires once and sleeps the thread. The stall timer ticks
 * every 5 ms, measures how late each tick came, and rewrites the file whenever a new worst
 * appears.
 */
#include "app/MeasureSwitches.h"

#include <QFile>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <thread>

namespace quindra {

namespace {

constexpr int kStallTickMs = 5;

}  // namespace

WindowMeasureSwitches::WindowMeasureSwitches() {
    const QStringList freeze =
        qEnvironmentVariable("QUINDRA_FREEZE_WINDOW").split(QLatin1Char(':'));
    // The value needs exactly one colon: "2000:500" blocks for 500 ms after 2 s. A part that is
    // not a number reads as 0.
    if (freeze.size() == 2) {
        const int length = freeze[1].toInt();
        freeze_ = std::make_unique<QTimer>();
        freeze_->setSingleShot(true);
        freeze_->setInterval(freeze[0].toInt());
        QObject::connect(freeze_.get(), &QTimer::timeout, [length] {
            std::fputs("quindra-test: window frozen\n", stdout);
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(length));
            std::fputs("quindra-test: window thawed\n", stdout);
            std::fflush(stdout);
        });
        freeze_->start();
    }
    stallFile_ = qEnvironmentVariable("QUINDRA_WINDOW_STALLS");
    if (!stallFile_.isEmpty()) {
        stallTick_ = std::make_unique<QTimer>();
        stallTick_->setTimerType(Qt::PreciseTimer);
        stallTick_->setInterval(kStallTickMs);
        QObject::connect(stallTick_.get(), &QTimer::timeout, [this] { tick(); });
        sinceTick_.start();
        stallTick_->start();
    }
}

WindowMeasureSwitches::~WindowMeasureSwitches() = default;

void WindowMeasureSwitches::tick() {
    // The lateness beyond the interval: a tick 37 ms after the last gives 32. Only a new maximum
    // rewrites the file.
    const qint64 stall = sinceTick_.restart() - kStallTickMs;
    if (stall <= worstStall_)
        return;
    worstStall_ = stall;
    QFile out(stallFile_);
    // Truncated, so the file holds one line; a failed open is skipped, and the next worse stall
    // tries again.
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write("max_stall_ms " + QByteArray::number(worstStall_) + "\n");
}

}  // namespace quindra
