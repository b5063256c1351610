#include "app/StopDeadline.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace quindra {

namespace {

std::atomic<bool> stopBegun{false};
// The pipe that wakes the guard's thread; written from signal handlers.
std::atomic<int> wakeWrite{-1};

std::mutex actionsMutex;
std::map<int, std::function<void()>> actions;  // guarded by actionsMutex
int nextAction = 1;                            // guarded by actionsMutex
bool actionsRan = false;                       // guarded by actionsMutex

void wake() noexcept {
    const int fd = wakeWrite.load();
    if (fd >= 0) {
        const char c = 1;
        [[maybe_unused]] auto n = ::write(fd, &c, 1);
    }
}

void watch(int wakeRead, std::chrono::milliseconds limit) {
    for (;;) {
        pollfd p{wakeRead, POLLIN, 0};
        if (::poll(&p, 1, -1) > 0 || (errno != EINTR && errno != EAGAIN))
            break;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    {
        std::lock_guard lock(actionsMutex);
        actionsRan = true;
        for (auto& [id, action] : actions)
            action();
    }
    std::this_thread::sleep_until(deadline);
    // The orderly end has not come. Standard error may itself be a pipe that
    // nobody reads: the line is written by a thread of its own, and the
    // process ends whether it got through or not.
    std::thread([] {
        static const char text[] =
            "O programa não terminou a tempo depois do pedido de fim e foi encerrado.\n";
        [[maybe_unused]] auto n = ::write(STDERR_FILENO, text, sizeof text - 1);
    }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::_exit(0);
}

}  // namespace

void StopDeadline::arm(std::chrono::milliseconds limit) {
    static std::once_flag once;
    std::call_once(once, [limit] {
        int pair[2];
        if (::pipe2(pair, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        std::thread(watch, pair[0], limit).detach();
        wakeWrite = pair[1];
        // A stop that began before the guard was armed.
        if (stopBegun.load())
            wake();
    });
}

void StopDeadline::begin() noexcept {
    if (!stopBegun.exchange(true))
        wake();
}

bool StopDeadline::begun() noexcept {
    return stopBegun.load();
}

StopDeadline::Action StopDeadline::atBegin(std::function<void()> action) {
    std::lock_guard lock(actionsMutex);
    if (actionsRan) {
        action();
        return Action();
    }
    const int id = nextAction++;
    actions.emplace(id, std::move(action));
    return Action(id);
}

StopDeadline::Action& StopDeadline::Action::operator=(Action&& o) noexcept {
    if (this != &o) {
        Action gone(std::move(*this));
        id_ = o.id_;
        o.id_ = 0;
    }
    return *this;
}

StopDeadline::Action::~Action() {
    if (id_ == 0)
        return;
    std::lock_guard lock(actionsMutex);
    actions.erase(id_);
}

}  // namespace quindra
