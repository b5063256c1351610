/*
 * Runs one telephone-style preview at a time on a player thread that is made at the first play,
 * and hands the player's end report back through guard_ to the window's loop. Each play takes a
 * new ticket. Both stop and that end report go through ended, which acts only on the current
 * ticket, so a late report about a replaced preview is dropped. Once finish has run, play does
 * nothing.
 */
#include "app/CallerPreview.h"

namespace quindra {

CallerPreview::CallerPreview(Ports ports) : p_(std::move(ports)) {}

CallerPreview::~CallerPreview() {
    finish();
}

QString CallerPreview::failureText(const QString& reason) {
    QString why = reason;
    // Trailing periods are cut so the template's own final period is not doubled: "Arquivo
    // ausente.." becomes "...: Arquivo ausente.".
    while (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    return QStringLiteral("Não foi possível ouvir a mensagem como no telefone: %1.").arg(why);
}

void CallerPreview::play(const QString& path, Shown shown) {
    stop();
    // finish has set finished_, so no player thread is created after the end.
    if (finished_)
        return;
    if (!player_) {
        player_ = std::make_unique<OwnerThread<preview::PreviewPlayer>>(
            QStringLiteral("previa"), [this](QtEventLoop& loop) {
                return std::make_unique<preview::PreviewPlayer>(
                    loop, [this](std::uint64_t ticket, const QString& error) {
                        guard_.post([this, ticket, error] { ended(ticket, error); });
                    });
            });
    }
    // Tickets start at 1, which leaves 0 free to mean that no preview is under way.
    ticket_ = ++lastTicket_;
    shown_ = std::move(shown);
    // Each preview gets its own flag, so cancelling one never marks the next as cancelled.
    cancelled_ = std::make_shared<std::atomic<bool>>(false);
    preview::PreviewPlayer::Request request{
        .path = path, .options = p_.options(), .ticket = ticket_, .cancelled = cancelled_};
    player_->post([request](preview::PreviewPlayer& player) { player.play(request); });
    if (shown_)
        shown_(true);
}

void CallerPreview::playOnAir(Shown shown) {
    if (!line_.file.isEmpty())
        play(line_.file, std::move(shown));
}

void CallerPreview::stop() {
    if (ticket_ == 0)
        return;
    // The shared flag is set at once from this thread, ahead of the posted stop.
    cancelled_->store(true);
    player_->post([ticket = ticket_](preview::PreviewPlayer& player) { player.stop(ticket); });
    // Shown as stopped at once: whatever the player still tells of this
    // preview is about one that is over.
    ended(ticket_, QString());
}

void CallerPreview::ended(std::uint64_t ticket, const QString& error) {
    // Ticket 0, or an older ticket, belongs to a preview that has already ended or been replaced.
    if (ticket == 0 || ticket != ticket_)
        return;
    ticket_ = 0;
    cancelled_.reset();
    // shown_ is cleared before the callback runs, so a callback that starts a new play keeps the
    // shown_ that play sets.
    const Shown shown = std::move(shown_);
    shown_ = nullptr;
    if (shown)
        shown(false);
    // A stop passes an empty error, so only a failed play reaches failed.
    if (!error.isEmpty() && p_.failed)
        p_.failed(failureText(error));
}

void CallerPreview::lineChanged(const LineState& line) {
    // The check is true for another file, or for the reason turning to Swapping, but not for a
    // reason that stays Swapping.
    const bool swapped = line.file != line_.file || (line.reason == OffAirReason::Swapping &&
                                                     line_.reason != OffAirReason::Swapping);
    // Only a change from present to absent counts.
    const bool unplugged = line_.hardwarePresent && !line.hardwarePresent;
    line_ = line;
    if (swapped || unplugged)
        stop();
}

void CallerPreview::finish() {
    stop();
    finished_ = true;
    if (player_)
        player_->stop({}, -1);
}

}  // namespace quindra
