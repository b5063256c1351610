#pragma once

#include <QDateTime>
#include <chrono>

namespace quindra {

// The program's two readings of time, behind a port so tests can move them
// apart. The wall clock can be set, by hand or by a time source, by any
// amount either way: it serves only for moments that are shown, stored or
// sent (a time stamp). Every interval is taken on the monotonic reading,
// which moves by the time that really passed and nothing else.
class Clock {
public:
    virtual ~Clock() = default;
    // Local wall-clock time.
    virtual QDateTime now() const = 0;
    // Time since an origin that stays put for the life of the process; it
    // never goes back, and a suspend counts as time that passed.
    virtual std::chrono::milliseconds monotonic() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::chrono::milliseconds monotonic() const override;
};

}  // namespace quindra
