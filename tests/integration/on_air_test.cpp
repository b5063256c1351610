#include <gtest/gtest.h>
#include <sndfile.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <utility>
#include <vector>

#include "TestAudio.h"
#include "VirtualHoldDevice.h"
#include "config/SqliteRegistry.h"
#include "config/Values.h"
#include "core/QtEventLoop.h"
#include "support/ProgramEnvironment.h"

using namespace quindra;
using namespace quindra::testing;

namespace {

// The real program on a private sound server (PulseAudio, or PipeWire with
// its pulse server) with the virtual hold device, without a display: what the
// operator's journal says, and what the switchboard hears. PipeWire converts
// to its graph rate and back, so there a pass is found by correlation and a
// join may be off by one sample; on PulseAudio passes repeat sample for
// sample.
class OnAir : public ::testing::TestWithParam<SoundServer> {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(device.start());
        ASSERT_TRUE(MakeProgramHome(QDir(home.path())));
        message = softNoise(44100 * 4 / 10, 7);
        writeSound(home.filePath(QStringLiteral("app/Audio/espera.wav")),
                   SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, message);
    }

    // extra: variables set on top of the program's test environment;
    // shell: commands the program's shell runs before it becomes the program.
    void startProgram(const std::vector<std::pair<QString, QString>>& extra = {},
                      const QString& shell = {}) {
        QProcessEnvironment env = ProgramEnvironment(QDir(home.path()));
        for (const auto& [name, value] : extra)
            env.insert(name, value);
        program.setProcessEnvironment(env);
        if (shell.isEmpty()) {
            program.start(QStringLiteral(QUINDRA_PROGRAM), {});
        } else {
            program.start(QStringLiteral("sh"),
                          {QStringLiteral("-c"), shell + QStringLiteral(" && exec \"$0\""),
                           QStringLiteral(QUINDRA_PROGRAM)});
        }
        ASSERT_TRUE(program.waitForStarted(5000));
    }

    QString out() {
        output += QString::fromUtf8(program.readAllStandardOutput());
        return output;
    }

    // The message repeated from its start, at least `passes` times, with
    // nothing between the passes.
    bool onAir(const PlayedAudio& played, int passes) {
        return heard(played.samples(), message) >= passes;
    }

    // Passes of `pattern`, one right after the other, from where it first
    // plays; with `afterSilence`, from the end of the last half second of
    // silence (a swap's pause), since another message played before it.
    int heard(std::vector<std::int16_t> samples, const std::vector<std::int16_t>& pattern,
              bool afterSilence = false) {
        if (afterSilence) {
            std::size_t quiet = 0, from = 0;
            for (std::size_t i = 0; i < samples.size(); ++i) {
                quiet = samples[i] == 0 ? quiet + 1 : 0;
                if (quiet >= 22050)
                    from = i;
            }
            samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(from));
        }
        if (GetParam() == SoundServer::PulseAudio) {
            const auto start = findStart(samples, pattern);
            return start ? exactRepeats(samples, *start, pattern) : 0;
        }
        const auto starts = passStarts(samples, pattern);
        for (std::size_t i = 1; i < starts.size(); ++i) {
            const long gap =
                static_cast<long>(starts[i] - starts[i - 1]) - static_cast<long>(pattern.size());
            if (std::abs(gap) > 1)
                return static_cast<int>(i);
        }
        return static_cast<int>(starts.size());
    }

    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }

    QTemporaryDir home;
    VirtualHoldDevice device{GetParam()};
    QProcess program;
    QString output;
    std::vector<std::int16_t> message;
    QtEventLoop loop;
};

