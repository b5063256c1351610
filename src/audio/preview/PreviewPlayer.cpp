/*
 * Plays one rendered preview at a time on the sound server's default output, over a PulseAudio
 * connection and stream of its own. play renders the whole message at the telephone rate, finds
 * the default sink by name and opens a playback stream on it. streamWritable then copies sound_
 * into the stream as the server asks, and once everything is queued it triggers and drains the
 * stream. Every way a preview finishes goes through end: drained, stopped, replaced, stream
 * failure, server loss, or an error while starting. end drops any ticket that is not the current
 * one, so Ended is told once for each nonzero ticket.
 */
#include "audio/preview/PreviewPlayer.h"

#include <pulse/introspect.h>

#include <algorithm>

#include "audio/pulse/DeviceDirectory.h"
#include "audio/pulse/MemberCallback.h"
#include "hardware/DeviceName.h"
#include "ports/Wave.h"

namespace quindra::preview {

namespace {

// Collects the server's default playback device.
struct DefaultSink {
    std::string name;
    bool done = false;
    pulse::PulseConnection* connection = nullptr;

    // A null answer still marks the query done so the wait ends. The empty name then matches no
    // device.
    void onInfo(pa_context*, const pa_server_info* info) {
        if (info && info->default_sink_name)
            name = info->default_sink_name;
        done = true;
        connection->signal();
    }
};

}  // namespace

PreviewPlayer::PreviewPlayer(EventLoop& loop, Ended ended)
    : loop_(loop), ended_(std::move(ended)) {}

PreviewPlayer::~PreviewPlayer() {
    close();
}

QString PreviewPlayer::holdDeviceIsDefaultText() {
    return QStringLiteral(
        "a saída de som padrão do computador é o hardware da espera; escolha outra saída "
        "padrão para ouvir sem tocar na linha");
}

void PreviewPlayer::play(const Request& request) {
    // A preview still playing is told as stopped before the new ticket replaces it.
    if (ticket_ != 0)
        end(ticket_, QString());
    // Set before rendering, so that a failure below reaches end with a matching ticket and is
    // told.
    ticket_ = request.ticket;
    try {
        sound_ = RenderTelephonePath(request.path, request.options, request.cancelled.get());
        // A cancel seen after rendering ends the preview as stopped, before any connection is
        // opened.
        if (request.cancelled && request.cancelled->load())
            return end(request.ticket, QString());
        written_ = 0;
        connection_ = std::make_unique<pulse::PulseConnection>(loop_);
        // Observed from the start, so a server lost while the stream is being set up is still
        // reported.
        connection_->addObserver(this);
        // Throws into the catch below when there is no default output or it is the hold hardware.
        const std::string output = operatorOutput();
        const pa_sample_spec format{PA_SAMPLE_S16NE, kTelephoneRate, 1};
        pa_buffer_attr buffer;
        // (uint32_t)-1 leaves each of these fields to the server; only tlength is chosen.
        buffer.maxlength = buffer.prebuf = buffer.minreq = buffer.fragsize =
            static_cast<std::uint32_t>(-1);
        // 250 ms at 8000 Hz, 16-bit mono, is 2000 samples or 4000 bytes.
        buffer.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kQueuedMs * 1000, &format));
        pulse::PulseStream::Handler& handler = *this;
        stream_ = std::make_unique<pulse::PulseStream>(
            *connection_,
            pulse::PulseStream::Params{.direction = pulse::PulseStream::Direction::Playback,
                                       .name = "Ouvir como no telefone",
                                       .sampleSpec = format,
                                       .buffer = buffer,
                                       .device = output},
            handler);
    } catch (const std::exception& e) {
        // Nothing of a failed preview reaches the thread's loop: it ends
        // here, told like any other end.
        const bool cancelled = request.cancelled && request.cancelled->load();
        // A cancelled request ends with no error, so the one who cancelled sees a plain stop.
        // Otherwise ErrorText's text of the exception is the reason.
        end(request.ticket, cancelled ? QString() : ErrorText(e));
    }
}

