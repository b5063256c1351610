#include <gtest/gtest.h>
#include <sndfile.h>

#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "TestAudio.h"
#include "audio/preview/G711Codec.h"
#include "audio/preview/TelephoneBand.h"
#include "audio/preview/TelephonePath.h"
#include "ports/Wave.h"

using namespace quindra;
using namespace quindra::preview;

namespace {

constexpr int kPlayerRate = 44100;

std::vector<std::int16_t> tones(const std::vector<double>& hz, double amplitude, double seconds) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(kPlayerRate * seconds));
    for (std::size_t i = 0; i < s.size(); ++i) {
        double v = 0.0;
        for (double f : hz)
            v += amplitude * std::sin(2.0 * std::numbers::pi * f * i / kPlayerRate);
        s[i] = static_cast<std::int16_t>(std::lround(v));
    }
    return s;
}

// The amplitude of one frequency in a signal (a single DFT bin over whole
// periods would need exact lengths; a Hann window keeps leakage far below
// the levels looked at).
template <class T>
double amplitudeAt(const std::vector<T>& s, std::size_t from, std::size_t count, double hz,
                   int rate) {
    double re = 0.0, im = 0.0, wsum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (count - 1));
        const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        re += w * s[from + i] * std::cos(phase);
        im -= w * s[from + i] * std::sin(phase);
        wsum += w;
    }
    return 2.0 * std::hypot(re, im) / wsum;
}

double db(double ratio) {
    return 20.0 * std::log10(ratio);
}

// The three tones of the fixture: under the band, in it, and above what
// 8 kHz can carry (it would fold to 2 kHz if it were not taken out before the
// rate comes down).
struct BandLevels {
    double low, mid, folded;
};

template <class T>
BandLevels levels(const std::vector<T>& telephone) {
    // A second from a quarter of a second in: the filters have settled.
    const std::size_t from = kTelephoneRate / 4, count = kTelephoneRate;
    return {amplitudeAt(telephone, from, count, 100.0, kTelephoneRate),
            amplitudeAt(telephone, from, count, 1000.0, kTelephoneRate),
            amplitudeAt(telephone, from, count, 2000.0, kTelephoneRate)};
}

}  // namespace

TEST(TelephoneBand, PassesTheBandAndFallsOffOutsideIt) {
    const TelephoneBand band(kTelephoneRate);
    struct Point {
        double hz, atLeastDb, atMostDb;
    };
    for (const Point& p :
         {Point{60, -200, -50}, Point{100, -200, -35}, Point{200, -16, -12}, Point{300, -3.2, -2.8},
          Point{1000, -0.05, 0.05}, Point{3000, -0.5, 0.05}, Point{3400, -3.2, -2.8},
          Point{3700, -200, -20}}) {
        SCOPED_TRACE(p.hz);
        const double r = band.responseDb(p.hz);
        EXPECT_GE(r, p.atLeastDb);
        EXPECT_LE(r, p.atMostDb);
    }
}

// 100 Hz, 1 kHz and 6 kHz at equal levels: what reaches the telephone rate
// keeps 1 kHz at its level and the others at least 20 dB under it, with and
// without the codec.
TEST(TelephonePath, KeepsTheBandAndCutsWhatLiesOutside) {
    const auto mix = tones({100.0, 1000.0, 6000.0}, 8000.0, 1.5);

    TelephonePath path(kPlayerRate);
    // In blocks of odd sizes, as the decoder hands them over.
    for (std::size_t at = 0; at < mix.size(); at += 3001)
        path.add(mix.data() + at, std::min<std::size_t>(3001, mix.size() - at));
    const std::vector<float> band = path.finish();
    EXPECT_NEAR(static_cast<double>(band.size()), mix.size() * 8000.0 / 44100.0, 2.0);
    const BandLevels b = levels(band);
    EXPECT_NEAR(db(b.mid / 8000.0), 0.0, 0.2);
    EXPECT_LE(db(b.low / b.mid), -20.0);
    EXPECT_LE(db(b.folded / b.mid), -20.0);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("mix.wav"));
    quindra::testing::writeSound(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kPlayerRate, 1, mix);
    for (Companding law : {Companding::MuLaw, Companding::ALaw}) {
        SCOPED_TRACE(law == Companding::MuLaw ? "mu-law" : "A-law");
        const auto heard = RenderTelephonePath(file, {.law = law});
        EXPECT_EQ(heard.size(), band.size());
        const BandLevels h = levels(heard);
        const std::string name = law == Companding::MuLaw ? "mulaw" : "alaw";
        RecordProperty("cut_100hz_" + name + "_db", std::to_string(db(h.low / h.mid)));
        RecordProperty("cut_6khz_" + name + "_db", std::to_string(db(h.folded / h.mid)));
        EXPECT_NEAR(db(h.mid / 8000.0), 0.0, 0.3);
        EXPECT_LE(db(h.low / h.mid), -20.0);
        EXPECT_LE(db(h.folded / h.mid), -20.0);
    }
}

