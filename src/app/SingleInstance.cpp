#include "app/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quindra {

namespace {

// Connections of later starts waiting to be accepted; more wait only while
// the holder's event loop is busy, and a start that finds the queue full
// tries again a few times.
constexpr int kQueue = 16;
// A name found taken whose holder does not answer yet: bound a moment ago by
// a start just ahead of this one and not listening yet, or its queue full.
constexpr int kAttempts = 10;
constexpr auto kAttemptPause = std::chrono::milliseconds(20);
// What a holder answers each later start with.
constexpr char kRunning = 'R';
constexpr char kEnding = 'E';
// What a later start of the same user asks, sent as soon as it is connected:
// the running program's window, brought forward. The line's guard is only
// asked about the line.
constexpr char kBringWindow = 'W';
constexpr char kNoRequest = 0;
// How long the holder's thread waits for that byte after answering. A later
// start sends it before it reads the answer, so it is there at once; a start
// of an older version sends nothing and costs this much of the thread.
constexpr int kRequestWaitMs = 200;
// How long a later start waits for that answer, and between two looks at an
// earlier program that is ending. The holder answers from a thread that does
// nothing else; a missed answer only costs one more look.
constexpr int kAnswerWaitMs = 1000;
constexpr int kLookAgainMs = 100;

QString reason(int error) {
    return QString::fromStdString(std::generic_category().message(error));
}

// The account's name, or its number when the system has no name for it.
QString userName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

QByteArray guardName(QByteArray name, const QString& tag) {
    if (!tag.isEmpty())
        name += '-' + tag.toUtf8();
    return name;
}

// How a name is shown to people: the usual notation of abstract names.
QString shown(const QByteArray& name) {
    return QLatin1Char('@') + QString::fromUtf8(name);
}

QString userProblem(const QString& why) {
    return QStringLiteral(
               "Não foi possível verificar se o programa já está aberto para este usuário "
               "(%1); o programa segue mesmo assim.")
        .arg(why);
}

QString lineProblem(const QString& why) {
    return QStringLiteral(
               "Não foi possível verificar se outro programa já toca a mensagem de espera (%1); "
               "o programa abre o canal da espera mesmo assim.")
        .arg(why);
}

}  // namespace

