#include "audio/pulse/PulseConnection.h"

#include <pulse/rtclock.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include "audio/pulse/MemberCallback.h"
#include "ports/WaveControl.h"

namespace quindra::pulse {

namespace {

// The time limit of one wait: wakes the waiter when it passes.
struct Deadline {
    pa_threaded_mainloop* mainloop;
    bool expired = false;

    void expire(pa_mainloop_api*, pa_time_event*, const struct timeval*) {
        expired = true;
        pa_threaded_mainloop_signal(mainloop, 0);
    }
};

// The process's address-space limit in bytes, when it has one.
std::optional<std::uint64_t> AddressSpaceLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

// Where the program keeps what lasts as long as it runs.
QString RuntimeFolder() {
    return qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") ? QDir::tempPath()
                                                          : qEnvironmentVariable("XDG_RUNTIME_DIR");
}

// Points the client library at a configuration of its own: whatever the
// user's or the system's configuration says, then no shared memory and a
// pool of 4 MB. Set once, from the engine's thread, for every later
// connection of the process (the library reads it at each new context).
// Returns the file, or empty.
QString UseClientConfigWithoutSharedMemory() {
    QFile config(
        QDir(RuntimeFolder())
            .filePath(
                QStringLiteral("quindra-pulse-%1.conf").arg(QCoreApplication::applicationPid())));
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    const QString home = qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME")
                             ? QDir::homePath() + QStringLiteral("/.config")
                             : qEnvironmentVariable("XDG_CONFIG_HOME");
    QString own = qEnvironmentVariable("PULSE_CLIENTCONFIG");
    for (const QString& candidate :
         {home + QStringLiteral("/pulse/client.conf"), QStringLiteral("/etc/pulse/client.conf")}) {
        if (own.isEmpty() && QFileInfo::exists(candidate))
            own = candidate;
    }
    QByteArray text;
    if (!own.isEmpty() && QFileInfo::exists(own))
        text += ".include " + QFile::encodeName(own) + '\n';
    text += "enable-shm = no\nenable-memfd = no\nshm-size-bytes = 4194304\n";
    if (config.write(text) != text.size() || !config.flush() ||
        ::setenv("PULSE_CLIENTCONFIG", QFile::encodeName(config.fileName()).constData(), 1) != 0) {
        config.remove();
        return {};
    }
    return config.fileName();
}

}  // namespace

PulseConnection::Lock::Lock(PulseConnection& c) : mainloop_(c.mainloop_.get()) {
    pa_threaded_mainloop_lock(mainloop_);
}

PulseConnection::Lock::~Lock() {
    pa_threaded_mainloop_unlock(mainloop_);
}

void PulseConnection::MainloopFree::operator()(pa_threaded_mainloop* m) const {
    pa_threaded_mainloop_stop(m);
    pa_threaded_mainloop_free(m);
}

PulseConnection::PulseConnection(EventLoop& loop, std::chrono::milliseconds waitLimit,
                                 std::chrono::milliseconds retryInterval)
    : mainloop_(pa_threaded_mainloop_new()), waitLimit_(waitLimit), guard_(loop) {
    if (!mainloop_ || pa_threaded_mainloop_start(mainloop_.get()) < 0) {
        throw WaveError(QStringLiteral("Não foi possível iniciar o cliente do servidor de som."));
    }
    retry_ = loop.createTimer(static_cast<int>(retryInterval.count()), [this] {
        retry_->setEnabled(false);
        connect();
    });
    connectLimit_ = loop.createTimer(static_cast<int>(waitLimit.count()), [this] {
        connectLimit_->setEnabled(false);
        if (state_ == State::Connecting)
            contextLost(epoch_);
    });
    connect();
}

PulseConnection::~PulseConnection() {
    dropContext();
    // Stopping the mainloop thread first means no callback can post anything
    // that outlives the members below.
    mainloop_.reset();
    if (!ownConfig_.isEmpty())
        QFile::remove(ownConfig_);
}

void PulseConnection::addObserver(Observer* o) {
    if (std::find(observers_.begin(), observers_.end(), o) == observers_.end()) {
        observers_.push_back(o);
    }
}

void PulseConnection::removeObserver(Observer* o) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

void PulseConnection::connect() {
    state_ = State::Connecting;
    connectLimit_->setEnabled(true);
    Lock lock(*this);
    // epoch_ changes only under the lock, so the state callback may read it.
    const unsigned epoch = ++epoch_;
    context_.reset(newContext());
    if (!context_) {
        post([this, epoch] { contextLost(epoch); });
        return;
    }
    pa_context_set_state_callback(context_.get(), memberCallback<&PulseConnection::onContextState>,
                                  this);
    // No autospawn: the session's server (or the test's) is the one to use,
    // and an unattended program should not start daemons of its own.
    if (pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        post([this, epoch] { contextLost(epoch); });
    }
}

// The client library maps a pool of shared memory (64 MB) for each
// connection, and each pool of the server's (64 MB and more) as it uses
// them. Under a capped address space (`ulimit -v`, a service manager's
// limit) they do not fit: the connection fails while it is made, again and
// again, and the line never opens. There, and wherever a connection cannot
// even be begun for want of memory, the connection is made without shared
// memory and with a small pool: the sound goes through the socket, which
// costs a little processor time and nothing that is heard.
pa_context* PulseConnection::newContext() {
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_.get());
    const auto limit = AddressSpaceLimit();
    if (!withoutSharedMemory_ && !limit) {
        if (pa_context* c = pa_context_new(api, "Quindra"))
            return c;
    }
    if (withoutSharedMemory_)
        return pa_context_new(api, "Quindra");
    withoutSharedMemory_ = true;
    const QString why = limit ? QStringLiteral(
                                    "o espaço de endereços do programa está limitado a %1 MB, e a "
                                    "memória compartilhada do servidor de som não cabe nele")
                                    .arg(*limit >> 20)
                              : QStringLiteral(
                                    "faltou memória ao programa para a memória compartilhada do "
                                    "servidor de som");
    ownConfig_ = UseClientConfigWithoutSharedMemory();
    pa_context* c = pa_context_new(api, "Quindra");
    if (ownConfig_.isEmpty()) {
        report(QStringLiteral("A conexão com o servidor de som pode falhar porque %1, e a "
                              "configuração sem ela não pôde ser gravada na pasta %2.")
                   .arg(why, RuntimeFolder()));
    } else if (c) {
        report(QStringLiteral("O servidor de som é usado sem memória compartilhada porque %1; o "
                              "som da espera é o mesmo.")
                   .arg(why));
    } else {
        report(QStringLiteral("A conexão com o servidor de som não pôde ser criada porque %1, nem "
                              "mesmo sem ela; o canal da espera não pode ser aberto.")
                   .arg(why));
    }
    return c;
}

