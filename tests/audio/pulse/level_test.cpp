#include <sndfile.h>

#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "../loudness/SpeechLike.h"
#include "PulseFixture.h"
#include "audio/loudness/FileSound.h"
#include "audio/loudness/SoundMeter.h"
#include "audio/loudness/SoundVerdict.h"
#include "support/Tones.h"
#include "support/WaitFor.h"

namespace quindra::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kRate = 44100;
constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

std::size_t firstSound(const std::vector<std::int16_t>& s) {
    return static_cast<std::size_t>(
        std::find_if(s.begin(), s.end(), [](std::int16_t v) { return v != 0; }) - s.begin());
}

// The player with levelling, on both sound servers, heard as the switchboard
// hears it: what the hold device played is measured with libebur128.
class Levelling : public ::testing::TestWithParam<SoundServer> {
protected:
    Levelling() : server_(GetParam()) {}

    void SetUp() override {
        ASSERT_TRUE(server_.start());
        played_ = std::make_unique<PlayedAudio>(server_.playedFifo());
        connection_ = std::make_shared<pulse::PulseConnection>(loop_);
        control_ = std::make_unique<pulse::PulseWaveControl>(connection_);
        control_->open(kDefaultDevice, kHoldPlayback);
    }
    void TearDown() override {
        if (control_)
            control_->onPassEnded = nullptr;
    }

    QString message(const char* name, const std::vector<std::int16_t>& sound) {
        const QString path = files_.filePath(QString::fromLatin1(name));
        writeSound(path, kWav16, kRate, 1, sound);
        control_->setFileGain(path, loudness::LevellingGainDb(loudness::MeasureFile(path)));
        return path;
    }

    // Plays the file in a loop, as the hold channel answers each pass's end.
    void loopOn(const QString& path) {
        control_->onPassEnded = [this, path] { control_->play(path); };
        control_->play(path);
    }

