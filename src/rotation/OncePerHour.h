#pragma once

#include <QHash>
#include <QString>
#include <algorithm>
#include <chrono>

#include "core/Clock.h"

namespace quindra {

// Lines about a name that keeps coming back (a log or a broken file that a
// tool makes again every few seconds): said once an hour, not at every look.
class OncePerHour {
public:
    static constexpr std::chrono::milliseconds kAgainAfter{3600 * 1000};

    explicit OncePerHour(const Clock& clock) : clock_(clock) {}

    // True when nothing was said of the name in the last hour; it counts as
    // said from now.
    bool due(const QString& name) {
        const std::chrono::milliseconds now = clock_.monotonic();
        const auto said = saidAt_.constFind(name);
        if (said != saidAt_.constEnd() && now - *said < kAgainAfter)
            return false;
        saidAt_.insert(name, now);
        // The names said long ago are dropped now and then, never one by
        // one in a backlog of thousands.
        if (saidAt_.size() > pruneAt_) {
            saidAt_.removeIf([&](const auto& it) { return now - it.value() >= kAgainAfter; });
            pruneAt_ = std::max<qsizetype>(64, 2 * saidAt_.size());
        }
        return true;
    }

private:
    const Clock& clock_;
    QHash<QString, std::chrono::milliseconds> saidAt_;
    qsizetype pruneAt_ = 64;
};

}  // namespace quindra
