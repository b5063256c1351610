#pragma once

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "config/PasswordKeeper.h"

namespace quindra {

// The keyring's calls, one at a time on a thread of their own, so that a
// keyring that is locked, prompts the operator or never answers holds up no
// loop. Answers come on that thread: whoever asks posts them on to where
// they are needed. For tests, Inline runs each call at once on the caller's
// thread.
class KeyringClient {
public:
    enum class Mode { Worker, Inline };

    explicit KeyringClient(PasswordKeeper& keeper, Mode mode = Mode::Worker);
    // Ends a call under way (the keyring's own cancellation) and waits for
    // the thread; answers not given by then are never given.
    ~KeyringClient();
    KeyringClient(const KeyringClient&) = delete;
    KeyringClient& operator=(const KeyringClient&) = delete;

    // answer gets what read() gave. When it has not come within limitMs,
    // late runs once (on a thread of the client's), and the answer still
    // comes when the keyring gives it.
    void read(std::function<void(std::optional<QString>)> answer, int limitMs = -1,
              std::function<void()> late = {});
    // Keeps the password; a later write not yet started replaces an earlier
    // one still waiting, so that only the last text is stored.
    void write(const QString& password, std::function<void(PasswordKeeper::Written)> answer);

private:
    struct Job {
        bool isWrite = false;
        QString password;
        std::function<void(std::optional<QString>)> readAnswer;
        std::function<void(PasswordKeeper::Written)> writeAnswer;
        std::shared_ptr<bool> answered;
    };
    void run();
    void runJob(Job& job);

    PasswordKeeper& keeper_;
    const Mode mode_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;   // guarded by mutex_
    bool stopping_ = false;  // guarded by mutex_
    std::vector<std::thread> limits_;
    std::thread thread_;
};

}  // namespace quindra
