/*
 * A background thread decodes one file at a time through FileDecoder into a ring of interleaved
 * 16-bit frames, looping it by rewinding at each end. start() and stop() only set the wanted
 * session under the mutex and wake the thread, which opens, replaces or drops its decoder itself.
 * take() drains the ring for the player and reports which session the frames belong to and how
 * many loop ends they crossed. A file that fails to open, read again or give any frame is reported
 * once through the failed callback with its session.
 */
#include "audio/decode/ReadAhead.h"

#include <algorithm>
#include <memory>

#include "audio/decode/FileDecoder.h"
#include "ports/Wave.h"

namespace quindra::decode {

namespace {

constexpr std::size_t kBlockFrames = 4096;

}  // namespace

// The thread decodes only when a whole 4096-frame block fits, so a smaller depth is raised to two
// blocks, 8192 frames.
ReadAhead::ReadAhead(std::size_t aheadFrames, Failed failed)
    : aheadFrames_(std::max(aheadFrames, 2 * kBlockFrames)),
      failed_(std::move(failed)),
      thread_([this] { run(); }) {}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, which the thread holds whenever it tests quit_, so the wake-up
        // cannot be missed.
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ReadAhead::start(const QString& path, int rate, int channels, std::uint64_t session) {
    {
        std::lock_guard lock(mutex_);
        // Session 0 means nothing wanted. The ring is emptied and resized here, so take() never
        // hands out the old file's frames once this returns.
        wanted_ = session;
        path_ = path;
        rate_ = rate;
        channels_ = channels;
        ring_.assign(aheadFrames_ * static_cast<std::size_t>(channels), 0);
        head_ = size_ = 0;
        // Both count frames since this start and are compared with the positions in passEnds_.
        written_ = read_ = 0;
        passEnds_.clear();
    }
    wake_.notify_all();
}

void ReadAhead::stop() {
    {
        std::lock_guard lock(mutex_);
        // The thread drops its decoder on its next turn; the ring keeps its size.
        wanted_ = 0;
        head_ = size_ = 0;
        passEnds_.clear();
    }
    wake_.notify_all();
}

ReadAhead::Taken ReadAhead::take(std::int16_t* out, std::size_t frames) {
    Taken taken;
    {
        std::lock_guard lock(mutex_);
        taken.session = wanted_;
        const auto ch = static_cast<std::size_t>(channels_);
        // Whole frames only: 1000 frames asked in stereo with 1200 samples buffered give 1200
        // samples, 600 frames.
        const std::size_t n = std::min(frames * ch, size_);
        const std::size_t first = std::min(n, ring_.size() - head_);
        std::copy_n(ring_.begin() + static_cast<std::ptrdiff_t>(head_), first, out);
        std::copy_n(ring_.begin(), n - first, out + first);
        // The max keeps the modulo defined while the ring is still empty before any start().
        head_ = (head_ + n) % std::max<std::size_t>(ring_.size(), 1);
        size_ -= n;
        taken.frames = n / ch;
        read_ += taken.frames;
        // Each entry is the written_ count at a pass's last frame; once read_ reaches it, that
        // pass has been fully taken.
        while (!passEnds_.empty() && passEnds_.front() <= read_) {
            passEnds_.pop_front();
            ++taken.passEnds;
        }
    }
    if (taken.frames > 0)
        wake_.notify_all();
    return taken;
}

// Called with mutex_ held.
std::size_t ReadAhead::freeFrames() const {
    return (ring_.size() - size_) / static_cast<std::size_t>(channels_);
}

// Called with mutex_ held, after run() checked that a whole block fits.
void ReadAhead::append(const std::int16_t* in, std::size_t frames) {
    const std::size_t n = frames * static_cast<std::size_t>(channels_);
    const std::size_t tail = (head_ + size_) % ring_.size();
    const std::size_t first = std::min(n, ring_.size() - tail);
    std::copy_n(in, first, ring_.begin() + static_cast<std::ptrdiff_t>(tail));
    std::copy_n(in + first, n - first, ring_.begin());
    size_ += n;
    written_ += frames;
}

// The decoder belongs to this thread alone: start() and stop() only say what
// is wanted, so nothing is ever freed under the decoder's feet.
void ReadAhead::run() {
    std::unique_ptr<FileDecoder> decoder;
    std::uint64_t current = 0;  // the session the decoder serves
    std::vector<std::int16_t> block;
    std::uint64_t passFrames = 0;
    std::unique_lock lock(mutex_);
    while (!quit_) {
        // The new file is opened with the lock released, so start(), stop() and take() are not
        // held up by decoding its first block.
        if (wanted_ != current) {
            current = wanted_;
            const QString path = path_;
            const int rate = rate_;
            const int channels = channels_;
            lock.unlock();
            decoder.reset();
            QString error;
            std::unique_ptr<FileDecoder> opened;
            if (current != 0) {
                try {
                    opened = std::make_unique<FileDecoder>(path, rate, channels);
                } catch (const WaveError& e) {
                    error = e.text();
                }
            }
            block.resize(kBlockFrames * static_cast<std::size_t>(channels));
            lock.lock();
            // The decoder just opened is discarded here; the next turn opens the newer request.
            if (wanted_ != current)
                continue;  // asked for something else meanwhile
            decoder = std::move(opened);
            passFrames = 0;
            if (current != 0 && !decoder) {
                lock.unlock();
                failed_(current, error);
                lock.lock();
            }
            continue;
        }
        // Sleeps until a decoder exists and a whole block fits.
        if (!decoder || freeFrames() < kBlockFrames) {
            wake_.wait(lock);
            continue;
        }
        lock.unlock();
        const std::size_t n = decoder->read(block.data(), kBlockFrames);
        const bool passEnd = decoder->ended();
        QString error;
        if (passEnd) {
            // A whole pass of zero frames is reported rather than rewound, which would loop
            // forever without output.
            if (passFrames + n == 0) {
                error = QStringLiteral("O arquivo de áudio não contém som: ") + decoder->path();
            } else {
                try {
                    decoder->rewind();
                } catch (const WaveError& e) {
                    error = e.text();
                }
            }
        }
        lock.lock();
        if (wanted_ != current)
            continue;
        append(block.data(), n);
        passFrames += n;
        if (passEnd) {
            // take() counts this pass as done once every frame up to here has gone out.
            passEnds_.push_back(written_);
            passFrames = 0;
        }
        if (!error.isEmpty()) {
            // wanted_ still equals current, so the thread waits for a new start() instead of
            // reopening, while the frames already in the ring can still be taken.
            decoder.reset();
            lock.unlock();
            failed_(current, error);
            lock.lock();
        }
    }
}

}  // namespace quindra::decode
