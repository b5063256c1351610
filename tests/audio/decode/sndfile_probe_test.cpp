#include <gtest/gtest.h>
#include <sndfile.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "TestAudio.h"
#include "audio/decode/FileDecoder.h"
#include "audio/decode/SndfileProbe.h"
#include "ports/Wave.h"
#include "support/AddressSpace.h"

namespace quindra::decode {
namespace {

using namespace quindra::testing;

QByteArray bytesOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void writeFloats(const QString& path, int subtype, const std::vector<float>& frames) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | subtype;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    ASSERT_TRUE(f);
    sf_writef_float(f, frames.data(), static_cast<sf_count_t>(frames.size()));
    sf_close(f);
}

// What a dropped file can be, and whether it may go on air: the whole file
// is decoded, so one cut short anywhere is refused (told as still arriving),
// and one that holds only silence is told apart from one that cannot be read.
TEST(SndfileProbe, TakesWhatThePlayerCanPlayAndNothingElse) {
    QTemporaryDir dir;
    const auto file = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    const auto sound = noise(44100, 3);
    writeSound(file("mensagem.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, sound);
    writeSound(file("estereo-48k.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2,
               noise(96000, 3));
    writeSound(file("mensagem.mp3"), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1, sound);
    writeSound(file("sem-quadros.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, {});
    writeSound(file("silencio.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
               std::vector<std::int16_t>(44100, 0));
    writeSound(file("silencio.mp3"), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1,
               std::vector<std::int16_t>(44100, 0));
    std::vector<float> half(44100);
    for (std::size_t i = 0; i < half.size(); ++i)
        half[i] = 0.5f * static_cast<float>(sound[i]) / 20000.0f;
    writeFloats(file("float.wav"), SF_FORMAT_FLOAT, half);
    writeFloats(file("double.wav"), SF_FORMAT_DOUBLE, half);
    // An MP3 without its length tag, as many encoders leave it.
    QProcess lame;
    lame.start(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-t"),
                                        file("mensagem.wav"), file("sem-etiqueta.mp3")});
    ASSERT_TRUE(lame.waitForFinished(20000) && lame.exitCode() == 0);
    const QByteArray wav = bytesOf(file("mensagem.wav"));
    const QByteArray mp3 = bytesOf(file("mensagem.mp3"));
    writeBytes(file("cortado-no-meio.wav"), wav.left(wav.size() / 2));
    writeBytes(file("cortado-no-fim.wav"), wav.left(wav.size() - 1000));
    writeBytes(file("cortado-no-cabecalho.wav"), wav.left(20));
    writeBytes(file("cortado-no-meio.mp3"), mp3.left(mp3.size() / 2));
    writeBytes(file("vazio.wav"), {});
    writeBytes(file("vazio.mp3"), {});
    writeBytes(file("texto.wav"), "Mensagem de espera: gravar de novo na segunda-feira.\n");
    QByteArray random(8192, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 2654435761u) >> 13);
    writeBytes(file("quebrado.wav"), random);
    // What the player cannot play in real time: rates out of 8 to 192 kHz,
    // and messages shorter than half a second.
    writeSound(file("1-hz.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1, noise(4));
    writeSound(file("100-mhz.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 100000000, 1, noise(441000));
    writeSound(file("7999-hz.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 7999, 1, noise(7999));
    writeSound(file("8-khz.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, noise(4000));
    writeSound(file("192-khz.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 192000, 1, noise(96000));
    writeSound(file("192001-hz.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 192001, 1, noise(192001));
    writeSound(file("uma-amostra.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, noise(1));
    writeSound(file("quase-meio-segundo.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
               noise(22049));
    writeSound(file("meio-segundo.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, noise(22050));

    using V = AudioProbe::Verdict;
    const std::vector<std::pair<const char*, V>> cases{
        {"mensagem.wav", V::Playable},
        {"estereo-48k.wav", V::Playable},
        {"mensagem.mp3", V::Playable},
        {"sem-etiqueta.mp3", V::Playable},
        {"float.wav", V::Playable},
        {"double.wav", V::Playable},
        {"silencio.wav", V::Silent},
        {"silencio.mp3", V::Silent},
        {"cortado-no-meio.wav", V::Incomplete},
        {"cortado-no-fim.wav", V::Incomplete},
        {"cortado-no-meio.mp3", V::Incomplete},
        {"sem-quadros.wav", V::Undecodable},
        {"cortado-no-cabecalho.wav", V::Incomplete},
        {"vazio.wav", V::Undecodable},
        {"vazio.mp3", V::Undecodable},
        {"texto.wav", V::Undecodable},
        {"quebrado.wav", V::Undecodable},
        {"ausente.wav", V::Undecodable},
        {"1-hz.wav", V::BadRate},
        {"100-mhz.wav", V::BadRate},
        {"7999-hz.wav", V::BadRate},
        {"8-khz.wav", V::Playable},
        {"192-khz.wav", V::Playable},
        {"192001-hz.wav", V::BadRate},
        {"uma-amostra.wav", V::TooShort},
        {"quase-meio-segundo.wav", V::TooShort},
        {"meio-segundo.wav", V::Playable},
    };
    SndfileProbe probe;
    for (const auto& [name, verdict] : cases) {
        EXPECT_EQ(probe.examine(file(name)), verdict) << name;
        EXPECT_EQ(probe.decodable(file(name)), verdict == V::Playable) << name;
        // The cheap look at the file's start refuses only what the whole
        // decoding sets aside into "Inválidos" too: no audio, or a rate out
        // of range (judged from the header alone); or a file whose headers
        // say it is still arriving.
        if (!probe.opens(file(name))) {
            EXPECT_TRUE(verdict == V::Undecodable || verdict == V::BadRate ||
                        (verdict == V::Incomplete && probe.arriving(file(name))))
                << name;
        }
    }
    // And it refuses what is no audio at all.
    for (const char* name : {"texto.wav", "quebrado.wav", "vazio.wav", "vazio.mp3", "ausente.wav"})
        EXPECT_FALSE(probe.opens(file(name))) << name;
}

// A copy, download or recording under way is told from its headers alone:
// a RIFF file or its data chunk that states more than is there, an MPEG
// frame cut in two. A writer that did not know the length, and what is no
// WAV or MP3 at all, are not taken for one still arriving.
TEST(SndfileProbe, TellsAFileStillArrivingFromItsHeaders) {
    QTemporaryDir dir;
    const auto file = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    const auto sound = noise(44100, 3);
    writeSound(file("inteira.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, sound);
    writeSound(file("inteira.mp3"), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1, sound);
    QProcess lame;
    lame.start(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-t"),
                                        file("inteira.wav"), file("sem-etiqueta.mp3")});
    ASSERT_TRUE(lame.waitForFinished(20000) && lame.exitCode() == 0);
    const QByteArray wav = bytesOf(file("inteira.wav"));
    const QByteArray mp3 = bytesOf(file("inteira.mp3"));
    const QByteArray bare = bytesOf(file("sem-etiqueta.mp3"));
    ASSERT_TRUE(wav.startsWith("RIFF") && wav.mid(36, 4) == "data");
    const auto withLengths = [&](quint32 riff, quint32 data) {
        QByteArray b = wav;
        for (int i = 0; i < 4; ++i) {
            b[4 + i] = static_cast<char>(riff >> (8 * i));
            b[40 + i] = static_cast<char>(data >> (8 * i));
        }
        return b;
    };
    writeBytes(file("metade.wav"), wav.left(wav.size() / 2));
    writeBytes(file("quase.wav"), wav.left(wav.size() - 2));
    writeBytes(file("so-cabecalho.wav"), wav.left(44));
    writeBytes(file("meio-cabecalho.wav"), wav.left(20));
    writeBytes(file("tres-bytes.wav"), wav.left(3));
    // A recorder that streams leaves the lengths unknown until it is done.
    writeBytes(file("fluxo.wav"), withLengths(0xFFFFFFFFu, 0xFFFFFFFFu).left(wav.size() / 2));
    writeBytes(file("fluxo-zero.wav"), withLengths(0, 0).left(wav.size() / 2));
    // Only the data chunk says how long it is.
    writeBytes(file("so-dados.wav"),
               withLengths(0, static_cast<quint32>(wav.size() - 44)).left(wav.size() / 2));
    writeBytes(file("com-lista.wav"), withLengths(static_cast<quint32>(wav.size() - 8 + 12),
                                                  static_cast<quint32>(wav.size() - 44)) +
                                          QByteArray("LIST\x04\0\0\0INFO", 12));
    writeBytes(file("metade.mp3"), mp3.left(mp3.size() / 2));
    writeBytes(file("ultimo-quadro.mp3"), bare.left(bare.size() - 100));
    writeBytes(file("com-id3v1.mp3"), bare + "TAG" + QByteArray(125, ' '));
    writeBytes(file("id3-cortada.mp3"), QByteArray("ID3\x04\0\0\0\0\x10\0", 10) + "abc");
    writeBytes(file("texto.wav"), "Mensagem de espera: gravar de novo na segunda-feira.\n");
    writeBytes(file("vazio.wav"), {});

    const std::vector<std::pair<const char*, bool>> cases{
        {"inteira.wav", false},       {"inteira.mp3", false},      {"sem-etiqueta.mp3", false},
        {"metade.wav", true},         {"quase.wav", true},         {"so-cabecalho.wav", true},
        {"meio-cabecalho.wav", true}, {"tres-bytes.wav", true},    {"fluxo.wav", false},
        {"fluxo-zero.wav", false},    {"so-dados.wav", true},      {"com-lista.wav", false},
        {"metade.mp3", true},         {"ultimo-quadro.mp3", true}, {"com-id3v1.mp3", false},
        {"id3-cortada.mp3", true},    {"texto.wav", false},        {"vazio.wav", false},
        {"ausente.wav", false},
    };
    SndfileProbe probe;
    for (const auto& [name, arriving] : cases)
        EXPECT_EQ(probe.arriving(file(name)), arriving) << name;
    // Once it has stopped arriving, an MP3 whose last frame is cut plays.
    EXPECT_EQ(probe.examine(file("ultimo-quadro.mp3")), AudioProbe::Verdict::Playable);
    EXPECT_EQ(probe.examine(file("metade.wav")), AudioProbe::Verdict::Incomplete);
}

// A few kilobytes at 1 Hz would come out as gigabytes at the player's rate:
// the header is judged before anything is decoded, so neither the probe nor
// a decoder for the line needs more than a little memory to refuse it.
TEST(SndfileProbe, ALowRateFileIsRefusedFromItsHeaderInLittleMemory) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("1-hz.wav"));
    writeSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1, noise(30000));
    const auto refusedInLittleMemory = [&] {
        if (!CapAddressSpace(std::size_t{64} << 20))
            std::_Exit(2);
        if (SndfileProbe().examine(path) != AudioProbe::Verdict::BadRate)
            std::_Exit(3);
        try {
            FileDecoder decoder(path, kHoldMessageFormat.rate, 1);
            std::_Exit(4);
        } catch (const WaveError& e) {
            if (!e.text().contains(QStringLiteral("taxa de amostragem de 1 Hz")))
                std::_Exit(5);
        } catch (const std::bad_alloc&) {
            std::_Exit(6);
        }
        std::_Exit(0);
    };
    EXPECT_EXIT(refusedInLittleMemory(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quindra::decode
