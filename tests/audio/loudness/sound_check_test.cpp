/*
 * Tests the loudness measurements a hold message is checked with. A SoundMeter is fed samples in
 * blocks and returns SoundFigures: duration, optional loudness, true peak, the share of sound
 * outside the telephone band, and runs of clipped samples. MeasureFile decodes a file into the
 * same figures, as the player decodes it. FiguresLine and WarningLine turn the figures into
 * Portuguese text, and LevellingGainDb turns them into a gain. Sounds are synthesised, written to
 * temporary files with writeSound and then measured, so the checks go through the real decoding.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <thread>

#include "SpeechLike.h"
#include "TestAudio.h"
#include "audio/loudness/FileSound.h"
#include "audio/loudness/SoundMeter.h"
#include "audio/loudness/SoundVerdict.h"
#include "support/AddressSpace.h"
#include "support/Tones.h"

using namespace quindra;
using namespace quindra::loudness;
using namespace quindra::testing;

namespace {

// Every synthesised sound and meter here uses this rate, so sample counts and seconds convert
// through it.
constexpr int kRate = 44100;

// Uses 3001-sample blocks, so blocks never line up with filter or window boundaries. Two seconds
// (88200 samples) arrive as 29 full blocks and a last one of 1171.
SoundFigures measured(const std::vector<std::int16_t>& s) {
    SoundMeter meter(kRate);
    // In uneven blocks, as a decoder hands them over.
    for (std::size_t at = 0; at < s.size(); at += 3001)
        meter.add(s.data() + at, std::min<std::size_t>(3001, s.size() - at));
    return meter.figures();
}

TEST(SoundMeterTest, SinesGiveTheirLevelPeakAndBand) {
    struct Case {
        double hz;
        double amplitude;
        double lufs;  // a mid-band sine reads its RMS; K-weighting tilts the others
        bool inBand;
    };
    for (const Case& c :
         {Case{1000, 0.1, -23.0, true}, Case{997, 0.5, -9.0, true},
          Case{100, 0.1, std::nan(""), false}, Case{5000, 0.1, std::nan(""), false}}) {
        SCOPED_TRACE(c.hz);
        const SoundFigures f = measured(sine(c.hz, kRate, c.amplitude, 2 * kRate));
        EXPECT_NEAR(f.seconds, 2.0, 1e-9);
        // An empty loudness is rendered as "below −70 LUFS" (see the format test), so every sine
        // here must measure above that floor.
        ASSERT_TRUE(f.loudnessLufs);
        if (!std::isnan(c.lufs)) {
            // The RMS of a sine is its amplitude over √2: 0.1 gives 20·log10(0.0707) ≈ −23.0, and
            // 0.5 gives ≈ −9.0.
            EXPECT_NEAR(*f.loudnessLufs, c.lufs, 0.2);
        }
        // A sine's true peak is its amplitude: 0.1 reads −20 dBTP and 0.5 reads about −6.02 dBTP.
        EXPECT_NEAR(f.truePeakDbtp, 20.0 * std::log10(c.amplitude), 0.2);
        if (c.inBand) {
            EXPECT_LT(f.outOfBandShare, 0.01);
        } else {
            EXPECT_GT(f.outOfBandShare, 0.99);
        }
        // Peaks of 0.1 and 0.5 stay far below full scale, so no run can form.
        EXPECT_EQ(f.clippedRuns, 0);
    }
}

// Looking at the figures on the way changes nothing of the end result.
TEST(SoundMeterTest, FiguresTakenMidwayLeaveTheFinalOnesAsTheyAre) {
    const auto low = sine(100, kRate, 0.3, kRate);
    const auto mid = sine(1000, kRate, 0.3, kRate + 1234);
    SoundMeter once(kRate), twice(kRate);
    for (SoundMeter* m : {&once, &twice})
        m->add(low.data(), low.size());
    // Taking figures midway must neither reset nor consume what was accumulated. The two meters
    // must still agree exactly once the rest has been added.
    twice.figures();
    for (SoundMeter* m : {&once, &twice})
        m->add(mid.data(), mid.size());
    EXPECT_DOUBLE_EQ(twice.figures().outOfBandShare, once.figures().outOfBandShare);
    // Both tones have amplitude 0.3, so by time or by energy alike, 44100 out-of-band samples out
    // of 89434 give about 0.493.
    EXPECT_NEAR(once.figures().outOfBandShare, 0.5, 0.05);
}

TEST(SoundMeterTest, FlatTopsAreCountedAndSingleFullScaleSamplesAreNot) {
    std::vector<std::int16_t> s(kRate, 0);
    s[100] = 32767;  // a clean peak touches full scale once
    // Two full-scale samples in a row do not count either. Only the runs of five (1000–1004) and
    // three (2000–2002) make up the expected 2, at either polarity.
    s[200] = -32768;
    s[201] = -32768;
    for (int i = 1000; i < 1005; ++i)  // a cut one stays there
        s[static_cast<std::size_t>(i)] = 32767;
    for (int i = 2000; i < 2003; ++i)
        s[static_cast<std::size_t>(i)] = -32768;
    EXPECT_EQ(measured(s).clippedRuns, 2);
}

// The faults a hold message is warned about, each alone, and a message
// with none. The files are decoded as the player decodes them.
TEST(SoundVerdictTest, EachFaultGivesItsWarningAndSpeechGivesNone) {
    struct Case {
        const char* name;
        std::vector<std::int16_t> sound;
        bool quiet, clipped, outOfBand;
    };
    // The two out-of-band noises sit wholly above 3400 Hz and wholly below 300 Hz, the band edges
    // that the warning text names.
    const Case cases[] = {
        {"speech-like at -22 dBFS", bandSound(6, kRate, 350, 3200, -22, true), false, false, false},
        {"speech-like at -40 dBFS", bandSound(6, kRate, 350, 3200, -40, true), true, false, false},
        {"speech-like clipped flat", bandSound(6, kRate, 350, 3200, -12, true, 6.0), false, true,
         false},
        {"hiss above the band", bandSound(6, kRate, 4000, 9000, -22), false, false, true},
        {"hiss just above the band", bandSound(6, kRate, 3500, 4200, -22), false, false, true},
        {"rumble below the band", bandSound(6, kRate, 40, 250, -20), false, false, true},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same name is overwritten for each case. The directory and its files go when `dir` is
        // destroyed.
        const QString path = dir.filePath(QStringLiteral("mensagem.wav"));
        writeSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 1, c.sound);
        const SoundFigures f = MeasureFile(path);
        const QString warning = WarningLine(f);
        EXPECT_EQ(warning.contains(QStringLiteral("muito baixa")), c.quiet)
            << warning.toStdString();
        EXPECT_EQ(warning.contains(QStringLiteral("saturada")), c.clipped) << warning.toStdString();
        EXPECT_EQ(warning.contains(QStringLiteral("fora da faixa telefônica")), c.outOfBand)
            << warning.toStdString();
        // A warning appears only when a fault does. Speech at a normal level must give an empty
        // string.
        EXPECT_EQ(warning.isEmpty(), !c.quiet && !c.clipped && !c.outOfBand);
    }
}

TEST(SoundVerdictTest, AnMp3MeasuresAsItsWav) {
    QTemporaryDir dir;
    const auto sound = bandSound(8, kRate, 350, 3200, -24, true);
    const QString wav = dir.filePath(QStringLiteral("m.wav"));
    const QString mp3 = dir.filePath(QStringLiteral("m.mp3"));
    writeSound(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 1, sound);
    writeSound(mp3, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kRate, 1, sound);
    const SoundFigures a = MeasureFile(wav);
    const SoundFigures b = MeasureFile(mp3);
    ASSERT_TRUE(a.loudnessLufs && b.loudnessLufs);
    // The MP3 is lossy, so the tolerances allow some drift: 0.5 LU of loudness, 3 points of band
    // share and 0.1 s of duration.
    EXPECT_NEAR(*b.loudnessLufs, *a.loudnessLufs, 0.5);
    EXPECT_NEAR(b.outOfBandShare, a.outOfBandShare, 0.03);
    EXPECT_NEAR(b.seconds, a.seconds, 0.1);
}

TEST(SoundVerdictTest, AFileThatIsNoSoundIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("texto.wav"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Plain text with no audio header must make MeasureFile throw rather than return figures.
    f.write("isto não é som");
    f.close();
    EXPECT_THROW(MeasureFile(path), WaveError);
}

// Measured at the line's rate, a file of a few kilobytes at 1 Hz would take
// gigabytes: it is refused from its header, with its reason.
TEST(SoundVerdictTest, ALowRateFileIsRefusedInLittleMemory) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("1-hz.wav"));
    // 30000 samples at 1 Hz make a small file whose duration in seconds equals its sample count.
    writeSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1, noise(30000));
    // Runs in the death test's child process, so the 64 MiB (67,108,864-byte) address-space cap
    // limits only that child. Each exit code names an outcome: 0 is a refusal giving the 1 Hz
    // reason, 2 means the cap failed, 3 means no throw, 4 means another reason and 5 means memory
    // ran out. std::_Exit skips destructors and atexit handlers.
    const auto refusedInLittleMemory = [&] {
        if (!CapAddressSpace(std::size_t{64} << 20))
            std::_Exit(2);
        try {
            MeasureFile(path);
            std::_Exit(3);
        } catch (const WaveError& e) {
            std::_Exit(e.text().contains(QStringLiteral("taxa de amostragem de 1 Hz")) ? 0 : 4);
        } catch (const std::bad_alloc&) {
            std::_Exit(5);
        }
    };
    // Only exit code 0 passes. The empty pattern places no condition on stderr.
    EXPECT_EXIT(refusedInLittleMemory(), ::testing::ExitedWithCode(0), "");
}

// A message that is mostly digital silence (a recording left running after
// the speech) sounds to the caller like a dropped call: the figures say how
// much of it is silence, and a long stretch of it in a row is warned of.
TEST(SoundVerdictTest, DigitalSilenceIsCountedAndALongStretchIsWarnedOf) {
    const auto tone = [](int seconds) { return sine(440.0, kRate, 0.3, seconds * kRate); };
    const auto silence = [](int seconds) { return std::vector<std::int16_t>(seconds * kRate, 0); };
    const auto joined = [](std::initializer_list<std::vector<std::int16_t>> parts) {
        std::vector<std::int16_t> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    struct Case {
        const char* name;
        std::vector<std::int16_t> sound;
        const char* share;    // what the figures say, or null: nothing of silence
        const char* warning;  // what the warning says, or null: no warning
    };
    // The shares are silence over the total: 12/15 gives 80% and 9/12 gives 75%. The warning
    // follows the longest single stretch, not the total: 12 s in a row warns, while 9 s, or two
    // separate 6 s stretches at the same 80%, do not.
    const Case cases[] = {
        {"3 s of tone, then 12 s of silence", joined({tone(3), silence(12)}),
         "80% em silêncio digital",
         "Atenção: esta mensagem tem 12 segundos seguidos de silêncio digital (quem está na "
         "espera pode achar que a ligação caiu)."},
        {"3 s of tone, then 9 s of silence", joined({tone(3), silence(9)}),
         "75% em silêncio digital", nullptr},
        {"silence twice, 6 s each, around the tone", joined({silence(6), tone(3), silence(6)}),
         "80% em silêncio digital", nullptr},
        {"tone only", tone(3), nullptr, nullptr},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("mensagem.wav"));
        writeSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 1, c.sound);
        const SoundFigures f = MeasureFile(path);
        const QString figures = FiguresLine(f);
        // The silence share is appended after the band part with " · ". With no silence the line
        // ends at the band part.
        if (c.share)
            EXPECT_TRUE(figures.endsWith(QStringLiteral("fora da faixa telefônica · ") +
                                         QString::fromUtf8(c.share)))
                << figures.toStdString();
        else
            EXPECT_TRUE(figures.endsWith(QStringLiteral("fora da faixa telefônica")))
                << figures.toStdString();
        EXPECT_EQ(WarningLine(f).toStdString(), c.warning ? c.warning : "");
    }
}

TEST(SoundVerdictTest, FiguresReadInBrazilianFormat) {
    struct Case {
        SoundFigures f;
        const char* line;
    };
    // Fields run as seconds, loudness, true peak, band share and clipped runs. Durations round to
    // whole seconds and carry: 59.6 gives 1:00, and 3725 gives 1:02:05. Numbers take a decimal
    // comma and the minus sign U+2212: −9.96 becomes −10,0, while −0.04 becomes 0,0 with no sign.
    // A share of 0.996 shows as 100%.
    const Case cases[] = {
        {{32.4, -18.44, -1.23, 0.04, 0},
         "Duração 0:32 · volume −18,4 LUFS · pico real −1,2 dBTP · 4% fora da faixa telefônica"},
        {{3725.0, std::nullopt, 0.31, 0.996, 3},
         "Duração 1:02:05 · volume abaixo de −70 LUFS · pico real 0,3 dBTP · 100% fora da faixa "
         "telefônica"},
        {{59.6, -9.96, -0.04, 0.5, 0},
         "Duração 1:00 · volume −10,0 LUFS · pico real 0,0 dBTP · 50% fora da faixa telefônica"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FiguresLine(c.f).toStdString(), c.line);
    // Two faults join into one sentence with "; ". It names the −25 LUFS speech level and the 300
    // to 3400 Hz band.
    EXPECT_EQ(WarningLine({30, -41.04, -20, 0.62, 0}).toStdString(),
              "Atenção: esta mensagem está muito baixa (volume −41,0 LUFS; a fala ao telefone "
              "fica perto de −25,0 LUFS); tem 62% do som fora da faixa telefônica (300 a 3400 Hz), "
              "que o telefone corta.");
}

TEST(SoundVerdictTest, LevellingReachesTheSpeechLevelUnderTheCeiling) {
    struct Case {
        std::optional<double> lufs;
        double peak;
        double gain;
    };
    // The gain is −25 LUFS minus the loudness, so −40 gives +15 and −12 gives −13. It is held so
    // that the peak plus the gain stays at or under −1 dBTP: −30 would want +5, but a −3 peak
    // allows only +2. It is capped at +30, so −80 and an absent loudness both get +30.
    for (const Case& c : {Case{-40.0, -28.0, 15.0},  // lifted to the level
                          Case{-12.0, -1.5, -13.0},  // lowered to it
                          Case{-30.0, -3.0, 2.0},    // the ceiling holds it back
                          Case{-80.0, -70.0, 30.0},  // no more than the most boost
                          Case{std::nullopt, -60.0, 30.0}}) {
        SCOPED_TRACE(c.peak);
        // Passes 10 s, the case's loudness and peak, no out-of-band share and no clipped runs.
        EXPECT_NEAR(LevellingGainDb({10, c.lufs, c.peak, 0, 0}), c.gain, 1e-9);
    }
}

}  // namespace