void PulseConnection::setReporter(std::function<void(const QString&)> report) {
    report_ = std::move(report);
    if (report_ && !unreported_.isEmpty())
        report_(std::exchange(unreported_, QString()));
}

void PulseConnection::report(const QString& line) {
    if (report_)
        report_(line);
    else
        unreported_ = line;
}

void PulseConnection::dropContext() {
    Lock lock(*this);
    if (!context_)
        return;
    pa_context_set_state_callback(context_.get(), nullptr, nullptr);
    pa_context_set_subscribe_callback(context_.get(), nullptr, nullptr);
    pa_context_disconnect(context_.get());
    context_.reset();
}

void PulseConnection::onContextState(pa_context* c) {
    signal();
    const unsigned epoch = epoch_;
    switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY:
            pa_context_set_subscribe_callback(c, memberCallback<&PulseConnection::onDeviceEvent>,
                                              this);
            if (pa_operation* op = pa_context_subscribe(
                    c,
                    static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK |
                                                        PA_SUBSCRIPTION_MASK_SOURCE),
                    nullptr, nullptr)) {
                pa_operation_unref(op);
            }
            post([this, epoch] { contextReady(epoch); });
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            post([this, epoch] { contextLost(epoch); });
            break;
        default:
            break;
    }
}

void PulseConnection::onDeviceEvent(pa_context*, pa_subscription_event_type_t, std::uint32_t) {
    if (!devicesChangePosted_.exchange(true))
        post([this] { notifyDevicesChanged(); });
}

void PulseConnection::notifyDevicesChanged() {
    devicesChangePosted_ = false;
    if (state_ != State::Ready)
        return;
    const auto observers = observers_;
    for (auto* o : observers)
        o->devicesChanged();
}

void PulseConnection::contextReady(unsigned epoch) {
    if (epoch != epoch_ || state_ != State::Connecting)
        return;
    state_ = State::Ready;
    connectLimit_->setEnabled(false);
    const auto observers = observers_;  // an observer may unregister itself
    for (auto* o : observers)
        o->serverReady();
}

void PulseConnection::contextLost(unsigned epoch) {
    if (epoch != epoch_ || state_ == State::Down)
        return;
    state_ = State::Down;
    connectLimit_->setEnabled(false);
    const auto observers = observers_;
    for (auto* o : observers)
        o->serverLost();
    dropContext();
    retry_->setEnabled(true);
}

bool PulseConnection::contextFailed() const {
    if (!context_)
        return true;
    const auto s = pa_context_get_state(context_.get());
    return s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED;
}

bool PulseConnection::reachable(Lock&) const {
    return state_ != State::Down && context_ &&
           pa_context_get_state(context_.get()) == PA_CONTEXT_READY;
}

pa_context* PulseConnection::context(Lock& lock) {
    if (state_ == State::Down || !context_) {
        throw WaveError(QStringLiteral("Servidor de som indisponível."));
    }
    pa_context* c = context_.get();
    wait(
        lock, [c] { return pa_context_get_state(c) == PA_CONTEXT_READY; },
        QStringLiteral("conexão"));
    return c;
}

void PulseConnection::wait(Lock&, const std::function<bool()>& done, const QString& what) {
    if (done())
        return;
    if (!contextFailed()) {
        Deadline deadline{mainloop_.get()};
        const auto limit = std::chrono::duration_cast<std::chrono::microseconds>(waitLimit_);
        pa_time_event* timer = pa_context_rttime_new(
            context_.get(), pa_rtclock_now() + static_cast<pa_usec_t>(limit.count()),
            memberCallback<&Deadline::expire>, &deadline);
        while (!done() && !deadline.expired && !contextFailed()) {
            pa_threaded_mainloop_wait(mainloop_.get());
        }
        pa_threaded_mainloop_get_api(mainloop_.get())->time_free(timer);
        if (done())
            return;
        if (deadline.expired) {
            throw WaveError(
                QStringLiteral("O servidor de som não respondeu a tempo (%1).").arg(what));
        }
    }
    throw WaveError(QStringLiteral("A conexão com o servidor de som foi perdida (%1).").arg(what));
}

}  // namespace quindra::pulse
