#pragma once

#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/EventLoop.h"

namespace quindra {

// Writes the metrics file for the metrics' owner. `done` gets the outcome on
// the owner's loop: empty when written, otherwise why nothing was.
class MetricsWriter {
public:
    using Done = std::function<void(const QString& problem)>;
    virtual ~MetricsWriter() = default;
    virtual void write(const QString& path, const QString& text, Done done) = 0;
};

// At once, on the caller's thread: for tests on virtual time.
class InlineMetricsWriter final : public MetricsWriter {
public:
    void write(const QString& path, const QString& text, Done done) override;
};

// On a thread of its own, so that a disk that does not answer holds up no
// loop. Only the newest text waits: an older one not yet started is dropped,
// the file being replaced whole anyway. At the end the last text gets up to
// kLastWriteMs; a write that hangs longer is left to its thread.
class ThreadedMetricsWriter final : public MetricsWriter {
public:
    static constexpr int kLastWriteMs = 1000;

    explicit ThreadedMetricsWriter(EventLoop& loop);
    ~ThreadedMetricsWriter() override;
    ThreadedMetricsWriter(const ThreadedMetricsWriter&) = delete;
    ThreadedMetricsWriter& operator=(const ThreadedMetricsWriter&) = delete;

    void write(const QString& path, const QString& text, Done done) override;

private:
    struct Job {
        QString path;
        QString text;
        Done done;
    };
    // Shared with the thread, which may outlive this object on a hung disk.
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<Job> next;
        bool writing = false;
        bool stopping = false;
    };
    static void run(const std::shared_ptr<Shared>& shared, EventLoop& loop,
                    const std::weak_ptr<char>& alive);

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::shared_ptr<char> alive_ = std::make_shared<char>();
    std::thread thread_;
};

}  // namespace quindra
