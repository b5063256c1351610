#include "core/Clock.h"

#include <time.h>

namespace quindra {

std::chrono::milliseconds SystemClock::monotonic() const {
    // CLOCK_BOOTTIME, not CLOCK_MONOTONIC: the time a suspended PC slept has
    // passed for whoever reads the figures too.
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
}

}  // namespace quindra
