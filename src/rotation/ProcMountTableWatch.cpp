#include "rotation/ProcMountTableWatch.h"

#include <fcntl.h>

#include <QSocketNotifier>

namespace quindra {

ProcMountTableWatch::ProcMountTableWatch() = default;

ProcMountTableWatch::~ProcMountTableWatch() {
    stop();
}

// The file is never read: each poll that finds the table changed since the
// previous one reports the change and marks it seen, so one change is told
// once. Its contents are always readable, so only the urgent mark is polled.
bool ProcMountTableWatch::start() {
    if (fd_.ok())
        return true;
    fd_ = UniqueFd(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    if (!fd_.ok())
        return false;
    notifier_ = std::make_unique<QSocketNotifier>(fd_.get(), QSocketNotifier::Exception);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { report(); });
    return true;
}

void ProcMountTableWatch::stop() {
    notifier_.reset();
    fd_.reset();
}

}  // namespace quindra
