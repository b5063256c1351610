#pragma once

#include <chrono>
#include <functional>

namespace quindra {

// Once a stop begins (a stop signal, the window's close, the tray's
// "Fechar"), the process ends within a bound, whatever one of its parts is
// still waiting for: a disk that does not answer, the session bus, the
// keyring, a measure. The orderly end comes first and says what it could;
// when it has not ended the process by the bound, a thread of this guard's
// own ends it with status 0, the stop having been asked for. One per
// process; the thread lives as long as the process, through the static
// destructors too.
class StopDeadline {
public:
    static constexpr std::chrono::milliseconds kLimit{4500};

    // Starts the guard's thread, once: later calls change nothing.
    static void arm(std::chrono::milliseconds limit = kLimit);
    // The stop begins now; later calls change nothing. Async-signal-safe:
    // a stop signal's handler calls it.
    static void begin() noexcept;
    // Whether the stop has begun; from any thread.
    static bool begun() noexcept;

    // Runs an action on the guard's thread as the stop begins (at once when
    // it has begun already): quick cancellations of waits that would hold the
    // end up. It is removed with the returned object, which waits for it to
    // end if it runs.
    class Action {
    public:
        Action() = default;
        explicit Action(int id) : id_(id) {}
        Action(Action&& o) noexcept : id_(o.id_) { o.id_ = 0; }
        Action& operator=(Action&& o) noexcept;
        Action(const Action&) = delete;
        Action& operator=(const Action&) = delete;
        ~Action();

    private:
        int id_ = 0;
    };
    [[nodiscard]] static Action atBegin(std::function<void()> action);
};

}  // namespace quindra
