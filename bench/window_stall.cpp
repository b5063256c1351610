// The window benchmark's driver. bench/window_stall runs it:
//
//   quindra_window_stall stall PROGRAM LONG.mp3
//       runs the real program through a hung keyring, a notice mail to a
//       silent SMTP server, a 10-minute MP3 dropped and an unplug with a
//       replug, and prints the window thread's longest stall
//   quindra_window_stall timings PROGRAM RUNS
//       RUNS times, once with the window thread free and once frozen, a drop,
//       an unplug and a replug, and a sound-server kill; prints each time to
//       the line, read from what the hold device played, then the medians
//       and the ratios
//
// Both run the program headless on a private sound server with the virtual
// hold device and under umockdev's test bed with the hold hardware's USB and
// HID devices; this process runs under umockdev's preload library itself
// (UnderUmockdev.cpp). Exit status 1 when a goal is missed, 2 when the run
// itself failed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sndfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "TestAudio.h"
#include "Testbed.h"
#include "VirtualHoldDevice.h"
#include "config/SqliteRegistry.h"
#include "config/Values.h"
#include "core/QtEventLoop.h"
#include "support/HardwareLines.h"
#include "support/ProgramEnvironment.h"

using namespace quindra;
using namespace quindra::testing;
using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44100;
constexpr long kStallGoalMs = 50;
constexpr double kRatioGoal = 1.1;
// Samples of a message that place it: noise shares no stretch this long with
// anything else.
constexpr std::size_t kMatch = 64;

QString programPath;

// A run that cannot go on: thrown, so that the program, the sound server and
// the session bus are ended on the way out.
struct RunFailed {
    QString what;
};

[[noreturn]] void fail(const QString& what) {
    throw RunFailed{what};
}

void require(bool ok, const QString& what) {
    if (!ok)
        fail(what);
}

double seconds(std::size_t samples) {
    return static_cast<double>(samples) / kRate;
}

// Where each stretch of kKey samples stands in a message, to find any part of
// it in a recording at the cost of a look-up per sample.
constexpr std::size_t kKey = 8;

std::uint64_t keyAt(const std::int16_t* s) {
    std::uint64_t h = 1469598103934665603ULL;
    for (std::size_t i = 0; i < kKey; ++i) {
        h ^= static_cast<std::uint16_t>(s[i]);
        h *= 1099511628211ULL;
    }
    return h;
}

class MessageIndex {
public:
    explicit MessageIndex(const std::vector<std::int16_t>& message) : message_(message) {
        for (std::size_t o = 0; o + kKey <= message.size(); ++o)
            at_.emplace(keyAt(message.data() + o), o);
    }
    // The first sample at or after `from` where the message plays, from any
    // of its samples (a return after an unplug or a restart may not start
    // at its first): kMatch samples of it in a row.
    std::optional<std::size_t> heardFrom(const std::vector<std::int16_t>& played,
                                         std::size_t from) const {
        for (std::size_t i = from; i + kMatch <= played.size(); ++i) {
            if (played[i] == 0)
                continue;
            const auto [first, last] = at_.equal_range(keyAt(played.data() + i));
            for (auto e = first; e != last; ++e) {
                const std::size_t o = e->second;
                if (o + kMatch <= message_.size() &&
                    std::equal(played.begin() + static_cast<std::ptrdiff_t>(i),
                               played.begin() + static_cast<std::ptrdiff_t>(i + kMatch),
                               message_.begin() + static_cast<std::ptrdiff_t>(o)))
                    return i;
            }
        }
        return std::nullopt;
    }

private:
    const std::vector<std::int16_t>& message_;
    std::unordered_multimap<std::uint64_t, std::size_t> at_;
};

// The first place at or after `from` where the message starts from its first
// sample, as a swap puts it on air.
std::optional<std::size_t> startsAt(const std::vector<std::int16_t>& played, std::size_t from,
                                    const std::vector<std::int16_t>& message) {
    if (from >= played.size())
        return std::nullopt;
    const auto at =
        std::search(played.begin() + from, played.end(), message.begin(), message.begin() + kMatch);
    if (at == played.end())
        return std::nullopt;
    return static_cast<std::size_t>(at - played.begin());
}

// A loopback SMTP server that accepts every connection and never says a
// word, as a server that hangs after the handshake.
class SilentSmtp {
public:
    SilentSmtp() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        require(fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    ::listen(fd_, 16) == 0 &&
                    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0,
                QStringLiteral("cannot listen on loopback"));
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] {
            while (true) {
                const int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0)
                    return;
                ++connections_;
                held_.push_back(c);
            }
        });
    }
    ~SilentSmtp() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        acceptor_.join();
        for (int c : held_)
            ::close(c);
    }
    quint16 port() const { return port_; }
    int connections() const { return connections_; }

