#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

namespace quindra {

// One running program per user, and one program playing into the hold
// hardware for the whole machine (there is one hold device).
//
// Each guard is a name in the abstract namespace of Unix sockets, bound and
// listening for the life of the object: "quindra-<uid>" for the user,
// "quindra-hold-line" for the line. A name needs no folder (no runtime
// folder, no HOME, no writable temporary folder), and the kernel frees it
// when the process ends however it ends, so a crash leaves nothing stale. A
// later start that finds a name taken connects to it and reads the holder's
// user from the connection, and a byte the holder answers with: whether it
// runs or is ending. A program of this user that is ending is waited for, so
// that a start during its end takes the line over instead of leaving it
// silent. A later start of the same user also asks, with a byte of its own,
// that the running program's window be brought forward: started again from
// the desktop's menu, the operator sees the program that runs.
//
// Abstract names belong to a network namespace: a program started in
// another one (a container, a sandbox or a service with a private network)
// sees neither guard, and neither guard keeps it off the line.
class SingleInstance {
public:
    enum class Start {
        Run,                 // no other program of this user runs here
        AlreadyRunning,      // this user's program already runs: the caller ends at once
        EarlierStillEnding,  // this user's earlier program did not end in time: refusal()
        Stopped,             // a stop came while the earlier program was waited for
    };

    // How long a start waits for an earlier program of this user that is
    // ending, or that does not answer.
    static constexpr std::chrono::milliseconds kWaitForEnding{10000};

    // `tag`, when not empty, gives both guards names of their own: tests run
    // programs side by side, each on a virtual hold device of its own.
    // `ending` tells later starts, once it is true, that this program is
    // ending; it is asked on a thread of the guard's own.
    explicit SingleInstance(const QString& tag = {}, std::function<bool()> ending = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Called, once set, on the guard's own thread each time a later start of
    // this user asks for the window while this program runs; it hands the
    // request on to the window's thread and returns at once. Safe to set or
    // clear while later starts come in.
    void onWindowAsked(std::function<void()> asked);

    // Takes the guards. A program of this user that is ending (or does not
    // answer) is waited for, `waitForEnding` at most, and the wait ends
    // early when `stopFd` (when given) becomes readable. After a Run, later
    // starts are answered on a thread of the guard's own until it is
    // destroyed, whatever the program's event loop is doing.
    Start acquire(int stopFd = -1, std::chrono::milliseconds waitForEnding = kWaitForEnding);

    // After a Run: empty when the hold line is this program's; otherwise the
    // status line saying whose it is, and the program never opens the channel.
    const QString& lineTaken() const { return lineTaken_; }
    // Why a guard could not be made, one status line each; the program runs
    // without it.
    const QStringList& problems() const { return problems_; }
    // After EarlierStillEnding: what the operator is told.
    const QString& refusal() const { return refusal_; }

private:
    // A socket, closed with its owner.
    class Socket {
    public:
        Socket() = default;
        explicit Socket(int fd) : fd_(fd) {}
        Socket(Socket&& o) noexcept;
        Socket& operator=(Socket&& o) noexcept;
        Socket(const Socket&) = delete;
        Socket& operator=(const Socket&) = delete;
        ~Socket();
        int get() const { return fd_; }

    private:
        int fd_ = -1;
    };
    struct Claim;
    class Answers;
    struct WindowRequests;
    static Claim claim(const QByteArray& name, char request);

    QByteArray userName_;
    QByteArray lineName_;
    std::function<bool()> ending_;
    Socket user_;
    Socket line_;
    QString lineTaken_;
    QStringList problems_;
    QString refusal_;
    std::shared_ptr<WindowRequests> windowAsked_;
    // Gone before the sockets it answers on.
    std::unique_ptr<Answers> answers_;
};

}  // namespace quindra