TEST_P(OnAir, FindsTheHardwareLoopsTheMessageWithoutGapsAndSurvivesASoundServerRestart) {
    auto played = std::make_unique<PlayedAudio>(device.playedFifo());
    startProgram();

    ASSERT_TRUE(waitFor(
        loop, [&] { return out().contains(QStringLiteral("Stream inicializado")); },
        std::chrono::seconds(20)))
        << out().toStdString() << program.readAllStandardError().toStdString();
    const QStringList expected{QStringLiteral("Localizando Hardware da Vizudu..."),
                               QStringLiteral("O hardware da espera foi localizado."),
                               QStringLiteral("Aguarde inicializando stream."),
                               QStringLiteral("Stream inicializado com sucesso.")};
    const QStringList lines = out().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), expected.size()) << out().toStdString();
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].endsWith(QStringLiteral(" - ") + expected[i]))
            << lines[i].toStdString();

    // Played on the hold device, pass after pass, not a sample between.
    EXPECT_TRUE(waitFor(
        loop, [&] { return onAir(*played, 4); }, std::chrono::seconds(10)));

    // The sound server dies and comes back: the message starts over on it.
    played.reset();
    device.crash();
    ASSERT_TRUE(device.start());
    played = std::make_unique<PlayedAudio>(device.playedFifo());
    EXPECT_TRUE(waitFor(
        loop, [&] { return onAir(*played, 3); }, std::chrono::seconds(15)))
        << "after the restart: " << played->size() << " samples";

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// The new message is told from the old one by the silence of the swap's
// pause. PipeWire's pipe sink writes nothing while no stream plays, so there
// the two would meet in what was recorded: this one runs on PulseAudio.
using OnAirSwap = OnAir;

TEST_P(OnAirSwap, AFileDroppedIntoTheDropFolderGoesOnAirAndTheOldOneIsGone) {
    const QString dropFolder = home.filePath(QStringLiteral("home/Vizudu Telefônica"));
    ASSERT_TRUE(QDir().mkpath(dropFolder));
    PlayedAudio played(device.playedFifo());
    startProgram();
    ASSERT_TRUE(waitFor(
        loop, [&] { return out().contains(QStringLiteral("Stream inicializado")); },
        std::chrono::seconds(20)))
        << out().toStdString();

    // Dropped as a file manager does: written elsewhere, then moved in.
    const auto promo = softNoise(44100 * 6 / 10, 11);
    const QString written = home.filePath(QStringLiteral("home/promo.wav"));
    writeSound(written, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, promo);
    ASSERT_TRUE(QFile::rename(written, dropFolder + QStringLiteral("/promo.wav")));

    ASSERT_TRUE(waitFor(
        loop,
        [&] {
            return out().contains(
                       QStringLiteral("Troca de arquivo de áudio efetuada com sucesso.")) &&
                   heard(played.samples(), promo, true) >= 1;
        },
        // The first check sees it, the one 30 s later takes it.
        std::chrono::seconds(75)))
        << out().toStdString() << program.readAllStandardError().toStdString();
    // The line after the swap's says what the message will sound like on the
    // phone: it was measured while it settled in the drop folder.
    const QStringList lines = out().split(QLatin1Char('\n'));
    const auto swapLine = std::find_if(lines.begin(), lines.end(), [](const QString& l) {
        return l.endsWith(QStringLiteral(" - Troca de arquivo de áudio efetuada com sucesso."));
    });
    ASSERT_NE(swapLine, lines.end());
    ASSERT_NE(swapLine + 1, lines.end());
    const QRegularExpression figures(QStringLiteral(
        " - Duração 0:01 · volume −?\\d+,\\d LUFS · pico real −?\\d+,\\d dBTP · \\d+% fora da "
        "faixa telefônica$"));
    EXPECT_TRUE(figures.match(*(swapLine + 1)).hasMatch()) << (swapLine + 1)->toStdString();
    // Once the swap's suspension lifts, the new message loops.
    EXPECT_TRUE(waitFor(
        loop, [&] { return heard(played.samples(), promo, true) >= 3; }, std::chrono::seconds(15)));

    EXPECT_EQ(QDir(home.filePath(QStringLiteral("app/Audio")))
                  .entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList{QStringLiteral("promo.wav")});
    EXPECT_EQ(QDir(dropFolder).entryList(QDir::Files | QDir::Hidden), QStringList{});
    SqliteRegistry store(home.filePath(QStringLiteral("registry.db")));
    const auto text = [&](const char* name) {
        const auto v = store.value(Root::LocalMachine, kConfigKey, QString::fromLatin1(name));
        return v ? v->text : QStringLiteral("<missing>");
    };
    EXPECT_EQ(text("ArquivoAtual"), QStringLiteral("promo.wav"));
    EXPECT_EQ(text("ArquivoAnterior"), QStringLiteral("espera.wav"));
    const QRegularExpression moment(QStringLiteral("^\\d\\d/\\d\\d/\\d{4}-\\d\\d:\\d\\d:\\d\\d$"));
    EXPECT_TRUE(moment.match(text("DataAtual")).hasMatch()) << text("DataAtual").toStdString();
    EXPECT_TRUE(moment.match(text("DataAnteriorSai")).hasMatch());

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, OnAir,
                         ::testing::Values(SoundServer::PulseAudio, SoundServer::PipeWire),
                         [](const auto& info) {
                             return info.param == SoundServer::PipeWire ? "PipeWire" : "PulseAudio";
                         });

