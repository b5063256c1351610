#pragma once

#include <pulse/stream.h>

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/preview/TelephonePath.h"
#include "audio/pulse/PulseConnection.h"
#include "audio/pulse/PulseOperation.h"
#include "audio/pulse/PulseStream.h"
#include "core/EventLoop.h"
#include "core/LifeGuard.h"

namespace quindra::preview {

// Plays a message once as a caller would hear it, on the operator's own
// output: the sound server's default playback device, never the hold
// hardware. It has a connection and a stream of its own, so the line's
// player and its device are never touched.
//
// It lives on a thread of its own, since the telephone path decodes the
// whole file and the sound server's answers are waited for (each within a
// time limit): every call comes from that thread and every end is told on it.
class PreviewPlayer final : private pulse::PulseStream::Handler,
                            private pulse::PulseConnection::Observer {
public:
    struct Request {
        QString path;
        TelephoneOptions options;
        std::uint64_t ticket = 0;
        // Set by whoever asked, from any thread: the preparation ends early.
        std::shared_ptr<const std::atomic<bool>> cancelled;
    };
    // The preview `ticket` has ended: played to its end or stopped (error
    // empty), or it could not play, for the reason given.
    using Ended = std::function<void(std::uint64_t ticket, const QString& error)>;

    // How much sound the server is asked to keep queued.
    static constexpr int kQueuedMs = 250;

    PreviewPlayer(EventLoop& loop, Ended ended);
    ~PreviewPlayer() override;
    PreviewPlayer(const PreviewPlayer&) = delete;
    PreviewPlayer& operator=(const PreviewPlayer&) = delete;

    // Stops what plays and starts the request; its end is told once.
    void play(const Request& request);
    // Stops the preview `ticket` at once, if it still plays; told as ended.
    void stop(std::uint64_t ticket);

    // The text a preview ends with when the operator's output is the hold
    // hardware itself.
    static QString holdDeviceIsDefaultText();

private:
    // The server's name of its default playback device; throws WaveError
    // when that device is the hold hardware or there is none.
    std::string operatorOutput();
    void close();
    void end(std::uint64_t ticket, const QString& error);

    // On the sound server's thread, with its lock held.
    void streamWritable(pa_stream* s, std::size_t bytes) override;
    void streamFailed() override;
    void drained(pa_stream* s, int success);

    // On this thread.
    void serverReady() override {}
    void serverLost() override;

    EventLoop& loop_;
    Ended ended_;
    // Before the connection and the stream: their callbacks post through it
    // until they are gone.
    LifeGuard guard_{loop_};
    std::uint64_t ticket_ = 0;  // the preview that plays; 0: none
    std::vector<std::int16_t> sound_;
    std::size_t written_ = 0;  // samples of sound_ handed to the server
    std::unique_ptr<pulse::PulseConnection> connection_;
    std::unique_ptr<pulse::PulseStream> stream_;
    std::unique_ptr<pulse::PulseOperation> drain_;  // under the connection's lock
};

}  // namespace quindra::preview
