#include <sys/stat.h>

#include <QElapsedTimer>
#include <QStandardPaths>

#include "ProgramRun.h"

using namespace quindra;
using namespace quindra::testing;

namespace {

using std::chrono::seconds;

// A service that stops answering, from hostile_services.py.
class Hostile {
public:
    ~Hostile() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool start(const QStringList& arguments) {
        process_.start(QStringLiteral("/usr/bin/python3"),
                       QStringList{QStringLiteral(QUINDRA_HOSTILE_SERVICES)} + arguments);
        return process_.waitForStarted(5000) && process_.waitForReadyRead(10000) &&
               process_.readAllStandardOutput().startsWith("ready");
    }
    QByteArray errors() { return process_.readAllStandardError(); }

private:
    QProcess process_;
};

// The first program in `program`, a second start beside it the moment the
// first is asked to stop.
class HangingStop : public ProgramRun {
protected:
    void TearDown() override {
        for (QProcess* p : {&second, &program}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    QString secondOut() {
        secondOutput += QString::fromUtf8(second.readAllStandardOutput());
        return secondOutput;
    }

    // How long `p` took, from SIGTERM to its end, in ms; it must end in
    // order (status 0).
    static qint64 stopTime(QProcess& p, const std::function<void()>& meanwhile = {}) {
        QElapsedTimer clock;
        clock.start();
        p.terminate();
        if (meanwhile)
            meanwhile();
        EXPECT_TRUE(p.waitForFinished(20000)) << "still running 20 s after SIGTERM";
        const qint64 took = clock.elapsed();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        return took;
    }

    // On air in `env`; SIGTERM ends it within 5 s with status 0, while a start
    // made at once waits for it and then plays the line; that one ends in
    // 5 s as well.
    void endsInTimeAndANewStartTakesOver(const QProcessEnvironment& env) {
        const auto ours = message(messages() + QStringLiteral("/espera.wav"), 0.4, 7);
        start(env);
        ASSERT_TRUE(onAirLine()) << out().toStdString();
        whileOnAir();

        const qint64 first = stopTime(program, [&] {
            second.setProcessEnvironment(env);
            second.start(QStringLiteral(QUINDRA_PROGRAM), {});
            ASSERT_TRUE(second.waitForStarted(5000));
        });
        std::printf("[ figure ] first program: SIGTERM to end %lld ms\n",
                    static_cast<long long>(first));
        EXPECT_LE(first, 5000);
        const std::size_t mark = played->size();
        ASSERT_TRUE(waitFor(
            loop, [&] { return secondOut().contains(QStringLiteral("Stream inicializado")); },
            seconds(40)))
            << "the new start is not on air:\n"
            << secondOut().toStdString() << second.readAllStandardError().toStdString();
        EXPECT_TRUE(waitFor(
            loop, [&] { return heard(ours, 2, mark); }, seconds(10)))
            << "the new start does not play the message";

        const qint64 then = stopTime(second);
        std::printf("[ figure ] new start: SIGTERM to end %lld ms\n", static_cast<long long>(then));
        EXPECT_LE(then, 5000);
    }

    // What the case does to the program once it is on air.
    std::function<void()> whileOnAir = [] {};
    QProcess second;
    QString secondOutput;
};

// A journal whose socket is bound and never read: its queue is full after a
// few lines. The lines go on in the window and the file; the record says
// once that the journal is not taking them.
TEST_F(HangingStop, AJournalThatIsNeverRead) {
    Hostile journal;
    const QString socket = path("journal.socket");
    ASSERT_TRUE(journal.start({QStringLiteral("journal"), socket}))
        << journal.errors().toStdString();
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("QUINDRA_JOURNAL_SOCKET"), socket);
    endsInTimeAndANewStartTakesOver(env);
    const QString notTaking = QStringLiteral(
        " - O journal do sistema não está aceitando as linhas do registro; elas seguem na janela "
        "e no arquivo.");
    EXPECT_EQ(out().count(notTaking), 1) << out().toStdString();
    QFile log(path("state/quindra/espera.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString kept = QString::fromUtf8(log.readAll());
    EXPECT_EQ(kept.count(notTaking), 2) << "once for each run";
    EXPECT_EQ(kept.count(QStringLiteral(" - Sistema finalizado")), 2);
}

// The log folder on a file system whose writes hang (a disk or a share that
// stopped answering), from a moment the program is on air.
TEST_F(HangingStop, ALogFolderWhoseWritesHang) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0 ||
        QProcess::execute(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral("-c"), QStringLiteral("import fuse")}) != 0)
        GTEST_SKIP() << "needs /dev/fuse and python3-fuse";
    const QString mount = path("state");
    const QString backing = path("state-disk");
    const QString hung = path("state-hung");
    ASSERT_TRUE(QDir().mkpath(mount) && QDir().mkpath(backing));
    Hostile disk;
    ASSERT_TRUE(disk.start({QStringLiteral("disk"), mount, backing, hung}))
        << disk.errors().toStdString();
    struct Unmount {
        QString at, hung;
        ~Unmount() {
            QFile::remove(hung);
            QProcess::execute(QStringLiteral("fusermount"),
                              {QStringLiteral("-u"), QStringLiteral("-z"), at});
        }
    } unmount{mount, hung};
    whileOnAir = [&] {
        // The writes so far reached the disk.
        ASSERT_TRUE(waitFor(
            loop,
            [&] {
                QFile log(backing + QStringLiteral("/quindra/espera.log"));
                return log.open(QIODevice::ReadOnly) &&
                       log.readAll().contains("Stream inicializado com sucesso.");
            },
            seconds(10)));
        QFile flag(hung);
        ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
    };
    endsInTimeAndANewStartTakesOver(environment());
    QFile log(backing + QStringLiteral("/quindra/espera.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count(" - Sistema finalizado"), 0)
        << "a line was written while the disk hung";
}

// A session bus that takes each connection and never answers: the keyring
// (Secret Service) is asked on it at start.
TEST_F(HangingStop, ASessionBusThatNeverAnswers) {
    Hostile bus;
    const QString socket = path("bus.socket");
    ASSERT_TRUE(bus.start({QStringLiteral("bus"), socket})) << bus.errors().toStdString();
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + socket);
    endsInTimeAndANewStartTakesOver(env);
}

}  // namespace
