/*
 * Runs keyring reads and writes either at once on the caller's thread (Inline) or queued for one
 * worker thread (Worker). The worker takes jobs from jobs_ in order under mutex_ and runs each
 * with the lock released. A read given a limit and a late callback also starts a watcher thread.
 * The watcher waits on the same condition variable for the job's shared answered flag, which a
 * read sets before notifying. The destructor sets stopping_, drops queued jobs, cancels the
 * keeper's call under way and joins the worker and every watcher, so the object must outlive every
 * thread it started.
 */
#include "config/KeyringClient.h"

#include <chrono>

namespace quindra {

KeyringClient::KeyringClient(PasswordKeeper& keeper, Mode mode) : keeper_(keeper), mode_(mode) {
    // The worker runs until the destructor sets stopping_; Inline mode starts no thread at all.
    if (mode_ == Mode::Worker)
        thread_ = std::thread([this] { run(); });
}

KeyringClient::~KeyringClient() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Queued jobs are dropped unanswered; a job the worker has already taken still finishes
        // its keeper call, but runJob skips its answer once it sees stopping_.
        jobs_.clear();
    }
    wake_.notify_all();
    // Inline, no call can be under way.
    if (mode_ == Mode::Worker)
        keeper_.cancel();
    if (thread_.joinable())
        thread_.join();
    for (std::thread& t : limits_)
        t.join();
}

void KeyringClient::read(std::function<void(std::optional<QString>)> answer, int limitMs,
                         std::function<void()> late) {
    Job job;
    job.readAnswer = std::move(answer);
    job.answered = std::make_shared<bool>(false);
    if (mode_ == Mode::Inline) {
        runJob(job);
        return;
    }
    std::lock_guard lock(mutex_);
    if (limitMs >= 0 && late) {
        // The watcher holds its own copy of the shared flag, so it can still read it after the job
        // has been moved into the queue and run.
        limits_.emplace_back([this, answered = job.answered, limitMs, late = std::move(late)] {
            std::unique_lock lock(mutex_);
            const bool done = wake_.wait_for(lock, std::chrono::milliseconds(limitMs),
                                             [this, &answered] { return *answered || stopping_; });
            // done is false only on timeout, with neither an answer nor shutdown; late runs
            // without the lock, so it may call back into the client.
            if (!done) {
                lock.unlock();
                late();
            }
        });
    }
    jobs_.push_back(std::move(job));
    wake_.notify_all();
}

void KeyringClient::write(const QString& password,
                          std::function<void(PasswordKeeper::Written)> answer) {
    Job job;
    job.isWrite = true;
    job.password = password;
    job.writeAnswer = std::move(answer);
    job.answered = std::make_shared<bool>(false);
    if (mode_ == Mode::Inline) {
        runJob(job);
        return;
    }
    std::lock_guard lock(mutex_);
    // Dropping every queued write leaves at most one pending; a write the worker has already
    // popped is no longer in jobs_ and still runs.
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if (it->isWrite)
            it = jobs_.erase(it);
        else
            ++it;
    }
    jobs_.push_back(std::move(job));
    wake_.notify_all();
}

void KeyringClient::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_)
            return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        runJob(job);
        lock.lock();
    }
}

void KeyringClient::runJob(Job& job) {
    if (job.isWrite) {
        const auto written = keeper_.write(job.password);
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
        }
        if (job.writeAnswer)
            job.writeAnswer(written);
    } else {
        const auto found = keeper_.read();
        if (mode_ == Mode::Worker) {
            std::lock_guard lock(mutex_);
            *job.answered = true;
            if (stopping_)
                return;
        }
        wake_.notify_all();
        if (job.readAnswer)
            job.readAnswer(found);
    }
}

}  // namespace quindra