// The signal-to-noise ratio of logarithmic companding with 8-bit codes is
// the same for any signal loud enough to stay out of the first segments:
// 6.02·8 + 4.77 - 20·log10(ln(1 + µ)) = 38.05 dB for µ-law (µ = 255), and
// 6.02·8 + 4.77 - 20·log10(1 + ln A) = 38.17 dB for A-law (A = 87.6). G.711's
// eight straight segments follow those curves, so a loud tone should come
// within a dB of them.
double companderSnrDb(Companding law) {
    const double loss = law == Companding::MuLaw ? std::log(1.0 + 255.0) : 1.0 + std::log(87.6);
    return 6.02 * 8 + 4.77 - 20.0 * std::log10(loss);
}

TEST(TelephonePath, CodecNoiseIsG711s) {
    // ITU's test tone: 1020 Hz is no submultiple of 8 kHz, where 1 kHz
    // would repeat every 8 samples and measure only 8 errors.
    const auto tone = tones({1020.0}, 20000.0, 1.5);
    TelephonePath path(kPlayerRate);
    path.add(tone.data(), tone.size());
    const std::vector<float> band = path.finish();
    const std::size_t from = kTelephoneRate / 4, to = band.size() - kTelephoneRate / 4;
    for (Companding law : {Companding::MuLaw, Companding::ALaw}) {
        SCOPED_TRACE(law == Companding::MuLaw ? "mu-law" : "A-law");
        // The codec's input is the band at unity gain, rounded.
        const auto viaPath = TelephonePath::compand(band, 0.0, law);
        std::vector<std::int16_t> rounded(band.size());
        for (std::size_t i = 0; i < band.size(); ++i)
            rounded[i] = static_cast<std::int16_t>(std::lround(band[i]));
        const auto out = RoundTripG711(rounded, law);
        ASSERT_EQ(out.size(), rounded.size());
        EXPECT_EQ(viaPath, out);
        EXPECT_NE(out, RoundTripG711(rounded, law == Companding::MuLaw ? Companding::ALaw
                                                                       : Companding::MuLaw));
        double signal = 0.0, noise = 0.0;
        for (std::size_t i = from; i < to; ++i) {
            signal += double(rounded[i]) * rounded[i];
            noise += double(out[i] - rounded[i]) * (out[i] - rounded[i]);
        }
        const double measured = 10.0 * std::log10(signal / noise);
        RecordProperty(law == Companding::MuLaw ? "snr_mulaw_db" : "snr_alaw_db",
                       std::to_string(measured));
        EXPECT_NEAR(measured, companderSnrDb(law), 1.0);
    }
}

// One byte a sample, and silence stays silence.
TEST(G711Codec, CodesEachSampleInOneByte) {
    const std::vector<std::int16_t> s{0, 0, 1000, -1000, 32767, -32768};
    for (Companding law : {Companding::MuLaw, Companding::ALaw}) {
        const auto codes = EncodeG711(s, law);
        EXPECT_EQ(codes.size(), s.size());
        const auto back = DecodeG711(codes, law);
        ASSERT_EQ(back.size(), s.size());
        EXPECT_LE(std::abs(back[0]), 8);
        EXPECT_NEAR(back[2], 1000, 40);
        EXPECT_NEAR(back[3], -1000, 40);
        EXPECT_GT(back[4], 30000);
        EXPECT_LT(back[5], -30000);
    }
}

// Levelled, a quiet message comes out as loud as the line would play it.
TEST(TelephonePath, LevelledPlaysAtTheLinesGain) {
    const auto quiet = tones({1000.0}, 800.0, 2.0);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("quiet.wav"));
    quindra::testing::writeSound(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kPlayerRate, 1, quiet);
    const auto plain = RenderTelephonePath(file, {});
    const auto levelled = RenderTelephonePath(file, {.levelled = true});
    const double gain = db(amplitudeAt(levelled, 4000, 8000, 1000.0, kTelephoneRate) /
                           amplitudeAt(plain, 4000, 8000, 1000.0, kTelephoneRate));
    // A 1 kHz sine of peak 800 reads about -35.2 LUFS; the line lifts it to
    // -25 LUFS.
    EXPECT_NEAR(gain, 10.2, 0.5);
}

TEST(TelephonePath, AFileThatIsNoSoundThrowsAndAStopEndsIt) {
    QTemporaryDir dir;
    EXPECT_THROW(RenderTelephonePath(dir.filePath(QStringLiteral("missing.wav")), {}), WaveError);
    const QString file = dir.filePath(QStringLiteral("tone.wav"));
    quindra::testing::writeSound(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kPlayerRate, 1,
                                 tones({440.0}, 8000.0, 1.0));
    const std::atomic<bool> stop = true;
    EXPECT_THROW(RenderTelephonePath(file, {}, &stop), WaveError);
}
