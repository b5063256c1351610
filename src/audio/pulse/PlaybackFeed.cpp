/*
 * Feeds a PulseAudio playback stream from a ReadAhead source, applies a smoothed gain, and reports
 * passes, underruns and played samples to events_. The server's writable callbacks reach
 * streamWritable, which takes at most kChunkFrames at a time until the server's room is used or
 * the source runs short. A short source while playing arms a 10 ms timer that calls fill again.
 * gain_ is the target gain and applied_ the gain reached so far, eased frame by frame. write
 * counts frames in framesPlayed_ and, when tap_ is set, sends a mono mix to events_.
 */
#include "audio/pulse/PlaybackFeed.h"

#include <pulse/context.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <cmath>

#include "audio/pulse/MemberCallback.h"

namespace quindra::pulse {

namespace {

// The most frames taken from the source per pass, which also bounds samples_.
constexpr std::size_t kChunkFrames = 4096;
// How soon a hungry stream looks at the buffer again.
constexpr pa_usec_t kLookAgainUsec = 10'000;
// A gain change is eased in with this time constant: short enough to be
// heard as at once, long enough not to click.
constexpr double kEaseSeconds = 0.02;

}  // namespace

PlaybackFeed::~PlaybackFeed() {
    // A pending timer holds this feed as its user data, so it is freed along with the feed.
    if (retry_)
        api_->time_free(retry_);
}

void PlaybackFeed::setPlaying(bool on) {
    playing_ = on;
    // The next underflow before this message's first sample is not reported.
    sounded_ = false;
}

void PlaybackFeed::setGain(double gain, bool atOnce) {
    gain_ = gain;
    // Without atOnce, applyGain eases toward the new gain.
    if (atOnce)
        applied_ = gain;
}

void PlaybackFeed::applyGain(std::size_t frames) {
    // At unity on both sides the samples are left untouched.
    if (applied_ == 1.0 && gain_ == 1.0)
        return;
    const auto channels = static_cast<std::size_t>(format_.channels);
    // One-pole step per frame, reaching about 63% of a change in kEaseSeconds. Example: at 48000
    // Hz, ease = 1 - exp(-1/960) ≈ 0.00104.
    const double ease = 1.0 - std::exp(-1.0 / (kEaseSeconds * format_.rate));
    for (std::size_t f = 0; f < frames; ++f) {
        if (applied_ != gain_) {
            applied_ += (gain_ - applied_) * ease;
            // Snaps to the target once within a millionth of it, so later frames skip the easing.
            if (std::abs(gain_ - applied_) <= 1e-6 * gain_)
                applied_ = gain_;
        }
        for (std::size_t c = 0; c < channels; ++c) {
            std::int16_t& v = samples_[f * channels + c];
            const long scaled = std::lround(v * applied_);
            v = static_cast<std::int16_t>(std::clamp(scaled, -32768L, 32767L));
        }
    }
}

void PlaybackFeed::fill(pa_stream* s) {
    const std::size_t bytes = pa_stream_writable_size(s);
    // A stream whose server has just gone away takes nothing.
    if (bytes != static_cast<std::size_t>(-1))
        streamWritable(s, bytes);
}

void PlaybackFeed::streamWritable(pa_stream* s, std::size_t bytes) {
    // Kept so that the timer can refill the same stream.
    stream_ = s;
    const auto frameBytes = static_cast<std::size_t>(format_.frameBytes());
    while (bytes >= frameBytes) {
        const std::size_t want = std::min(bytes / frameBytes, kChunkFrames);
        samples_.resize(want * static_cast<std::size_t>(format_.channels));
        const decode::ReadAhead::Taken got = source_.take(samples_.data(), want);
        if (got.frames > 0) {
            applyGain(got.frames);
            write(s, got.frames);
            sounded_ = true;
        }
        // Tells how many passes ended within this take, and in which session.
        if (got.passEnds > 0)
            events_.passesQueued(got.session, got.passEnds);
        bytes -= got.frames * frameBytes;
        // A short take means the source is dry for now. While a session other than 0 plays, look
        // again in kLookAgainUsec rather than wait for the server's next request.
        if (got.frames < want) {
            if (playing_ && got.session != 0)
                lookAgainSoon(s);
            return;
        }
    }
}

void PlaybackFeed::streamUnderflow() {
    // Before this message's first sample the stream is empty on purpose:
    // it was just started, or cut for another file.
    if (playing_ && sounded_)
        events_.underrun();
}

void PlaybackFeed::lookAgainSoon(pa_stream* s) {
    pa_context* c = pa_stream_get_context(s);
    const pa_usec_t at = pa_rtclock_now() + kLookAgainUsec;
    if (retry_) {
        // A pending timer is moved instead of a second one being made.
        pa_context_rttime_restart(c, retry_, at);
        return;
    }
    retry_ = pa_context_rttime_new(c, at, memberCallback<&PlaybackFeed::lookAgain>, this);
}

void PlaybackFeed::lookAgain(pa_mainloop_api* api, pa_time_event* e, const struct timeval*) {
    // The timer fires once: it is freed and cleared, so the next lookAgainSoon creates a fresh
    // one.
    api->time_free(e);
    retry_ = nullptr;
    // The stream may have failed or closed since the timer was set.
    if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY)
        fill(stream_);
}

void PlaybackFeed::write(pa_stream* s, std::size_t frames) {
    const auto channels = static_cast<std::size_t>(format_.channels);
    const std::size_t count = frames * channels;
    // Counted when handed to the server, not when heard.
    framesPlayed_.fetch_add(frames, std::memory_order_relaxed);
    if (format_.bits == 8) {
        bytes_.resize(count);
        std::transform(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(count),
                       bytes_.begin(),
                       [](std::int16_t v) { return static_cast<std::uint8_t>((v >> 8) + 128); });
        pa_stream_write(s, bytes_.data(), count, nullptr, 0, PA_SEEK_RELATIVE);
    } else {
        pa_stream_write(s, samples_.data(), count * sizeof(std::int16_t), nullptr, 0,
                        PA_SEEK_RELATIVE);
    }
    if (!tap_)
        return;
    std::vector<std::int16_t> mono(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        int sum = 0;
        for (std::size_t c = 0; c < channels; ++c)
            sum += samples_[f * channels + c];
        // The channels are averaged, truncating toward zero. Example: 1000 and -3000 give -1000.
        mono[f] = static_cast<std::int16_t>(sum / static_cast<int>(channels));
    }
    events_.played(std::move(mono));
}

}  // namespace quindra::pulse
