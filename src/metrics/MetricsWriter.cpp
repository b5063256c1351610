/*
 * Writes the metrics file in one of two ways: inline, calling MetricsFile::write and then done at
 * once, or threaded. In the threaded way, write() only stores the newest job in state shared with
 * a worker thread and wakes it. The worker writes outside the lock and posts done to the owner's
 * loop.
 */
#include "metrics/MetricsWriter.h"

#include <chrono>

#include "metrics/MetricsFile.h"

namespace quindra {

void InlineMetricsWriter::write(const QString& path, const QString& text, Done done) {
    const QString problem = MetricsFile::write(path, text);
    if (done)
        done(problem);
}

ThreadedMetricsWriter::ThreadedMetricsWriter(EventLoop& loop)
    : thread_([shared = shared_, &loop, alive = std::weak_ptr<char>(alive_)] {
          run(shared, loop, alive);
      }) {}

ThreadedMetricsWriter::~ThreadedMetricsWriter() {
    // Resetting alive_ first makes any outcome still to come, or already posted, do nothing.
    alive_.reset();
    bool ended = false;
    {
        std::unique_lock lock(shared_->mutex);
        // ended is true only if no job is pending and none is being written before the time runs
        // out.
        ended = shared_->changed.wait_for(lock, std::chrono::milliseconds(kLastWriteMs),
                                          [this] { return !shared_->next && !shared_->writing; });
        shared_->stopping = true;
        shared_->next.reset();
    }
    shared_->changed.notify_all();
    // A write stuck on a disk that does not answer keeps its thread; the
    // program does not wait for it.
    if (ended)
        thread_.join();
    else
        thread_.detach();
}

void ThreadedMetricsWriter::write(const QString& path, const QString& text, Done done) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->next = Job{path, text, std::move(done)};
    }
    shared_->changed.notify_all();
}

void ThreadedMetricsWriter::run(const std::shared_ptr<Shared>& shared, EventLoop& loop,
                                const std::weak_ptr<char>& alive) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        // Stopping with no job left ends the loop; the destructor has already dropped any pending
        // job.
        shared->changed.wait(lock, [&] { return shared->stopping || shared->next; });
        if (!shared->next)
            return;
        Job job = std::move(*shared->next);
        shared->next.reset();
        shared->writing = true;
        // The lock is released during the write, so write() can replace next in the meantime.
        lock.unlock();
        const QString problem = MetricsFile::write(job.path, job.text);
        // The loop is the owner's, gone with it: asked only while it lives.
        if (job.done && alive.lock()) {
            loop.post([alive, done = std::move(job.done), problem] {
                if (alive.lock())
                    done(problem);
            });
        }
        lock.lock();
        // Clearing writing and notifying is what the destructor's wait watches for.
        shared->writing = false;
        shared->changed.notify_all();
    }
}

}  // namespace quindra
