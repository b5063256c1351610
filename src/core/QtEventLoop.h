#pragma once

#include <QObject>
#include <functional>

#include "core/EventLoop.h"

namespace quindra {

// The program's loop: QTimer for timers, the Qt event dispatcher for waits.
// One per thread: the window's runs on the application object; another
// thread's runs on a context object living in that thread, and its timers
// must be made on that thread.
class QtEventLoop final : public EventLoop {
public:
    // No context: the application's own thread.
    explicit QtEventLoop(QObject* context = nullptr, std::function<void()> quit = {})
        : context_(context), quit_(std::move(quit)) {}

    void post(std::function<void()> fn) override;
    void processPendingMessages() override;
    void processMessagesUntil(const std::function<bool()>& done) override;
    void pause(int ms) override;
    void quit() override;
    std::unique_ptr<Timer> createTimer(int intervalMs, std::function<void()> handler) override;

    void run(const std::function<void()>& fn) { dispatch(fn); }

private:
    QObject* context_;
    std::function<void()> quit_;
};

}  // namespace quindra
