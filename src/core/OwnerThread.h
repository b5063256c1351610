#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QThread>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "core/QtEventLoop.h"

namespace quindra {

// A thread with an event loop of its own on which one object is built, runs
// and is destroyed. Every call to the object is a command posted from any
// thread: nobody waits for the object, and the object waits for nobody.
// Commands posted before the thread is up wait their turn; those posted
// after it ended are dropped.
template <class T>
class OwnerThread {
public:
    // Builds the object on the thread, with the thread's loop.
    using Make = std::function<std::unique_ptr<T>(QtEventLoop& loop)>;

    OwnerThread(const QString& name, Make make) : thread_(*this) {
        make_ = std::move(make);
        thread_.setObjectName(name);
        thread_.start();
    }
    ~OwnerThread() { stop({}, -1); }
    OwnerThread(const OwnerThread&) = delete;
    OwnerThread& operator=(const OwnerThread&) = delete;

    void post(std::function<void(T&)> command) {
        std::lock_guard lock(mutex_);
        if (ended_)
            return;
        if (!loop_) {
            early_.push_back(std::move(command));
            return;
        }
        send(std::move(command));
    }

    // Runs last (when given) after every command already posted, then ends
    // the thread, the object destroyed on it. Waits up to ms (-1: for as
    // long as it takes); true when the thread has ended.
    bool stop(std::function<void(T&)> last, int ms) {
        {
            std::lock_guard lock(mutex_);
            if (!ended_) {
                ended_ = true;
                const auto end = [last = std::move(last)](T& object) {
                    if (last)
                        last(object);
                    QThread::currentThread()->exit(0);
                };
                if (loop_)
                    send(end);
                else
                    early_.push_back(end);
            }
        }
        return ms < 0 ? thread_.wait() : thread_.wait(QDeadlineTimer(ms));
    }

    // Whether the caller runs on the object's thread.
    bool onThread() const { return QThread::currentThread() == &thread_; }

private:
    class Thread final : public QThread {
    public:
        explicit Thread(OwnerThread& owner) : owner_(owner) {}
        void run() override {
            QObject context;
            QtEventLoop loop(&context, [] {
                QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                          Qt::QueuedConnection);
            });
            owner_.begin(loop);
            exec();
            owner_.end();
        }

    private:
        OwnerThread& owner_;
    };

    // Called with mutex_ held.
    void send(std::function<void(T&)> command) {
        loop_->post([this, command = std::move(command)] { command(*object_); });
    }

    void begin(QtEventLoop& loop) {
        object_ = make_(loop);
        std::lock_guard lock(mutex_);
        loop_ = &loop;
        for (auto& command : early_)
            send(std::move(command));
        early_.clear();
    }

    void end() {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
            loop_ = nullptr;
        }
        object_.reset();
    }

    Make make_;
    std::unique_ptr<T> object_;  // only touched on the thread
    std::mutex mutex_;
    QtEventLoop* loop_ = nullptr;                // guarded by mutex_: set while the loop runs
    std::deque<std::function<void(T&)>> early_;  // guarded by mutex_
    bool ended_ = false;                         // guarded by mutex_
    Thread thread_;
};

}  // namespace quindra
