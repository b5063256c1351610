#include <sndfile.h>

#include "PulseFixture.h"
#include "audio/pulse/DeviceDirectory.h"
#include "audio/pulse/Player.h"
#include "core/VirtualEventLoop.h"
#include "support/Tones.h"
#include "support/WaitFor.h"

namespace quindra::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;

using PulseReconnect = PulseFixture;

// The sound server crashes and comes back: the player and the monitor, two
// controls on the one connection, take up again by themselves, the message
// from its start, and the UI thread runs on meanwhile.
TEST_F(PulseReconnect, AfterAServerRestartTheMessagePlaysAgainFromTheStart) {
    const auto message = noise(kRate * 4 / 10, 7);
    writeSound(file("msg.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 1, message);
    control_->open(kDefaultDevice, kHoldPlayback);
    int ends = 0;
    control_->onPassEnded = [&] {
        ++ends;
        control_->play(file("msg.wav"));
    };
    control_->play(file("msg.wav"));

    pulse::PulseWaveControl monitor(connection_);
    SampleLog captured;
    monitor.addListener(&captured);
    monitor.open(kHoldCapture, kDefaultDevice);
    monitor.startCapture(2048);
    const auto feeder = loop_.createTimer(
        100, [this] { writeInput(server_.inputFifo(), sine(500, 8000, 8000 / 32768.0, 800)); });
    feeder->setEnabled(true);

    // The UI thread's pulse: the longest time between two ticks.
    auto last = Clock::now();
    Clock::duration longest{};
    const auto heartbeat = loop_.createTimer(20, [&] {
        longest = std::max(longest, Clock::now() - last);
        last = Clock::now();
    });
    heartbeat->setEnabled(true);

    ASSERT_TRUE(waitFor(loop_, [&] { return ends >= 2 && !captured.all.empty(); }));

    played_.reset();
    server_.crash();
    ASSERT_TRUE(waitFor(
        loop_, [&] { return connection_->down(); }, 10s))
        << "the connection never noticed the crash";
    EXPECT_TRUE(control_->playing());
    EXPECT_TRUE(monitor.capturing());

    ASSERT_TRUE(server_.start());
    played_ = std::make_unique<PlayedAudio>(server_.playedFifo());
    captured.all.clear();
    std::vector<std::int16_t> played;
    ASSERT_TRUE(waitFor(
        loop_,
        [&] {
            played = played_->samples();
            const auto start = findStart(played, message);
            return start && played.size() >= *start + 2 * message.size() &&
                   captured.all.size() > 800;
        },
        15s));

    const auto start = findStart(played, message);
    EXPECT_GE(exactRepeats(played, *start, message), 2) << "from the start, and looping on";
    EXPECT_NEAR(frequency(captured.all, 8000), 500, 5);
    EXPECT_LT(longest, 1500ms) << "the UI thread waited for the server";
}

// The program's loop, except that the timers made while `virtualTimers` is
// set run on a clock the test moves: the sound server's own pace stays
// real, and the player's is counted.
class SplitClockLoop final : public EventLoop {
public:
    explicit SplitClockLoop(QtEventLoop& real) : real_(real) {}
    void post(std::function<void()> fn) override { real_.post(std::move(fn)); }
    void processPendingMessages() override { real_.processPendingMessages(); }
    void processMessagesUntil(const std::function<bool()>& done) override {
        real_.processMessagesUntil(done);
    }
    void pause(int ms) override { real_.pause(ms); }
    void quit() override { real_.quit(); }
    std::unique_ptr<Timer> createTimer(int intervalMs, std::function<void()> handler) override {
        return virtualTimers ? clock.createTimer(intervalMs, std::move(handler))
                             : real_.createTimer(intervalMs, std::move(handler));
    }

    bool virtualTimers = false;
    VirtualEventLoop clock;

private:
    QtEventLoop& real_;
};

// A sound lost with no word from the server that it is back (here the
// player alone, told only of the server's going away) is tried again
// every 2 s: once the server answers again, the message is heard again
// within 2 s of the player's clock.
TEST(PulseRetry, ALostSoundIsTriedAgainEveryTwoSeconds) {
    QtEventLoop qt;
    SplitClockLoop loop(qt);
    VirtualHoldDevice server(SoundServer::PulseAudio);
    ASSERT_TRUE(server.start());
    auto played = std::make_unique<PlayedAudio>(server.playedFifo());
    pulse::PulseConnection connection(loop);
    loop.virtualTimers = true;
    pulse::DeviceDirectory devices(connection);
    int lost = 0;
    int restored = 0;
    int ends = 0;
    pulse::Player::Events events;
    events.passEnded = [&] { ++ends; };
    events.lost = [&](PlaybackLoss) { ++lost; };
    events.restored = [&] { ++restored; };
    pulse::Player player(connection, devices, std::move(events));
    // The player hears that the server went away, and nothing of its return.
    class LossOnly final : public pulse::PulseConnection::Observer {
    public:
        LossOnly(pulse::PulseConnection& c, pulse::Player& p) : connection_(c), player_(p) {
            connection_.addObserver(this);
        }
        ~LossOnly() override { connection_.removeObserver(this); }
        void serverReady() override {}
        void serverLost() override { player_.serverLost(); }

    private:
        pulse::PulseConnection& connection_;
        pulse::Player& player_;
    } lossOnly(connection, player);
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("msg.wav"));
    const auto message = noise(kRate * 3 / 10, 5);
    writeSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 1, message);
    player.setFormat(kHoldMessageFormat);
    player.setDevice(kHoldPlayback);
    ASSERT_TRUE(waitFor(qt, [&] { return !connection.down(); }));
    player.play(path);
    ASSERT_TRUE(waitFor(qt, [&] { return ends >= 1; }));

    played.reset();
    server.crash();
    ASSERT_TRUE(waitFor(
        qt, [&] { return lost == 1; }, 10s));
    ASSERT_TRUE(server.start());
    played = std::make_unique<PlayedAudio>(server.playedFifo());
    ASSERT_TRUE(waitFor(
        qt, [&] { return !connection.down(); }, 15s));
    EXPECT_EQ(restored, 0) << "nothing told the player yet";

    const std::int64_t back = loop.clock.now();
    while (restored == 0 && loop.clock.now() - back < 30000) {
        loop.clock.advance(100);
        qt.processPendingMessages();
    }
    EXPECT_EQ(restored, 1);
    EXPECT_LE(loop.clock.now() - back, 2000) << "the player's clock, from the server's return";
    std::vector<std::int16_t> heard;
    ASSERT_TRUE(waitFor(
        qt,
        [&] {
            heard = played->samples();
            const auto start = findStart(heard, message);
            return start && heard.size() >= *start + 2 * message.size();
        },
        15s));
    const auto start = findStart(heard, message);
    EXPECT_GE(exactRepeats(heard, *start, message), 2) << "from the start, and looping on";
    player.stop();
}

