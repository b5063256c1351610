// Compares what a test recorded of the sound server's devices with what they
// should have played, for caller_preview_test.sh:
//
//   preview_check hold MESSAGE RECORDED MIN_PASSES
//     RECORDED (s16 mono 44100 Hz, as the hold device played it) is the
//     message looping from its first pass, sample for sample, at least
//     MIN_PASSES whole passes, and what follows the last one is the start of
//     another.
//   preview_check caller MESSAGE RECORDED [alaw] [levelled]
//     RECORDED (s16 mono 8000 Hz, as the operator's output played it) holds
//     the message's telephone path, sample for sample.
//
// Prints what it found; exits 0 when it matches.
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "TestAudio.h"
#include "audio/preview/TelephonePath.h"

using namespace quindra;
using namespace quindra::testing;

namespace {

std::vector<std::int16_t> readRaw(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    std::vector<std::int16_t> s(static_cast<std::size_t>(bytes.size()) / 2);
    std::memcpy(s.data(), bytes.constData(), s.size() * 2);
    return s;
}

int hold(const QString& message, const QString& recorded, int minPasses) {
    const auto pattern = decodeSound(message);
    const auto played = readRaw(recorded);
    const auto start = findStart(played, pattern);
    if (pattern.empty() || !start) {
        std::printf("the hold device played no message (%zu samples)\n", played.size());
        return 1;
    }
    const int passes = exactRepeats(played, *start, pattern);
    const std::size_t tail = *start + static_cast<std::size_t>(passes) * pattern.size();
    const std::size_t rest = played.size() - tail;
    const bool tailIsStart =
        rest < pattern.size() && std::equal(played.begin() + static_cast<std::ptrdiff_t>(tail),
                                            played.end(), pattern.begin());
    std::printf("the hold device played %d whole passes, sample for sample, then %s\n", passes,
                tailIsStart ? "the start of the next" : "something else");
    return passes >= minPasses && tailIsStart ? 0 : 1;
}

int caller(const QString& message, const QString& recorded, bool aLaw, bool levelled) {
    const auto pattern = preview::RenderTelephonePath(
        message, {.law = aLaw ? preview::Companding::ALaw : preview::Companding::MuLaw,
                  .levelled = levelled});
    const auto played = readRaw(recorded);
    const auto start = findStart(played, pattern);
    if (pattern.empty() || !start) {
        std::printf("the operator's output played nothing (%zu samples)\n", played.size());
        return 1;
    }
    std::size_t differ = 0;
    const std::size_t have = std::min(pattern.size(), played.size() - *start);
    for (std::size_t i = 0; i < have; ++i)
        differ += played[*start + i] != pattern[i];
    // Nothing of the message follows it: it played once.
    const std::size_t after = *start + pattern.size();
    const bool once =
        after >= played.size() ||
        !findStart(std::vector<std::int16_t>(played.begin() + static_cast<std::ptrdiff_t>(after),
                                             played.end()),
                   pattern);
    std::printf(
        "the operator's output played %zu of the %zu samples of the telephone path, %zu "
        "of them different; %s\n",
        have, pattern.size(), differ, once ? "once" : "and sound after it");
    return have == pattern.size() && differ == 0 && once ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 5 && std::strcmp(argv[1], "hold") == 0)
            return hold(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                        std::atoi(argv[4]));
        if (argc >= 4 && std::strcmp(argv[1], "caller") == 0) {
            bool aLaw = false, levelled = false;
            for (int i = 4; i < argc; ++i) {
                aLaw = aLaw || std::strcmp(argv[i], "alaw") == 0;
                levelled = levelled || std::strcmp(argv[i], "levelled") == 0;
            }
            return caller(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), aLaw,
                          levelled);
        }
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: preview_check hold|caller MESSAGE RECORDED ...\n");
    return 2;
}
