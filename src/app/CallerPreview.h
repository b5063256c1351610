#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "audio/LineStatus.h"
#include "audio/preview/PreviewPlayer.h"
#include "core/EventLoop.h"
#include "core/LifeGuard.h"
#include "core/OwnerThread.h"

namespace quindra {

// "Ouvir como no telefone" as the window runs it: one preview at a time, of
// the message on air or of a file about to be dropped, played by a player on
// a thread of its own, so the window never waits for the decoding or the
// sound server. A swap, an unplug of the hold hardware and the end of the
// program stop it. The line's engine is never asked anything.
class CallerPreview {
public:
    // Told true when a preview is asked for and false once it has ended.
    using Shown = std::function<void(bool playing)>;

    struct Ports {
        EventLoop& window;
        // The companding law and the levelling, as the settings page last set
        // them.
        std::function<preview::TelephoneOptions()> options;
        // Says why a preview could not play.
        std::function<void(const QString& text)> failed;
    };

    explicit CallerPreview(Ports ports);
    ~CallerPreview();
    CallerPreview(const CallerPreview&) = delete;
    CallerPreview& operator=(const CallerPreview&) = delete;

    // Stops the preview under way, then plays `path` once.
    void play(const QString& path, Shown shown);
    // The message on air, as the line's state last named it; nothing when
    // there is none.
    void playOnAir(Shown shown);
    void stop();
    bool playing() const { return ticket_ != 0; }

    // Every change of the line's state: a swap (its pause, or another message
    // on air) and an unplug of the hold hardware stop the preview.
    void lineChanged(const LineState& line);
    // The end of the program: the preview stops and its thread ends.
    void finish();

    // The text shown when a preview cannot play.
    static QString failureText(const QString& reason);

private:
    void ended(std::uint64_t ticket, const QString& error);

    Ports p_;
    LifeGuard guard_{p_.window};
    LineState line_;
    std::uint64_t ticket_ = 0;  // the preview under way; 0: none
    std::uint64_t lastTicket_ = 0;
    bool finished_ = false;
    Shown shown_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    // Made at the first preview; last, so it ends before what it reports to.
    std::unique_ptr<OwnerThread<preview::PreviewPlayer>> player_;
};

}  // namespace quindra