private:
    int fd_ = -1;
    quint16 port_ = 0;
    std::thread acceptor_;
    std::vector<int> held_;
    std::atomic<int> connections_ = 0;
};

// A private session bus with a Secret Service on it that takes the name and
// never answers.
class HungKeyring {
public:
    HungKeyring() {
        bus_.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
        require(bus_.waitForReadyRead(10000), QStringLiteral("dbus-daemon did not start"));
        address_ = QString::fromUtf8(bus_.readLine().trimmed());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        service_.setProcessEnvironment(env);
        service_.start(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(QUINDRA_SOURCE_DIR "/tests/support/hung_secret_service.py")});
        require(service_.waitForReadyRead(10000) && service_.readLine().trimmed() == "ready",
                QStringLiteral("the hung Secret Service did not take the name"));
    }
    ~HungKeyring() {
        for (QProcess* p : {&service_, &bus_}) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    QString address() const { return address_; }

private:
    QProcess bus_;
    QProcess service_;
    QString address_;
};

// What every run shares: the sound server with the virtual hold device, the
// test bed with the hold hardware and a keyboard, and the loop this process
// waits on.
struct Rig {
    Rig() {
        bed.plugKeyboard(QStringLiteral("1-2"), 1);
        hold = bed.plugHoldHardware(QStringLiteral("1-1"), 0);
        require(device.start(), QStringLiteral("the sound server did not start"));
    }
    void sleep(std::chrono::milliseconds d) {
        waitFor(
            loop, [] { return false; }, d);
    }

    QtEventLoop loop;
    Testbed bed;
    MockUsbDevice hold;
    VirtualHoldDevice device;
};

// One start of the real program in folders of its own.
class ProgramRun {
public:
    ProgramRun(Rig& rig, const std::vector<std::int16_t>& message) : rig_(rig) {
        require(home_.isValid() && MakeProgramHome(QDir(home_.path())),
                QStringLiteral("cannot make the program's folders"));
        writeSound(home_.filePath(QStringLiteral("app/Audio/espera.wav")),
                   SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 1, message);
        require(QDir().mkpath(dropFolder()), QStringLiteral("cannot make the drop folder"));
        store_ = std::make_unique<SqliteRegistry>(home_.filePath(QStringLiteral("registry.db")));
        require(store_->createKey(Root::LocalMachine, kConfigKey),
                QStringLiteral("cannot write the settings store"));
    }
    ~ProgramRun() {
        if (program_.state() != QProcess::NotRunning) {
            program_.terminate();
            if (!program_.waitForFinished(8000)) {
                program_.kill();
                program_.waitForFinished(5000);
            }
        }
    }

    void preset(const char* name, const QString& text) {
        require(store_->setValue(Root::LocalMachine, kConfigKey, QString::fromLatin1(name),
                                 RegValue::String(text)),
                QStringLiteral("cannot preset ") + QString::fromLatin1(name));
    }
    QString dropFolder() const { return home_.filePath(QStringLiteral("home/Vizudu Telefônica")); }
    QString file(const char* name) const { return home_.filePath(QString::fromLatin1(name)); }

    void start(const QList<std::pair<QString, QString>>& extra) {
        store_.reset();
        QProcessEnvironment env = ProgramEnvironment(QDir(home_.path()));
        env.insert(QStringLiteral("LD_PRELOAD"), QString::fromLatin1(UmockdevPreload()));
        env.insert(QStringLiteral("UMOCKDEV_DIR"), rig_.bed.root());
        // No session bus unless the run brings one: the desktop's own keyring
        // stays out of it.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + home_.filePath(QStringLiteral("no-bus")));
        for (const auto& [name, value] : extra)
            env.insert(name, value);
        program_.setProcessEnvironment(env);
        program_.setProcessChannelMode(QProcess::MergedChannels);
        played = std::make_unique<PlayedAudio>(rig_.device.playedFifo());
        program_.start(programPath, {});
        require(program_.waitForStarted(5000), QStringLiteral("the program did not start"));
    }

