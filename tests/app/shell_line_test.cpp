/*
 * Runs the whole Shell on the rig's fakes and follows the line state. The window gets every
 * LineState in order in lineStates, and LineNotices, fed from the line's onChange, turns changes
 * into desktop notices caught by RecordingSender. start sets the message lengths, then builds a
 * new Shell and a new LineNotices for each run, hooks them together and starts. Virtual time moves
 * with loop.advance, and device events arrive with processPendingMessages. The cases check both
 * the band text and which changes the desktop is told.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <memory>
#include <optional>

#include "app/Shell.h"
#include "support/ShellRig.h"
#include "window/LineNotices.h"
#include "window/LineTexts.h"

using namespace quindra;
using namespace quindra::testing;

namespace {

// Keeps every notice sent, in order, instead of showing it.
class RecordingSender final : public NoticeSender {
public:
    void send(const DesktopNotice& notice) override { sent.push_back(notice); }
    std::vector<DesktopNotice> sent;
};

// The line's state through the whole program on fakes: what the window is
// shown, and what the desktop is told, as the program runs.
class ShellLine : public ::testing::Test, protected ShellRig {
protected:
    // Makes the message folder first, then creates an empty file in it.
    void putMessage(const QString& name) {
        QDir().mkpath(paths.messageFolder());
        QFile f(paths.messageFolder() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The name is appended straight to defaultDropFolder, with no separator added.
    void drop(const QString& name) {
        QDir().mkpath(paths.defaultDropFolder);
        QFile f(paths.defaultDropFolder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    Shell& start(const QString& lineTaken = {}) {
        // Any promo.wav lasts 12000 ms and every other file 83000 ms, which the band shows as
        // 1:23.
        messageLength = [](const QString& file) -> std::optional<qint64> {
            return file.endsWith(QStringLiteral("promo.wav")) ? 12000 : 83000;
        };
        shell = std::make_unique<Shell>(ports(), window);
        window.shell = shell.get();
        // A run's own, as the engine makes it: what one run told is not the next one's.
        notices.emplace(sender);
        // Hooked up before start, so the states produced while starting reach the notices too.
        shell->line().onChange([this](const LineState& l) { notices->lineChanged(l); });
        shell->start(lineTaken);
        return *shell;
    }
    // The last state the window was shown; the shell must have been started first.
    const LineState& shown() const { return window.lineStates.back(); }

    FakeWindow window;
    RecordingSender sender;
    std::optional<LineNotices> notices;
    std::unique_ptr<Shell> shell;
};

TEST_F(ShellLine, AFirstStartWithoutAMessageSaysSoOnTheBand) {
    lister.inputs = {QStringLiteral("Microfone (Q-ZORBE)")};
    start();
    loop.advance(6000);
    EXPECT_TRUE(shell->state().channel.active);
    EXPECT_EQ(shown().reason, OffAirReason::NoMessage);
    EXPECT_TRUE(shown().hardwarePresent);
    EXPECT_EQ(LineText(shown()), QStringLiteral("Fora do ar · sem mensagem na pasta"));
    // A start that cannot go on air because the folder is empty is told to the desktop once.
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].body, QStringLiteral("Sem mensagem na pasta."));
}

TEST_F(ShellLine, OnAirUnpluggedBackSwappedAndClosed) {
    putMessage(QStringLiteral("espera.wav"));
    lister.inputs = {QStringLiteral("Microfone (Q-ZORBE)")};
    devices.hid = {HoldHardwareHid()};
    // The hold hardware's HID is present, so the unplug below has something to remove.
    start();
    EXPECT_EQ(shown().reason, OffAirReason::Opening);
    loop.advance(6000);
    ASSERT_TRUE(shown().onAir);
    EXPECT_EQ(shown().file, paths.messageFolder() + QStringLiteral("/espera.wav"));
    EXPECT_EQ(shown().durationMs, 83000);
    EXPECT_TRUE(sender.sent.empty()) << "going on air at start is no news";

    devices.unplugHoldHardware();
    // Device changes reach the shell only when pending messages are processed.
    loop.processPendingMessages();
    EXPECT_EQ(shown().reason, OffAirReason::HardwareAbsent);
    EXPECT_FALSE(shown().onPurpose);
    EXPECT_FALSE(shown().hardwarePresent);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].summary, QStringLiteral("Mensagem de espera fora do ar"));
    EXPECT_EQ(sender.sent[0].body, QStringLiteral("Hardware desconectado."));

    devices.replugHoldHardware();
    loop.processPendingMessages();
    EXPECT_EQ(shown().reason, OffAirReason::Opening);
    loop.advance(6000);
    ASSERT_TRUE(shown().onAir);
    ASSERT_EQ(sender.sent.size(), 2u);
    EXPECT_EQ(sender.sent[1].summary, QStringLiteral("Mensagem de espera de volta ao ar"));
    // The back-on-air notice gives the file name and its 83000 ms as 1:23.
    EXPECT_EQ(sender.sent[1].body, QStringLiteral("No ar · espera.wav · 1:23"));

    // A swap's pause is on purpose: the band says it, the desktop is not told.
    const std::size_t before = window.lineStates.size();
    // Dropping promo.wav starts a swap; sixty virtual seconds pass before it is checked.
    drop(QStringLiteral("promo.wav"));
    loop.advance(60000);
    ASSERT_TRUE(shown().onAir);
    EXPECT_EQ(shown().file, paths.messageFolder() + QStringLiteral("/promo.wav"));
    EXPECT_EQ(shown().durationMs, 12000);
    // Only states shown after the drop are searched, so an earlier Swapping cannot pass the check.
    const auto swapping = std::find_if(
        window.lineStates.begin() + static_cast<std::ptrdiff_t>(before), window.lineStates.end(),
        [](const LineState& l) { return l.reason == OffAirReason::Swapping; });
    ASSERT_NE(swapping, window.lineStates.end());
    EXPECT_TRUE(swapping->onPurpose);
    EXPECT_EQ(sender.sent.size(), 2u);

    // Closing shows Closing on the band but tells the desktop nothing, so the count stays at two.
    shell->finish();
    EXPECT_EQ(shown().reason, OffAirReason::Closing);
    EXPECT_EQ(sender.sent.size(), 2u);
}

TEST_F(ShellLine, TheHardwareAbsentTheServerAwayOrTheLineTaken) {
    putMessage(QStringLiteral("espera.wav"));
    lister.inputs = {QStringLiteral("Microfone (Realtek HD)")};
    start();
    EXPECT_EQ(shown().reason, OffAirReason::HardwareAbsent);
    // A start that cannot reach the air is told once.
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].body, QStringLiteral("Hardware desconectado."));
    // Each reset ends that run's Shell; start builds new ones, while sender keeps counting across
    // runs.
    shell.reset();

    // A failing input list stands for a sound server that cannot be reached.
    lister.listFails = true;
    start();
    EXPECT_EQ(shown().reason, OffAirReason::SoundServerDown);
    ASSERT_EQ(sender.sent.size(), 2u);
    EXPECT_EQ(sender.sent[1].body, QStringLiteral("Servidor de som indisponível."));
    shell.reset();

    // Another user's program holds the line and plays it: nothing to tell.
    lister.listFails = false;
    lister.inputs = {QStringLiteral("Microfone (Q-ZORBE)")};
    // Starting with the in-use text makes the line LineTaken, which is not told as news.
    start(QStringLiteral("O hardware está em uso."));
    loop.advance(6000);
    EXPECT_EQ(shown().reason, OffAirReason::LineTaken);
    EXPECT_EQ(sender.sent.size(), 2u);
}

}  // namespace