SingleInstance::Socket::Socket(Socket&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

SingleInstance::Socket& SingleInstance::Socket::operator=(Socket&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

SingleInstance::Socket::~Socket() {
    if (fd_ >= 0)
        ::close(fd_);
}

// The outcome of claiming one name.
struct SingleInstance::Claim {
    enum class Kind {
        Taken,   // ours now: `socket` holds it
        Held,    // someone else's: `holder`, when it answered
        Failed,  // no guard: `error`
    };
    Kind kind;
    Socket socket;  // Held: the connection to the holder, when it answered
    std::optional<uid_t> holder;
    int error = 0;
    pid_t holderPid = 0;
};

// Whom a later start's request for the window is handed to; set and cleared
// on the window's thread while the answers' thread reads it.
struct SingleInstance::WindowRequests {
    std::mutex mutex;
    std::function<void()> asked;

    void hand() {
        const std::lock_guard lock(mutex);
        if (asked)
            asked();
    }
};

// Answers each later start, on a thread of its own, with whether this
// program runs or is ending, and closes the connection: the queue never
// fills, and a program whose event loop is busy or ending still answers.
// On this user's guard it then reads the start's request, if any.
class SingleInstance::Answers {
public:
    Answers(std::vector<int> listening, int userGuard, std::function<bool()> ending,
            std::shared_ptr<WindowRequests> requests)
        : listening_(std::move(listening)),
          userGuard_(userGuard),
          ending_(std::move(ending)),
          requests_(std::move(requests)) {
        int pair[2];
        if (::pipe2(pair, O_CLOEXEC) != 0)
            return;
        wakeRead_ = Socket(pair[0]);
        wakeWrite_ = Socket(pair[1]);
        thread_ = std::thread([this] { run(); });
    }
    ~Answers() {
        if (!thread_.joinable())
            return;
        const char c = 1;
        [[maybe_unused]] auto n = ::write(wakeWrite_.get(), &c, 1);
        thread_.join();
    }
    Answers(const Answers&) = delete;
    Answers& operator=(const Answers&) = delete;

private:
    void run() {
        std::vector<pollfd> fds;
        fds.push_back({wakeRead_.get(), POLLIN, 0});
        for (int fd : listening_)
            fds.push_back({fd, POLLIN, 0});
        for (;;) {
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                return;
            if (fds[0].revents != 0)
                return;
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents == 0)
                    continue;
                // Until the queue is empty (the socket does not block).
                for (;;) {
                    const Socket asked(::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC));
                    if (asked.get() < 0)
                        break;
                    const char state = ending_ && ending_() ? kEnding : kRunning;
                    [[maybe_unused]] auto n =
                        ::send(asked.get(), &state, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
                    if (state == kRunning && fds[i].fd == userGuard_ && sameUser(asked.get()) &&
                        requestOf(asked.get()) == kBringWindow)
                        requests_->hand();
                }
            }
        }
    }

    // Any local user can connect to the name; only this user's starts may
    // bring the window forward.
    static bool sameUser(int asked) {
        ucred peer{};
        socklen_t size = sizeof peer;
        return ::getsockopt(asked, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
               peer.uid == ::geteuid();
    }

    static char requestOf(int asked) {
        pollfd p{asked, POLLIN, 0};
        if (::poll(&p, 1, kRequestWaitMs) <= 0)
            return kNoRequest;
        char request = kNoRequest;
        return ::recv(asked, &request, 1, MSG_DONTWAIT) == 1 ? request : kNoRequest;
    }

    std::vector<int> listening_;
    int userGuard_;
    std::function<bool()> ending_;
    std::shared_ptr<WindowRequests> requests_;
    Socket wakeRead_;
    Socket wakeWrite_;
    std::thread thread_;
};

SingleInstance::SingleInstance(const QString& tag, std::function<bool()> ending)
    : userName_(guardName("quindra-" + QByteArray::number(::geteuid()), tag)),
      lineName_(guardName("quindra-hold-line", tag)),
      ending_(std::move(ending)),
      windowAsked_(std::make_shared<WindowRequests>()) {}

SingleInstance::~SingleInstance() = default;

void SingleInstance::onWindowAsked(std::function<void()> asked) {
    const std::lock_guard lock(windowAsked_->mutex);
    windowAsked_->asked = std::move(asked);
}

SingleInstance::Claim SingleInstance::claim(const QByteArray& name, char request) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The leading zero byte puts the name in the abstract namespace; the
    // name is the bytes that follow, without a terminator.
    const std::size_t size =
        std::min(static_cast<std::size_t>(name.size()), sizeof(address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, name.constData(), size);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
    const auto* at = reinterpret_cast<const sockaddr*>(&address);
    const auto failed = [](int error) { return Claim{Claim::Kind::Failed, {}, {}, error}; };

    for (int attempt = 1;; ++attempt) {
        Socket own(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (own.get() < 0)
            return failed(errno);
        if (::bind(own.get(), at, length) == 0) {
            if (::listen(own.get(), kQueue) != 0)
                return failed(errno);
            return Claim{Claim::Kind::Taken, std::move(own), {}, 0};
        }
        if (errno != EADDRINUSE)
            return failed(errno);

        // Taken: the connection tells whose process listens on it. The
        // holder never reads from it; it answers one byte and closes.
        Socket ask(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (ask.get() < 0)
            return failed(errno);
        if (::connect(ask.get(), at, length) == 0) {
            if (request != kNoRequest) {
                [[maybe_unused]] auto n =
                    ::send(ask.get(), &request, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
            }
            ucred peer{};
            socklen_t peerSize = sizeof peer;
            if (::getsockopt(ask.get(), SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) == 0)
                return Claim{Claim::Kind::Held, std::move(ask), peer.uid, 0, peer.pid};
            return Claim{Claim::Kind::Held, std::move(ask), std::nullopt, 0};
        }
        // Refused: not listening yet, or gone since the bind (the next
        // attempt may take it). Busy: its queue is full for now.
        if (attempt >= kAttempts)
            return Claim{Claim::Kind::Held, {}, std::nullopt, 0};
        std::this_thread::sleep_for(kAttemptPause);
    }
}

namespace {

// Whether the holder on the other end of `asked` said it runs: an ending
// program, one that closed without a word, and one that does not answer in
// time are all waited for.
bool saysItRuns(int asked) {
    pollfd p{asked, POLLIN, 0};
    if (::poll(&p, 1, kAnswerWaitMs) <= 0)
        return false;
    char state = 0;
    return ::recv(asked, &state, 1, MSG_DONTWAIT) == 1 && state == kRunning;
}

// Waits `ms`, or less when `stopFd` becomes readable; true then.
bool stopCame(int stopFd, int ms) {
    if (stopFd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return false;
    }
    pollfd p{stopFd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

}  // namespace

SingleInstance::Start SingleInstance::acquire(int stopFd, std::chrono::milliseconds waitForEnding) {
    const auto giveUpAt = std::chrono::steady_clock::now() + waitForEnding;
    Claim user = claim(userName_, kBringWindow);
    // This user's program holds the name: it runs, or it is ending and the
    // line is about to fall silent unless this start takes it over.
    while (user.kind == Claim::Kind::Held && user.holder == ::geteuid()) {
        if (saysItRuns(user.socket.get()))
            return Start::AlreadyRunning;
        if (std::chrono::steady_clock::now() >= giveUpAt) {
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(waitForEnding).count();
            refusal_ =
                QStringLiteral(
                    "O programa anterior deste usuário (processo %1) ainda não terminou depois "
                    "de %2 s; este programa não foi iniciado, e a mensagem de espera pode estar "
                    "fora do ar. Encerre o processo %1 e inicie o programa de novo.")
                    .arg(user.holderPid)
                    .arg(seconds);
            return Start::EarlierStillEnding;
        }
        if (stopCame(stopFd, kLookAgainMs))
            return Start::Stopped;
        user = claim(userName_, kBringWindow);
    }
    switch (user.kind) {
        case Claim::Kind::Taken:
            user_ = std::move(user.socket);
            break;
        case Claim::Kind::Held:
            // Not this user's program: any local user can bind any abstract
            // name, and a name that does not answer proves nothing. The line's
            // guard still keeps a second program off the line.
            problems_ << userProblem(user.holder
                                         ? QStringLiteral("o nome %1 está em uso pelo usuário %2")
                                               .arg(shown(userName_), userName(*user.holder))
                                         : QStringLiteral("o nome %1 está em uso e não respondeu")
                                               .arg(shown(userName_)));
            break;
        case Claim::Kind::Failed:
            problems_ << userProblem(reason(user.error));
            break;
    }

    Claim line = claim(lineName_, kNoRequest);
    switch (line.kind) {
        case Claim::Kind::Taken:
            line_ = std::move(line.socket);
            break;
        case Claim::Kind::Held:
            lineTaken_ = line.holder
                             ? QStringLiteral(
                                   "A mensagem de espera já é tocada no hardware da espera pelo "
                                   "programa do usuário %1; este programa não abre o canal da "
                                   "espera.")
                                   .arg(userName(*line.holder))
                             : QStringLiteral(
                                   "A mensagem de espera já é tocada no hardware da espera por "
                                   "outro programa; este programa não abre o canal da espera.");
            break;
        case Claim::Kind::Failed:
            problems_ << lineProblem(reason(line.error));
            break;
    }
    std::vector<int> held;
    for (const Socket* guard : {&user_, &line_}) {
        if (guard->get() >= 0)
            held.push_back(guard->get());
    }
    if (!held.empty())
        answers_ = std::make_unique<Answers>(std::move(held), user_.get(), ending_, windowAsked_);
    return Start::Run;
}

}  // namespace quindra