    // CPU time of the program's main thread (the window's), utime + stime.
    long windowThreadCpuMs() const {
        const qint64 pid = program_.processId();
        QFile stat(QStringLiteral("/proc/%1/task/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (f.size() < 13)
            return 0;
        return (f[11].toLong() + f[12].toLong()) * 1000 / sysconf(_SC_CLK_TCK);
    }

    QString output() {
        output_ += QString::fromUtf8(program_.readAllStandardOutput());
        return output_;
    }
    int count(const QString& text) { return static_cast<int>(output().count(text)); }
    bool waitForText(const QString& text, int atLeast, std::chrono::milliseconds limit) {
        return waitFor(
            rig_.loop, [&] { return count(text) >= atLeast; }, limit);
    }
    bool nothingPlays() {
        QProcess p;
        p.start(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
        return p.waitForFinished(10000) && p.readAllStandardOutput().trimmed().isEmpty();
    }
    // Waits for `message` to be heard from its first sample at or after
    // `from` in the current recording, and for one whole pass after it.
    std::optional<std::size_t> waitStart(const std::vector<std::int16_t>& message, std::size_t from,
                                         std::chrono::milliseconds limit) {
        std::optional<std::size_t> at;
        waitFor(
            rig_.loop,
            [&] {
                const auto s = played->samples();
                at = startsAt(s, from, message);
                return at && *at + message.size() + kMatch <= s.size();
            },
            limit);
        return at;
    }
    std::optional<std::size_t> waitHeard(const std::vector<std::int16_t>& message, std::size_t from,
                                         std::chrono::milliseconds limit) {
        const MessageIndex index(message);
        std::optional<std::size_t> at;
        // Only what came since the last look is searched again.
        std::size_t searched = from;
        waitFor(
            rig_.loop,
            [&] {
                const auto s = played->samples();
                at = index.heardFrom(s, searched);
                if (!at && s.size() > searched + kMatch)
                    searched = s.size() - kMatch;
                return at.has_value();
            },
            limit);
        return at;
    }

    void unplug() {
        played.reset();
        require(rig_.device.unplug(), QStringLiteral("cannot take the hold device out"));
        rig_.bed.pull(rig_.hold);
    }
    // Returns how many samples the new sink had played when the hardware
    // arrived.
    std::size_t replug() {
        require(rig_.device.replug(), QStringLiteral("cannot put the hold device back"));
        played = std::make_unique<PlayedAudio>(rig_.device.playedFifo());
        const std::size_t at = played->size();
        rig_.hold = rig_.bed.plugHoldHardware(QStringLiteral("1-1"), 0);
        return at;
    }
    qint64 restartServer() {
        QElapsedTimer away;
        away.start();
        played.reset();
        rig_.device.crash();
        require(rig_.device.start(), QStringLiteral("the sound server did not come back"));
        played = std::make_unique<PlayedAudio>(rig_.device.playedFifo());
        return away.elapsed();
    }

    std::unique_ptr<PlayedAudio> played;

private:
    Rig& rig_;
    QTemporaryDir home_;
    std::unique_ptr<SqliteRegistry> store_;
    QProcess program_;
    QString output_;
};

long readStall(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> words = f.readAll().trimmed().split(' ');
    return words.size() == 2 && words[0] == "max_stall_ms" ? words[1].toLong() : -1;
}

// ---------------------------------------------------------------------------

int stall(const QString& longMp3) {
    Rig rig;
    SilentSmtp smtp;
    HungKeyring keyring;
    const auto message = noise(kRate, 31);
    ProgramRun run(rig, message);
    run.preset("SendMail", QStringLiteral("-1"));
    run.preset("TrocaMsg", QStringLiteral("-1"));
    run.preset("HardDesc", QStringLiteral("-1"));
    run.preset("SendTo", QStringLiteral("operador@empresa.com.br"));
    run.preset("ServerSMTP", QStringLiteral("127.0.0.1"));
    run.preset("PortaSMTP", QString::number(smtp.port()));
    run.preset("UserSMTP", QStringLiteral("quindra"));
    const QString stalls = run.file("stalls.txt");
    run.start({{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), keyring.address()},
               {QStringLiteral("QUINDRA_WINDOW_STALLS"), stalls}});

    // Where the longest stall grew: each growth is told with the step under
    // way, read every 100 ms.
    QElapsedTimer clock;
    clock.start();
    QString step = QStringLiteral("start");
    long worst = -1;
    long cpuBefore = run.windowThreadCpuMs();
    auto watch = rig.loop.createTimer(100, [&] {
        const long now = readStall(stalls);
        const long cpu = run.windowThreadCpuMs();
        if (now > worst) {
            worst = now;
            // Whether the window's thread was working or waiting for a core:
            // what it ran since the look before (10 ms steps).
            std::printf(
                "  %6.1f s  longest stall now %ld ms; the window thread ran %ld ms in "
                "the last 0.1 s  (%s)\n",
                clock.elapsed() / 1000.0, now, cpu - cpuBefore, step.toLocal8Bit().constData());
            std::fflush(stdout);
        }
        cpuBefore = cpu;
    });
    watch->setEnabled(true);
    const auto stepTo = [&](const char* what) {
        step = QString::fromLatin1(what);
        std::printf("  %6.1f s  %s\n", clock.elapsed() / 1000.0, what);
        std::fflush(stdout);
    };

    require(run.waitStart(message, 0, 30s).has_value(),
            QStringLiteral("the program did not go on air:\n") + run.output());
    stepTo("on air; the keyring has not answered");
    require(
        run.waitForText(QStringLiteral("A senha SMTP ainda não pôde ser lida do chaveiro"), 1, 20s),
        QStringLiteral("no line about the hung keyring:\n") + run.output());
    stepTo("the keyring's limit passed; unplugged");
    // The unplug first: while a notice mail hangs on the silent server, an
    // unplug goes unnoticed (see the README), so the hardware comes back
    // before its own mail is due (3 s after the unplug).
    const int onAirBefore = run.count(kOnAirLine);
    run.unplug();
    require(run.waitForText(kHardwareGoneLine, 1, 20s),
            QStringLiteral("the unplug was not handled:\n") + run.output());
    rig.sleep(1s);
    run.replug();
    stepTo("plugged back");
    require(run.waitForText(QStringLiteral("Enviando e-mail de hardware desconectado."), 1, 20s),
            QStringLiteral("no mail for the unplug:\n") + run.output());
    stepTo("the unplug's mail waits on the silent server");
    require(run.waitForText(kOnAirLine, onAirBefore + 1, 40s),
            QStringLiteral("the message did not come back:\n") + run.output());
    stepTo("on air again; the 10-minute MP3 dropped");
    require(QFile::copy(longMp3, run.dropFolder() + QStringLiteral("/longa.mp3")),
            QStringLiteral("cannot copy the MP3 into the drop folder"));
    require(
        run.waitForText(QStringLiteral("Troca de arquivo de áudio efetuada com sucesso."), 1, 90s),
        QStringLiteral("the MP3 was not swapped in:\n") + run.output());
    stepTo("swapped in; its mail is due");
    require(
        run.waitForText(QStringLiteral("Enviando e-mail de troca de arquivo de áudio."), 1, 150s),
        QStringLiteral("no mail for the swap:\n") + run.output());
    stepTo("the swap's mail is under way");
    // Each mail ends at the silent server's limit; the window stays measured
    // until the last has.
    const auto ended = [&] {
        return run.count(QStringLiteral("Erro ao enviar e-mail.")) +
               run.count(QStringLiteral("E-mail não enviado"));
    };
    require(waitFor(
                rig.loop, [&] { return ended() >= 3; }, 200s),
            QStringLiteral("the mails did not end:\n") + run.output());
    rig.sleep(2s);
    stepTo("the three mails ended; end");
    worst = std::max(worst, readStall(stalls));
    require(worst >= 0, QStringLiteral("the program kept no stall file"));

    std::printf("\nmails tried on the silent server: %d connection(s); status lines:\n",
                smtp.connections());
    for (const QString& l : run.output().split(QLatin1Char('\n'))) {
        if (l.contains(QStringLiteral("mail")) || l.contains(QStringLiteral("chaveiro")))
            std::printf("  %s\n", l.toLocal8Bit().constData());
    }
    const bool met = worst <= kStallGoalMs;
    std::printf("\nwindow thread's longest stall over the scenario: %ld ms\n", worst);
    std::printf("goal: at most %ld ms: %s\n", kStallGoalMs, met ? "met" : "MISSED");
    return met ? 0 : 1;
}

// ---------------------------------------------------------------------------

struct Timings {
    double drop = 0, replug = 0, server = 0;
};

Timings measure(Rig& rig, bool frozen, std::uint32_t variant) {
    const auto message = noise(kRate / 2, variant);
    const auto dropped = noise(kRate * 8 / 10, variant + 1000);
    ProgramRun run(rig, message);
    const QString staged = run.file("promo.wav");
    writeSound(staged, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 1, dropped);
    QList<std::pair<QString, QString>> extra;
    // Frozen from 10 s after the start for longer than the run lasts.
    if (frozen)
        extra.append({QStringLiteral("QUINDRA_FREEZE_WINDOW"), QStringLiteral("10000:400000")});
    run.start(extra);
    require(run.waitStart(message, 0, 30s).has_value(),
            QStringLiteral("the program did not go on air:\n") + run.output());
    if (frozen)
        require(run.waitForText(QStringLiteral("quindra-test: window frozen"), 1, 30s),
                QStringLiteral("the window did not freeze:\n") + run.output());
    else
        rig.sleep(10s);  // as long after the start as the frozen run
    rig.sleep(1s);

    Timings t;
    // A drop: from the copy to the new message's first sample.
    const std::size_t copiedAt = run.played->size();
    require(QFile::copy(staged, run.dropFolder() + QStringLiteral("/promo.wav")),
            QStringLiteral("cannot copy into the drop folder"));
    const auto start = run.waitStart(dropped, copiedAt, 40s);
    require(start.has_value(), QStringLiteral("the drop was not heard:\n") + run.output());
    t.drop = seconds(*start - copiedAt);
    // The swap keeps the hardware's watch for 7 s after it: an unplug in
    // that time goes unnoticed.
    rig.sleep(8s);

    // Pulled out; plugged back a second after the line fell silent: from the
    // hardware's arrival to the message on the new device.
    const int gone = run.count(kHardwareGoneLine);
    run.unplug();
    require(run.waitForText(kHardwareGoneLine, gone + 1, 20s) &&
                waitFor(
                    rig.loop, [&] { return run.nothingPlays(); }, 10s),
            QStringLiteral("the unplug was not handled:\n") + run.output());
    rig.sleep(1s);
    const std::size_t arrivedAt = run.replug();
    const auto back = run.waitHeard(dropped, arrivedAt, 40s);
    require(back.has_value(), QStringLiteral("not back after the replug:\n") + run.output());
    t.replug = seconds(*back - arrivedAt);
    rig.sleep(2s);

    // The sound server killed and started again: from the new server's
    // first sample on the hold device to the message.
    run.restartServer();
    const auto again = run.waitHeard(dropped, 0, 40s);
    require(again.has_value(),
            QStringLiteral("not back after the server's restart:\n") + run.output());
    t.server = seconds(*again);

    if (frozen)
        require(!run.output().contains(QStringLiteral("quindra-test: window thawed")),
                QStringLiteral("the window thawed before the run ended"));
    return t;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int timings(int runs) {
    Rig rig;
    std::vector<Timings> loose, frozen;
    for (int i = 0; i < runs; ++i) {
        for (const bool freeze : {false, true}) {
            const Timings t = measure(rig, freeze, static_cast<std::uint32_t>(40 + 2 * i + freeze));
            (freeze ? frozen : loose).push_back(t);
            std::printf("  run %d, window %-6s  drop %.3f s  replug %.3f s  server %.3f s\n", i + 1,
                        freeze ? "frozen" : "free", t.drop, t.replug, t.server);
            std::fflush(stdout);
        }
    }
    bool met = true;
    std::printf("\nmedians of %d runs each   window free   window frozen   ratio\n", runs);
    const auto row = [&](const char* what, double Timings::*field) {
        std::vector<double> a, b;
        for (const Timings& t : loose)
            a.push_back(t.*field);
        for (const Timings& t : frozen)
            b.push_back(t.*field);
        const double ratio = median(b) / median(a);
        met = met && ratio <= kRatioGoal;
        std::printf("  %-22s %9.3f s   %11.3f s   %5.3f\n", what, median(a), median(b), ratio);
    };
    row("drop to line", &Timings::drop);
    row("replug to line", &Timings::replug);
    row("server back to line", &Timings::server);
    std::printf("goal: each ratio at most %.1f: %s\n", kRatioGoal, met ? "met" : "MISSED");
    return met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("LANG", "pt_BR.UTF-8", 1);
    setenv("LC_ALL", "pt_BR.UTF-8", 1);
    QCoreApplication app(argc, argv);
    // Figures print with a point, whatever the locale the program runs in.
    std::setlocale(LC_NUMERIC, "C");
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.size() == 3 && args[0] == QLatin1String("stall")) {
            programPath = args[1];
            return stall(args[2]);
        }
        if (args.size() == 3 && args[0] == QLatin1String("timings") && args[2].toInt() > 0) {
            programPath = args[1];
            return timings(args[2].toInt());
        }
    } catch (const RunFailed& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "quindra_window_stall: %s\n", e.what.toLocal8Bit().constData());
        return 2;
    }
    std::fprintf(stderr,
                 "usage: quindra_window_stall stall PROGRAM LONG.mp3 | timings PROGRAM RUNS\n");
    return 2;
}
