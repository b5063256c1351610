#include <gtest/gtest.h>
#include <sndfile.h>

#include <QProcess>
#include <QTemporaryDir>
#include <vector>

#include "TestAudio.h"
#include "VirtualHoldDevice.h"
#include "app/CallerPreview.h"
#include "audio/preview/PreviewPlayer.h"
#include "core/QtEventLoop.h"
#include "support/WaitFor.h"

using namespace quindra;
using namespace quindra::testing;

namespace {

bool pactl(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The preview on a private sound server with the virtual hold device, whose
// default output is a device of its own ("Saída padrão").
class CallerPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(device.start());
        // Long enough that only a stop ends it within the test.
        writeSound(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, softNoise(44100 * 20, 3));
    }

    void play() {
        preview.play(file, [this](bool playing) { shown.push_back(playing); });
    }

    LineState onAir(const QString& message, bool hardware = true) {
        LineState line;
        line.onAir = true;
        line.reason = OffAirReason::None;
        line.file = message;
        line.hardwarePresent = hardware;
        return line;
    }

    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("promo.wav"));
    VirtualHoldDevice device;
    QtEventLoop loop;
    std::vector<bool> shown;
    std::vector<QString> failures;
    CallerPreview preview{{.window = loop,
                           .options = [] { return preview::TelephoneOptions{}; },
                           .failed = [this](const QString& t) { failures.push_back(t); }}};
};

// A swap (its pause, or another message on air) and an unplug of the hold
// hardware each end a preview under way at once.
TEST_F(CallerPreviewTest, ASwapOrAnUnplugStopsIt) {
    const LineState espera = onAir(QStringLiteral("/m/espera.wav"));
    LineState pause = espera;
    pause.onAir = false;
    pause.reason = OffAirReason::Swapping;
    LineState longer = espera;  // a change that is no swap nor unplug
    longer.durationMs = 1000;
    struct Case {
        const char* what;
        LineState after;
        bool stops;
    };
    for (const Case& c :
         {Case{"a swap's pause", pause, true},
          Case{"another message on air", onAir(QStringLiteral("/m/promo.wav")), true},
          Case{"an unplug", onAir(QStringLiteral("/m/espera.wav"), false), true},
          Case{"its length known", longer, false}}) {
        SCOPED_TRACE(c.what);
        preview.lineChanged(espera);
        shown.clear();
        play();
        ASSERT_EQ(shown, std::vector<bool>{true});
        // It plays: nothing ends it for a while.
        EXPECT_FALSE(waitFor(
            loop, [&] { return shown.size() > 1; }, std::chrono::seconds(1)));
        EXPECT_TRUE(preview.playing());
        preview.lineChanged(c.after);
        EXPECT_EQ(preview.playing(), !c.stops);
        EXPECT_EQ(shown, (c.stops ? std::vector<bool>{true, false} : std::vector<bool>{true}));
        preview.stop();
    }
    EXPECT_TRUE(failures.empty()) << failures.front().toStdString();
}

// Where the hold hardware is the computer's default output, nothing is
// played there: the preview ends and says why.
TEST_F(CallerPreviewTest, RefusesTheHoldDeviceAsTheOperatorsOutput) {
    ASSERT_TRUE(pactl({QStringLiteral("set-default-sink"), QStringLiteral("hold_out")}));
    PlayedAudio played(device.playedFifo());
    play();
    ASSERT_TRUE(waitFor(
        loop, [&] { return !failures.empty(); }, std::chrono::seconds(15)));
    EXPECT_EQ(failures.front(),
              CallerPreview::failureText(preview::PreviewPlayer::holdDeviceIsDefaultText()));
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));
    EXPECT_EQ(nonZero(played.samples()), 0u);
}

// A file that is no sound says so, and the button comes back.
TEST_F(CallerPreviewTest, AFileThatIsNoSoundSaysWhy) {
    preview.play(dir.filePath(QStringLiteral("nada.wav")),
                 [this](bool playing) { shown.push_back(playing); });
    ASSERT_TRUE(waitFor(
        loop, [&] { return !failures.empty(); }, std::chrono::seconds(15)));
    EXPECT_TRUE(failures.front().startsWith(
        QStringLiteral("Não foi possível ouvir a mensagem como no telefone: ")))
        << failures.front().toStdString();
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));
}

}  // namespace