// The default device by its server name, checked by the name the operator
// knows it by: a stream bound to it by name never moves to another device.
std::string PreviewPlayer::operatorOutput() {
    // Filled on the server's thread with the lock held, and read here only after the wait.
    DefaultSink query;
    query.connection = connection_.get();
    {
        pulse::PulseConnection::Lock lock(*connection_);
        pa_context* context = connection_->context(lock);
        pulse::PulseOperation op(pa_context_get_server_info(
            context, pulse::memberCallback<&DefaultSink::onInfo>, &query));
        // Without a valid operation no answer will come, so nothing is waited for and the name
        // stays empty.
        if (op.valid())
            connection_->wait(
                lock, [&] { return query.done; }, QStringLiteral("saída padrão"));
    }
    pulse::DeviceDirectory devices(*connection_);
    const auto outputs = devices.list(pulse::DeviceKind::Playback);
    const auto found = std::find_if(outputs.begin(), outputs.end(), [&](const auto& d) {
        // An empty name matches nothing, which leads to the throw for a computer with no default
        // output.
        return !query.name.empty() && d.pulseName == query.name;
    });
    if (found == outputs.end())
        throw WaveError(QStringLiteral("o computador não tem saída de som padrão"));
    if (IsHoldDeviceName(found->name))
        throw WaveError(holdDeviceIsDefaultText());
    return found->pulseName;
}

void PreviewPlayer::stop(std::uint64_t ticket) {
    // A zero ticket, or one already ended or replaced, is ignored.
    if (ticket != 0 && ticket == ticket_)
        end(ticket, QString());
}

void PreviewPlayer::close() {
    if (connection_) {
        connection_->removeObserver(this);
        pulse::PulseConnection::Lock lock(*connection_);
        // drain_ is only touched under the connection's lock, so it is freed under it too.
        drain_.reset();
    }
    // The stream goes before the connection it was opened on.
    stream_.reset();
    connection_.reset();
}

void PreviewPlayer::end(std::uint64_t ticket, const QString& error) {
    // Stale ends are dropped here, such as a failure posted before a stop or a replacement.
    if (ticket == 0 || ticket != ticket_)
        return;
    // Closed before the callback, so no stream of this preview remains if the owner calls play
    // again.
    close();
    ticket_ = 0;
    sound_ = {};
    ended_(ticket, error);
}

void PreviewPlayer::streamWritable(pa_stream* s, std::size_t bytes) {
    // Once draining has begun, no more is written.
    if (drain_)
        return;
    // bytes counts bytes, so it is halved to samples and limited to what is left. Example: 4000
    // writable bytes with 1500 samples left gives 1500.
    const std::size_t count = std::min(bytes / sizeof(std::int16_t), sound_.size() - written_);
    if (count > 0 && pa_stream_write(s, sound_.data() + written_, count * sizeof(std::int16_t),
                                     nullptr, 0, PA_SEEK_RELATIVE) == 0) {
        written_ += count;
    }
    if (written_ < sound_.size())
        return;
    // All of it is queued: a short message must play although the queue
    // never filled, and the end is told once the server has played it.
    if (pa_operation* op = pa_stream_trigger(s, nullptr, nullptr))
        pa_operation_unref(op);
    // Set under the server's lock. drained runs once the server has played everything queued.
    drain_ = std::make_unique<pulse::PulseOperation>(
        pa_stream_drain(s, pulse::memberCallback<&PreviewPlayer::drained>, this));
}

void PreviewPlayer::drained(pa_stream*, int) {
    // The ticket is captured now, and end runs later on this thread, where it is ignored if the
    // preview was stopped or replaced in the meantime.
    guard_.post([this, ticket = ticket_] { end(ticket, QString()); });
}

void PreviewPlayer::streamFailed() {
    // Same capture as drained: a failure that arrives after a stop is dropped by end.
    guard_.post([this, ticket = ticket_] {
        end(ticket, QStringLiteral("a saída de som padrão deixou o servidor de som"));
    });
}

// Told by the connection in the middle of its own work: the end waits for
// it to be done.
void PreviewPlayer::serverLost() {
    guard_.post([this, ticket = ticket_] {
        end(ticket, QStringLiteral("o servidor de som deixou de responder"));
    });
}

}  // namespace quindra::preview
