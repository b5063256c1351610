/*
 * Converts 16-bit samples to G.711 codes and back by running libsndfile on a headerless 8 kHz mono
 * file held in a byte vector. MemoryFile supplies the virtual I/O callbacks over that vector and a
 * read/write position. open describes the raw format for the chosen law and throws WaveError when
 * libsndfile refuses it. Encoding writes every sample and closes the handle before the bytes are
 * moved out. Decoding reads at most one sample per code byte.
 */
#include "audio/preview/G711Codec.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "ports/Wave.h"

namespace quindra::preview {

namespace {

// A headerless file of G.711 codes in memory, for libsndfile's virtual I/O.
struct MemoryFile {
    // The file's contents: write grows them, and read never does.
    std::vector<std::uint8_t> bytes;
    sf_count_t at = 0;

    static MemoryFile& of(void* self) { return *static_cast<MemoryFile*>(self); }
    static sf_count_t length(void* self) { return static_cast<sf_count_t>(of(self).bytes.size()); }
    static sf_count_t seek(sf_count_t offset, int whence, void* self) {
        MemoryFile& f = of(self);
        const sf_count_t base = whence == SEEK_SET   ? 0
                                : whence == SEEK_CUR ? f.at
                                                     : static_cast<sf_count_t>(f.bytes.size());
        // A seek before the start lands at 0. A seek past the end is kept, and read then yields
        // nothing.
        f.at = std::max<sf_count_t>(0, base + offset);
        return f.at;
    }
    static sf_count_t read(void* to, sf_count_t count, void* self) {
        MemoryFile& f = of(self);
        const auto size = static_cast<sf_count_t>(f.bytes.size());
        // Limited to what lies between the position and the end, so a read at or past the end
        // returns 0. Example: size 4, position 10 gives clamp(-6, 0, count) = 0.
        const sf_count_t n = std::clamp<sf_count_t>(size - f.at, 0, count);
        std::memcpy(to, f.bytes.data() + f.at, static_cast<std::size_t>(n));
        f.at += n;
        return n;
    }
    static sf_count_t write(const void* from, sf_count_t count, void* self) {
        MemoryFile& f = of(self);
        const auto end = static_cast<std::size_t>(f.at + count);
        // Writing past the end grows the vector first, zero-filling any gap left by an earlier
        // seek.
        if (f.bytes.size() < end)
            f.bytes.resize(end);
        std::memcpy(f.bytes.data() + f.at, from, static_cast<std::size_t>(count));
        f.at += count;
        return count;
    }
    static sf_count_t tell(void* self) { return of(self).at; }
};

SF_VIRTUAL_IO memoryIo() {
    return {&MemoryFile::length, &MemoryFile::seek, &MemoryFile::read, &MemoryFile::write,
            &MemoryFile::tell};
}

struct SndfileClose {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using Sndfile = std::unique_ptr<SNDFILE, SndfileClose>;

// A raw file has no header, so rate, channels and coding must be given both to write it and to
// read it back.
SF_INFO rawInfo(Companding law) {
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_RAW | (law == Companding::MuLaw ? SF_FORMAT_ULAW : SF_FORMAT_ALAW);
    return info;
}

Sndfile open(MemoryFile& file, int mode, Companding law) {
    SF_VIRTUAL_IO io = memoryIo();
    SF_INFO info = rawInfo(law);
    // &file is the user data each callback receives as self, so file must outlive the handle.
    Sndfile f(sf_open_virtual(&io, mode, &info, &file));
    if (!f) {
        throw WaveError(QStringLiteral("Codificação G.711 indisponível: %1")
                            .arg(QString::fromUtf8(sf_strerror(nullptr))));
    }
    return f;
}

}  // namespace

std::vector<std::uint8_t> EncodeG711(const std::vector<std::int16_t>& samples, Companding law) {
    MemoryFile file;
    // One code byte per sample, so the vector never regrows while encoding.
    file.bytes.reserve(samples.size());
    {
        // Scoped so the handle is closed, flushing what libsndfile still buffers, before
        // file.bytes is moved out.
        Sndfile f = open(file, SFM_WRITE, law);
        const auto n = static_cast<sf_count_t>(samples.size());
        if (sf_write_short(f.get(), samples.data(), n) != n) {
            throw WaveError(QStringLiteral("Codificação G.711 falhou: %1")
                                .arg(QString::fromUtf8(sf_strerror(f.get()))));
        }
    }
    return std::move(file.bytes);
}

std::vector<std::int16_t> DecodeG711(const std::vector<std::uint8_t>& codes, Companding law) {
    // The codes are copied into the memory file, and reading starts at position 0.
    MemoryFile file{codes, 0};
    Sndfile f = open(file, SFM_READ, law);
    std::vector<std::int16_t> samples(codes.size());
    const sf_count_t n =
        sf_read_short(f.get(), samples.data(), static_cast<sf_count_t>(codes.size()));
    // Trims to what was actually read. A negative count is taken as none.
    samples.resize(static_cast<std::size_t>(std::max<sf_count_t>(n, 0)));
    return samples;
}

}  // namespace quindra::preview
