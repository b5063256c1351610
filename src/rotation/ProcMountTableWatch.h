#pragma once

#include <memory>

#include "core/UniqueFd.h"
#include "rotation/MountTableWatch.h"

class QSocketNotifier;

namespace quindra {

// The mount table watch on the process's own mountinfo file, which the
// kernel marks urgent (POLLPRI) when a file system is mounted or taken off
// in the process's mount namespace. Read on the engine's thread.
class ProcMountTableWatch final : public MountTableWatch {
public:
    ProcMountTableWatch();
    ~ProcMountTableWatch() override;
    ProcMountTableWatch(const ProcMountTableWatch&) = delete;
    ProcMountTableWatch& operator=(const ProcMountTableWatch&) = delete;

    bool start() override;
    void stop() override;

private:
    UniqueFd fd_;
    std::unique_ptr<QSocketNotifier> notifier_;  // before the descriptor it polls is closed
};

}  // namespace quindra