    // What the hold device plays from now on, for `seconds` once it sounds.
    std::vector<std::int16_t> listen(double seconds) {
        const std::size_t from = played_->size();
        const auto wanted = static_cast<std::size_t>(seconds * kRate);
        std::vector<std::int16_t> heard;
        waitFor(
            loop_,
            [&] {
                const auto all = played_->samples();
                heard.assign(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
                const std::size_t start = firstSound(heard);
                return start < heard.size() && heard.size() - start >= wanted;
            },
            30s);
        const std::size_t start = firstSound(heard);
        EXPECT_LT(start, heard.size()) << "the hold device played no sound";
        if (start >= heard.size())
            return {};
        heard.erase(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(start));
        heard.resize(std::min(heard.size(), wanted));
        return heard;
    }

    static double lufs(const std::vector<std::int16_t>& s) {
        loudness::SoundMeter meter(kRate);
        meter.add(s.data(), s.size());
        return meter.figures().loudnessLufs.value_or(-99.0);
    }

    QtEventLoop loop_;
    VirtualHoldDevice server_;
    QTemporaryDir files_;
    std::unique_ptr<PlayedAudio> played_;
    std::shared_ptr<pulse::PulseConnection> connection_;
    std::unique_ptr<pulse::PulseWaveControl> control_;
};

TEST_P(Levelling, TwoMessages15DbApartArePlayedAtOneLoudness) {
    const QString loud = message("alta.wav", bandSound(3, kRate, 350, 3200, -16, true));
    const QString quiet =
        message("baixa.wav", bandSound(3, kRate, 350, 3200, -31, true, 1.0, 40, 9));
    control_->setLevelling(true);

    loopOn(loud);
    const double loudPlayed = lufs(listen(6.0));
    control_->stop();
    loopOn(quiet);
    const double quietPlayed = lufs(listen(6.0));
    control_->stop();

    EXPECT_NEAR(loudPlayed, quietPlayed, 1.0);
    EXPECT_NEAR(loudPlayed, loudness::kSpeechLevelLufs, 1.5);
}

// A change of the setting is heard at once, eased in: the passes still
// follow each other without a sample added or lost, and on PulseAudio, once
// eased in, every sample is the file's at the message's gain.
TEST_P(Levelling, TurningItOnWhilePlayingInsertsNothing) {
    const auto sound = bandSound(1, kRate, 350, 3200, -16);
    const QString path = message("promo.wav", sound);
    const double gain = std::pow(10.0, loudness::LevellingGainDb(loudness::MeasureFile(path)) / 20);
    ASSERT_LT(gain, 0.5) << "the message is loud enough for the change to show";
    loopOn(path);
    listen(1.5);
    control_->setLevelling(true);
    listen(3.0);
    control_->stop();

    const auto played = played_->samples();
    const auto starts = passStarts(played, sound);
    ASSERT_GE(starts.size(), 4u);
    const long tolerance = GetParam() == SoundServer::PipeWire ? 1 : 0;
    for (std::size_t i = 1; i < starts.size(); ++i) {
        EXPECT_LE(std::abs(static_cast<long>(starts[i] - starts[i - 1]) -
                           static_cast<long>(sound.size())),
                  tolerance)
            << "at the join before pass " << i;
    }
    if (GetParam() == SoundServer::PipeWire)
        return;
    const std::size_t last = starts.back();  // a whole pass, levelled
    for (std::size_t i = 0; i < sound.size(); ++i) {
        const long expected = std::clamp(std::lround(sound[i] * gain), -32768L, 32767L);
        ASSERT_EQ(played[last + i], expected) << "sample " << i << " of the last whole pass";
    }
}

// With the box off, the switchboard hears the file as it is, even a loud one
// that levelling would turn down, and even after the box was on.
TEST_P(Levelling, OffTheFileIsPlayedAtItsOwnLevel) {
    const auto sound = bandSound(1, kRate, 350, 3200, -16);
    const QString path = message("promo.wav", sound);
    ASSERT_LT(loudness::LevellingGainDb(loudness::MeasureFile(path)), -6.0)
        << "levelling would turn this message down";
    control_->setLevelling(true);
    control_->setLevelling(false);

    loopOn(path);
    const auto heard = listen(3.0);
    control_->stop();

    EXPECT_NEAR(lufs(heard), lufs(sound), 0.5);
    if (GetParam() == SoundServer::PipeWire)
        return;  // its graph converts the samples; the loudness tells enough
    const auto start = findStart(heard, sound);
    ASSERT_TRUE(start);
    EXPECT_GE(exactRepeats(heard, *start, sound), 2) << "the file's own samples, pass after pass";
}

// Turning levelling on while a message plays changes its level without a
// click: a steady tone's peaks, 2 ms apart, never jump by much of the change
// they make in all.
TEST_P(Levelling, TurningItOnWhilePlayingMakesNoStepInTheSound) {
    const double amplitude = 0.5;
    const QString path = message("tom.wav", sine(1000, kRate, amplitude, kRate));
    const double gain = std::pow(10.0, loudness::LevellingGainDb(loudness::MeasureFile(path)) / 20);
    ASSERT_LT(gain, 0.5) << "the tone is loud enough for a step to show";
    loopOn(path);
    listen(0.5);
    const std::size_t from = played_->size();
    control_->setLevelling(true);
    listen(1.5);
    control_->stop();

    const auto all = played_->samples();
    ASSERT_GT(all.size(), from);
    const std::vector<std::int16_t> after(all.begin() + static_cast<std::ptrdiff_t>(from),
                                          all.end());
    const std::size_t block = kRate / 500;  // two periods of the tone
    std::vector<double> peaks;
    for (std::size_t at = firstSound(after); at + block <= after.size(); at += block) {
        const auto [lo, hi] =
            std::minmax_element(after.begin() + static_cast<std::ptrdiff_t>(at),
                                after.begin() + static_cast<std::ptrdiff_t>(at + block));
        peaks.push_back(std::max(-static_cast<double>(*lo), static_cast<double>(*hi)) / 32768.0);
    }
    ASSERT_GT(peaks.size(), 200u);
    const double before = amplitude;
    const double levelled = amplitude * gain;
    EXPECT_NEAR(peaks.front(), before, 0.05 * before) << "the change came before it was heard";
    EXPECT_NEAR(peaks.back(), levelled, 0.05 * before) << "the change was never heard";
    double largest = 0.0;
    for (std::size_t i = 1; i < peaks.size(); ++i)
        largest = std::max(largest, std::abs(peaks[i] - peaks[i - 1]));
    EXPECT_LT(largest, 0.25 * (before - levelled)) << "a step in the gain: a click on the line";
}

INSTANTIATE_TEST_SUITE_P(Servers, Levelling,
                         ::testing::Values(SoundServer::PulseAudio, SoundServer::PipeWire),
                         [](const auto& info) {
                             return info.param == SoundServer::PipeWire ? "PipeWire" : "PulseAudio";
                         });

}  // namespace
}  // namespace quindra::testing