// A swap stops the message while the server is away and starts another one:
// the sound that comes back is told as restored once, whether the new file
// was started before the server returned or after, so the program's last word
// on the line is not that it is silent.
class PulseLossThenNewFile : public PulseFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(PulseLossThenNewFile, TheNewFilesSoundIsToldAsRestoredOnce) {
    const bool startedWhileDown = GetParam();
    const auto first = noise(kRate * 3 / 10, 11);
    const auto second = noise(kRate * 4 / 10, 12);
    writeSound(file("a.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 1, first);
    writeSound(file("b.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 1, second);
    control_->open(kDefaultDevice, kHoldPlayback);
    int ends = 0;
    int lost = 0;
    int restored = 0;
    control_->onPassEnded = [&] { ++ends; };
    control_->onLost = [&](PlaybackLoss) { ++lost; };
    control_->onRestored = [&] { ++restored; };
    control_->play(file("a.wav"));
    ASSERT_TRUE(waitFor(loop_, [&] { return ends >= 1; }));

    played_.reset();
    server_.crash();
    ASSERT_TRUE(waitFor(
        loop_, [&] { return lost == 1; }, 10s));
    control_->stop();
    if (startedWhileDown)
        control_->play(file("b.wav"));
    ASSERT_TRUE(server_.start());
    played_ = std::make_unique<PlayedAudio>(server_.playedFifo());
    if (!startedWhileDown) {
        ASSERT_TRUE(waitFor(
            loop_, [&] { return !connection_->down(); }, 15s));
        EXPECT_EQ(restored, 0) << "nothing sounds before the new file starts";
        control_->play(file("b.wav"));
    }
    std::vector<std::int16_t> played;
    ASSERT_TRUE(waitFor(
        loop_,
        [&] {
            played = played_->samples();
            const auto start = findStart(played, second);
            return start && played.size() >= *start + 2 * second.size();
        },
        15s));
    EXPECT_EQ(restored, 1);

    // A later stop and start with no loss between them is no return.
    control_->stop();
    control_->play(file("a.wav"));
    const int before = ends;
    ASSERT_TRUE(waitFor(loop_, [&] { return ends > before; }));
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(lost, 1);
}

INSTANTIATE_TEST_SUITE_P(When, PulseLossThenNewFile, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("StartedWhileTheServerIsAway")
                                               : std::string("StartedAfterItReturned");
                         });

}  // namespace
}  // namespace quindra::testing
