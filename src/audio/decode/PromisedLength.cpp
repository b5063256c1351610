#include "audio/decode/PromisedLength.h"

#include <QFile>
#include <algorithm>
#include <cstdint>
#include <optional>

namespace quindra::decode {

namespace {

// Reads small pieces of a file at any place, through a window of its bytes,
// so that walking thousands of frame headers costs a few reads.
class FileWindow {
public:
    explicit FileWindow(QFile& file) : file_(file), size_(file.size()) {}

    qint64 size() const { return size_; }
    // `count` bytes at `at`, or fewer at the end of the file.
    QByteArray at(qint64 at, int count) {
        if (at < start_ || at + count > start_ + bytes_.size()) {
            if (!file_.seek(at))
                return {};
            bytes_ = file_.read(std::max<qint64>(kWindow, count));
            start_ = at;
        }
        return bytes_.mid(at - start_, count);
    }

private:
    static constexpr qint64 kWindow = 256 * 1024;
    QFile& file_;
    qint64 size_;
    QByteArray bytes_;
    qint64 start_ = 0;
};

std::uint32_t little32(const QByteArray& b, int at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}

std::uint32_t big32(const QByteArray& b, int at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
    return (std::uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

std::uint64_t little64(const QByteArray& b, int at) {
    return little32(b, at) | (std::uint64_t{little32(b, at + 4)} << 32);
}

// A stated length that means "not known": the writer streams.
bool unknown(std::uint64_t length) {
    return length == 0 || length == 0xFFFFFFFFu;
}

bool riffShort(FileWindow& f) {
    const QByteArray head = f.at(0, 12);
    if (head.size() < 12)
        return true;  // not even its own header yet
    const bool bigEndian = head.startsWith("RIFX");
    const auto length = [&](const QByteArray& b, int at) {
        return bigEndian ? big32(b, at) : little32(b, at);
    };
    std::uint64_t riffLength = length(head, 4);
    const bool rf64 = head.startsWith("RF64");
    std::optional<std::uint64_t> dataLength;
    // Walks the chunks up to the data; a few dozen at most come before it.
    qint64 at = 12;
    for (int chunks = 0; chunks < 64 && at < f.size(); ++chunks) {
        const QByteArray chunk = f.at(at, 8);
        if (chunk.size() < 8)
            return true;  // a chunk header cut in two
        const std::uint64_t chunkLength = length(chunk, 4);
        if (rf64 && chunk.startsWith("ds64")) {
            const QByteArray ds64 = f.at(at + 8, 16);
            if (ds64.size() < 16)
                return true;
            riffLength = little64(ds64, 0);
            dataLength = little64(ds64, 8);
        }
        if (chunk.startsWith("data")) {
            if (!dataLength || !unknown(chunkLength))
                dataLength = chunkLength;
            return !unknown(*dataLength) && at + 8 + static_cast<qint64>(*dataLength) > f.size();
        }
        // A chunk before the data that is not all there yet.
        if (at + 8 + static_cast<qint64>(chunkLength) > f.size())
            return !unknown(chunkLength);
        at += 8 + static_cast<qint64>(chunkLength + (chunkLength & 1));
    }
    return !unknown(riffLength) && static_cast<qint64>(riffLength) + 8 > f.size();
}

// The length in bytes of the MPEG audio frame whose header is `h`, or 0
// when `h` is no frame header or its length cannot be known (a free
// bitrate).
int frameLength(const QByteArray& h) {
    if (h.size() < 4)
        return 0;
    const auto b = [&](int i) { return static_cast<unsigned char>(h.at(i)); };
    if (b(0) != 0xFF || (b(1) & 0xE0) != 0xE0)
        return 0;
    const int version = (b(1) >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
    const int layer = (b(1) >> 1) & 3;    // 1: III, 2: II, 3: I
    const int bitrateIndex = b(2) >> 4;
    const int rateIndex = (b(2) >> 2) & 3;
    const int padding = (b(2) >> 1) & 1;
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;
    static constexpr int kBitrates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // 1, I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // 1, II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // 1, III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // 2, I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // 2, II & III
    };
    static constexpr int kRates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int row = mpeg1 ? 3 - layer : (layer == 3 ? 3 : 4);
    const int bitrate = kBitrates[row][bitrateIndex] * 1000;
    const int rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    if (layer == 3)
        return (12 * bitrate / rate + padding) * 4;
    if (layer == 1 && !mpeg1)
        return 72 * bitrate / rate + padding;
    return 144 * bitrate / rate + padding;
}

bool mpegShort(FileWindow& f) {
    qint64 at = 0;
    const QByteArray id3 = f.at(0, 10);
    if (id3.startsWith("ID3")) {
        if (id3.size() < 10)
            return true;
        const auto b = [&](int i) { return static_cast<std::uint32_t>(id3.at(i)) & 0x7F; };
        at = 10 + static_cast<qint64>((b(6) << 21) | (b(7) << 14) | (b(8) << 7) | b(9)) +
             ((id3.at(5) & 0x10) ? 10 : 0);
        if (at > f.size())
            return true;  // the tag ahead of the sound is not all there
    }
    // The first frame: a header whose frame is followed by another, so that
    // a stray sync pattern in a tag's padding is not taken for one.
    int length = 0;
    for (const qint64 end = std::min(f.size(), at + 64 * 1024); at < end; ++at) {
        length = frameLength(f.at(at, 4));
        if (length > 0 && (at + length >= f.size() || frameLength(f.at(at + length, 4)) > 0))
            break;
        length = 0;
    }
    if (length == 0)
        return false;
    while (length > 0) {
        if (at + length > f.size())
            return true;
        at += length;
        length = frameLength(f.at(at, 4));
    }
    // Past the last whole frame: a tag, nothing, or a frame header cut in two.
    const qint64 left = f.size() - at;
    return left > 0 && left < 4 && static_cast<unsigned char>(f.at(at, 1).at(0)) == 0xFF;
}

}  // namespace

Shortfall ShortfallOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return Shortfall::None;
    FileWindow f(file);
    const QByteArray head = f.at(0, 4);
    if (QByteArrayLiteral("RIFF").startsWith(head) || QByteArrayLiteral("RIFX").startsWith(head) ||
        QByteArrayLiteral("RF64").startsWith(head)) {
        return riffShort(f) ? Shortfall::StatedLength : Shortfall::None;
    }
    const auto b = [&](int i) { return static_cast<unsigned char>(head.at(i)); };
    if (head.startsWith("ID3") || (head.size() >= 2 && b(0) == 0xFF && (b(1) & 0xE0) == 0xE0))
        return mpegShort(f) ? Shortfall::LastFrame : Shortfall::None;
    return Shortfall::None;
}

bool ShorterThanPromised(const QString& path) {
    return ShortfallOf(path) != Shortfall::None;
}

}  // namespace quindra::decode