INSTANTIATE_TEST_SUITE_P(Servers, OnAirSwap, ::testing::Values(SoundServer::PulseAudio),
                         [](const auto&) { return "PulseAudio"; });

// A session whose keyring daemon took the name and hangs: the program starts
// and goes on air on its usual timings, says once that the keyring has not
// answered, and still ends at once when asked.
using OnAirHungKeyring = OnAir;

TEST_P(OnAirHungKeyring, TheLineOpensAndOneLineSaysTheKeyringIsLate) {
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"),
               QStringLiteral("--print-address=1")});
    ASSERT_TRUE(bus.waitForReadyRead(10000));
    const QString address = QString::fromUtf8(bus.readLine().trimmed());
    QProcess hung;
    QProcessEnvironment withBus = QProcessEnvironment::systemEnvironment();
    withBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    hung.setProcessEnvironment(withBus);
    hung.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(QUINDRA_SOURCE_DIR "/tests/support/hung_secret_service.py")});
    ASSERT_TRUE(hung.waitForReadyRead(10000));
    ASSERT_EQ(hung.readLine().trimmed(), "ready");

    auto played = std::make_unique<PlayedAudio>(device.playedFifo());
    startProgram({{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address}});

    ASSERT_TRUE(waitFor(
        loop, [&] { return out().contains(QStringLiteral("Stream inicializado")); },
        std::chrono::seconds(20)))
        << out().toStdString();
    EXPECT_TRUE(waitFor(
        loop, [&] { return onAir(*played, 3); }, std::chrono::seconds(10)));
    ASSERT_TRUE(waitFor(
        loop,
        [&] {
            return out().count(
                       QStringLiteral("A senha SMTP ainda não pôde ser lida do chaveiro: ")) == 1;
        },
        std::chrono::seconds(15)))
        << out().toStdString();

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(out().count(QStringLiteral("A senha SMTP ainda não pôde ser lida do chaveiro: ")), 1);
    hung.kill();
    hung.waitForFinished(5000);
    bus.kill();
    bus.waitForFinished(5000);
}

INSTANTIATE_TEST_SUITE_P(Servers, OnAirHungKeyring, ::testing::Values(SoundServer::PulseAudio),
                         [](const auto&) { return "PulseAudio"; });

