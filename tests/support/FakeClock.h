#pragma once

#include <QDateTime>
#include <chrono>

#include "core/Clock.h"
#include "core/VirtualEventLoop.h"

namespace quindra::testing {

// A clock the test sets. Time that passes moves both readings; a step of
// the wall clock (someone sets the PC's clock) moves only the wall time.
// Given a virtual event loop, time passes as the loop's does.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime t, const VirtualEventLoop* loop = nullptr)
        : origin_(std::move(t)), loop_(loop), loopAtStart_(loop ? loop->now() : 0) {}

    // Each read may move the wall time by a step.
    QDateTime now() const override {
        const QDateTime t = origin_.addMSecs(passed() + wallShift_);
        wallShift_ += stepMs;
        return t;
    }
    std::chrono::milliseconds monotonic() const override {
        return std::chrono::milliseconds(kSinceBoot + passed());
    }

    // The wall clock is set to t; no time passes.
    void set(const QDateTime& t) { wallShift_ = origin_.msecsTo(t) - passed(); }
    void stepWall(qint64 ms) { wallShift_ += ms; }
    // Time passes without the loop.
    void pass(qint64 ms) { passedByHand_ += ms; }

    qint64 stepMs = 0;

private:
    // Far from zero, so that nothing takes a reading of 0 for "never".
    static constexpr qint64 kSinceBoot = 3 * 24 * 3600 * 1000LL;

    qint64 passed() const { return passedByHand_ + (loop_ ? loop_->now() - loopAtStart_ : 0); }

    QDateTime origin_;
    const VirtualEventLoop* loop_;
    qint64 loopAtStart_;
    qint64 passedByHand_ = 0;
    mutable qint64 wallShift_ = 0;
};

}  // namespace quindra::testing