// A store that cannot be used shows its error box at start, on a real
// display, and nobody is there to close it: the box holds the window, not
// the line, which goes on air on its usual timings while the box stands; a
// stop is still obeyed at once.
class OnAirBoxAtStart : public OnAir {
protected:
    // The program's dialogs shown on the display.
    static int boxesShown(const QString& display) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        const auto run = [&](const QString& tool, const QStringList& args) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(tool, args);
            return p.waitForFinished(10000) ? QString::fromUtf8(p.readAllStandardOutput())
                                            : QString();
        };
        int boxes = 0;
        const QStringList windows =
            run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--name"), QStringLiteral("^Quindra - VIZUDU$")})
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& window : windows) {
            if (run(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_WINDOW_TYPE")})
                    .contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")))
                ++boxes;
        }
        return boxes;
    }

    void onAirWithTheBox() {
        QProcess xvfb;
        xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        ASSERT_TRUE(xvfb.waitForReadyRead(10000));
        const QString display = QStringLiteral(":") + QString::fromUtf8(xvfb.readLine().trimmed());
        auto played = std::make_unique<PlayedAudio>(device.playedFifo());
        startProgram({{QStringLiteral("DISPLAY"), display},
                      {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}});

        ASSERT_TRUE(waitFor(
            loop, [&] { return out().contains(QStringLiteral("Stream inicializado")); },
            std::chrono::seconds(20)))
            << out().toStdString() << program.readAllStandardError().toStdString();
        EXPECT_TRUE(waitFor(
            loop, [&] { return onAir(*played, 3); }, std::chrono::seconds(10)));
        // The box still stands.
        EXPECT_GE(boxesShown(display), 1);

        // A generous bound: a stop that waits for the box takes forever.
        program.terminate();
        ASSERT_TRUE(program.waitForFinished(5000));
        EXPECT_EQ(program.exitCode(), 0);
        xvfb.kill();
        xvfb.waitForFinished(5000);
    }
};

TEST_P(OnAirBoxAtStart, AValueThatCannotBeUsed) {
    {
        SqliteRegistry store(home.filePath(QStringLiteral("registry.db")));
        ASSERT_TRUE(store.createKey(Root::LocalMachine, kConfigKey));
        ASSERT_TRUE(store.setValue(Root::LocalMachine, kConfigKey, QStringLiteral("PortaSMTP"),
                                   RegValue::String(QStringLiteral("vinte e cinco"))));
    }
    onAirWithTheBox();
}

// The store's file damaged (a disk that lost its blocks): no setting can be
// read, and still the message goes on air.
TEST_P(OnAirBoxAtStart, ADamagedStoreFile) {
    QFile store(home.filePath(QStringLiteral("registry.db")));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.write(QByteArray("SQLite format 3\0", 16) + QByteArray(4096 * 4, '\xA5'));
    store.close();
    onAirWithTheBox();
    EXPECT_TRUE(out().contains(QStringLiteral("O arquivo de configurações %1 não pode ser usado: ")
                                   .arg(home.filePath(QStringLiteral("registry.db")))))
        << out().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, OnAirBoxAtStart, ::testing::Values(SoundServer::PulseAudio),
                         [](const auto&) { return "PulseAudio"; });

// Under a capped address space (350 MB, as a service manager or a shell's
// `ulimit -v` may set) the sound server's shared memory cannot be mapped:
// the program connects without it, says why once, and the message is on air.
using OnAirCapped = OnAir;

TEST_P(OnAirCapped, WithoutSharedMemory) {
    auto played = std::make_unique<PlayedAudio>(device.playedFifo());
    startProgram({}, QStringLiteral("ulimit -v 358400"));
    ASSERT_TRUE(waitFor(
        loop, [&] { return out().contains(QStringLiteral("Stream inicializado")); },
        std::chrono::seconds(30)))
        << out().toStdString() << program.readAllStandardError().toStdString();
    EXPECT_TRUE(waitFor(
        loop, [&] { return onAir(*played, 3); }, std::chrono::seconds(15)));
    EXPECT_FALSE(out().contains(QStringLiteral("O servidor de som não está disponível")))
        << out().toStdString();
    EXPECT_EQ(out().count(QStringLiteral("sem memória compartilhada")), 1) << out().toStdString();
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, OnAirCapped, ::testing::Values(SoundServer::PulseAudio),
                         [](const auto&) { return "PulseAudio"; });

}  // namespace
