/*
 * Judges the files a look found in the drop folder before any message stops, moving what is no
 * audio and what cannot be played into subfolders, dropping a copy of the message on air, and
 * holding back files still arriving or with names too long. Each file is tied to its FileStamp:
 * passedOver_ skips a file until its stamp changes, setAside_ keeps the stamps of unplayable files
 * moved aside so changedSetAside can offer them again once changed, and whole_ with arriving_
 * spare a new header reading while a stamp holds. canTake runs the probe and may call
 * setAsideUnplayable itself, and said_ limits how often one name is logged.
 */
#include "rotation/DropFolderTriage.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "core/Clock.h"
#include "core/EventLoop.h"
#include "core/LocaleFormats.h"
#include "core/MessageLog.h"
#include "core/Runtime.h"
#include "core/ShownName.h"
#include "rotation/FileOperations.h"
#include "rotation/FolderListing.h"
#include "rotation/MessageFolder.h"
#include "rotation/SetAside.h"

namespace quindra {

namespace {

// The rule shown to the operator in every line about a file that is not a message.
const QString kMessageRule =
    QStringLiteral("só vão ao ar arquivos terminados em \".wav\" ou \".mp3\"");

}  // namespace

DropFolderTriage::DropFolderTriage(Ports ports)
    : p_(std::move(ports)), messageFolderReport_(p_.log), said_(p_.clock) {}

// Moves each file that is unchanged since the look, then logs the moves: more than
// kLinesPerSetAside moves give one summary line, naming the first and last in the order given;
// fewer give one line each. For example, five moves make one line and three make three.
void DropFolderTriage::setAsideNotAudio(const QString& folder, const QList<SeenFile>& files) {
    QStringList moved;
    for (const SeenFile& file : files) {
        // Gone or written again since the look: nothing to set aside now.
        if (p_.files.stamp(file.path) != file.stamp)
            continue;
        // A file moved while said_ holds its name back is still moved, only not logged.
        try {
            MoveAside(p_.files, folder, file.name, kNotAudioFolder);
            if (said_.due(file.name))
                moved << file.name;
        } catch (const FileError& e) {
            // The stamp is kept so the file is passed over until it changes, not retried at every
            // check.
            passedOver_.add(file.path, file.stamp);
            if (!said_.due(file.name))
                continue;
            p_.log.write(QStringLiteral("O arquivo %1 não é uma mensagem (%2) e não pôde ser "
                                        "movido para a pasta \"%3\": %4. Ele fica na pasta de "
                                        "reposição, ignorado até ser alterado.")
                             .arg(ShownName(file.name), kMessageRule, kNotAudioFolder, e.text()));
        }
    }
    // Strictly greater, so exactly three moves still get a line each.
    if (moved.size() > kLinesPerSetAside) {
        p_.log.write(QStringLiteral("%1 arquivos que não são mensagens (%2), de %3 a %4, foram "
                                    "movidos para a pasta \"%5\" da pasta de reposição.")
                         .arg(QString::number(moved.size()), kMessageRule, ShownName(moved.front()),
                              ShownName(moved.back()), kNotAudioFolder));
        return;
    }
    for (const QString& name : moved) {
        p_.log.write(QStringLiteral("O arquivo %1 não é uma mensagem (%2) e foi movido para a "
                                    "pasta \"%3\" da pasta de reposição.")
                         .arg(ShownName(name), kMessageRule, kNotAudioFolder));
    }
}

void DropFolderTriage::setAsideUnplayable(const SeenFile& file, const QString& folder,
                                          AudioProbe::Verdict verdict) {
    // The reason text depends on the verdict; Playable and Undecodable both fall through to the
    // generic "could not be read".
    const QString why = [&] {
        switch (verdict) {
            case AudioProbe::Verdict::Silent:
                return QStringLiteral("só contém silêncio");
            case AudioProbe::Verdict::BadRate:
                return QStringLiteral("tem uma taxa de amostragem fora da faixa de %1 a %2 kHz")
                    .arg(AudioProbe::kLowestRate / 1000)
                    .arg(AudioProbe::kHighestRate / 1000);
            case AudioProbe::Verdict::TooShort:
                return QStringLiteral("dura menos de meio segundo");
            case AudioProbe::Verdict::Incomplete:
                // kStandStill is 60000 ms, so the text says 60 seconds.
                return QStringLiteral(
                           "parou de chegar antes do fim (ficou incompleto, sem mudar, "
                           "por %1 segundos)")
                    .arg(FilesStillArriving::kStandStill.count() / 1000);
            case AudioProbe::Verdict::Playable:
            case AudioProbe::Verdict::Undecodable:
                break;
        }
        return QStringLiteral("não pôde ser lido");
    }();
    try {
        // The path is built from the name MoveAside returns, and the stamp found there is what a
        // later change is compared against; when no stamp can be read, the file is not watched for
        // changes.
        const QString aside = Joined(Joined(folder, kUnplayableFolder),
                                     MoveAside(p_.files, folder, file.name, kUnplayableFolder));
        if (const auto stamp = p_.files.stamp(aside))
            setAside_.insert(aside, *stamp);
        if (!said_.due(file.name))
            return;
        // A copy that stopped may yet go on, into the file where it now lies
        // (its writer still holds it): it is looked at again there.
        const QString more = verdict == AudioProbe::Verdict::Incomplete
                                 ? QStringLiteral(" Se ele terminar de chegar lá, vai ao ar.")
                                 : QString();
        p_.log.write(QStringLiteral("O arquivo de áudio %1 %2 e foi movido para a pasta \"%3\"; "
                                    "a mensagem atual continua no ar.%4")
                         .arg(ShownName(file.name), why, kUnplayableFolder, more));
    } catch (const FileError&) {
        // It stays, but the checks pass over it (until it changes), so the
        // files behind it still come on air.
        passedOver_.add(file.path, file.stamp);
        if (!said_.due(file.name))
            return;
        p_.log.write(QStringLiteral("O arquivo de áudio %1 %2 e fica na pasta de reposição sem ir "
                                    "ao ar; a mensagem atual continua no ar.")
                         .arg(ShownName(file.name), why));
    }
}

// A swap whose dropped file could not be deleted (a read-only drop folder),
// seen again after a restart, or one that a crash cut short before deleting
// it. Nothing is swapped: the file goes as its swap would have taken it, or,
// when it cannot, is passed over until it changes.
bool DropFolderTriage::isOnAirAlready(const SeenFile& file) {
    // A match needs a message on air, the same file name as the last part of its path, and the
    // same bytes; a name match with other bytes returns false and the file goes on to a normal
    // swap.
    const QString& onAir = p_.onAir.file;
    if (onAir.isEmpty() || QFileInfo(onAir).fileName() != file.name ||
        !p_.files.sameContent(file.path, onAir))
        return false;
    try {
        p_.files.remove(file.path);
        p_.log.write(QStringLiteral("O arquivo %1 é igual à mensagem no ar e foi apagado da pasta "
                                    "de reposição; nada foi trocado.")
                         .arg(ShownName(file.name)));
    } catch (const FileError&) {
        // It stays, but is passed over until it changes; true is returned in either case, so no
        // swap happens.
        passedOver_.add(file.path, file.stamp);
        p_.log.write(QStringLiteral("O arquivo %1 é igual à mensagem no ar e fica na pasta de "
                                    "reposição; nada foi trocado.")
                         .arg(ShownName(file.name)));
    }
    return true;
}

// Every path is looked at by `checks` at each call, even after one is found, so each file's settle
// state stays current; only the first in locale name order is returned.
std::optional<SeenFile> DropFolderTriage::changedSetAside(SettleWatch& checks) {
    std::optional<SeenFile> found;
    QStringList paths = setAside_.keys();
    SortByName(paths, p_.formats.locale());
    for (const QString& path : paths) {
        const auto stamp = p_.files.stamp(path);
        // A file gone from where it was set aside is forgotten.
        if (!stamp) {
            setAside_.remove(path);
            continue;
        }
        const SettleWatch::State state = checks.look(path, *stamp);
        // Skipped while it is exactly as when set aside, not yet settled, held open by a writer,
        // or when one was already found.
        if (found || *stamp == setAside_.value(path) || state != SettleWatch::State::Settled ||
            p_.files.hasWriters(path))
            continue;
        SeenFile file{{path, QFileInfo(path).fileName(), *stamp}, state, true};
        if (!stillArriving(file))
            found = std::move(file);
    }
    return found;
}

// Headers are read only when the stamp is new to both caches: a file known as arriving with the
// same stamp skips the probe and goes straight to the timing.
bool DropFolderTriage::stillArriving(const SeenFile& file) {
    // Found whole, or arriving, as it is now: its headers are not read
    // again at every look.
    if (whole_.value(file.path) == file.stamp)
        return false;
    if (!arriving_.knows(file.path, file.stamp) && !p_.probe.arriving(file.path)) {
        arriving_.forget(file.path);
        whole_.insert(file.path, file.stamp);
        return false;
    }
    // Arriving: timing starts at the first look with this stamp, and any new stamp restarts it.
    // Seen at t=0 s and t=30 s with one stamp, it waits; at t=60 s it is judged; if it changed at
    // t=50 s, it waits until t=110 s.
    whole_.remove(file.path);
    return arriving_.waiting(file.path, file.stamp, p_.clock.monotonic());
}

void DropFolderTriage::keepOnly(const QSet<QString>& present) {
    // Only whole_ is trimmed here; entries of arriving_ are dropped in nextJudgement once their
    // path has no stamp.
    whole_.removeIf([&](const auto& it) { return !present.contains(it.key()); });
}

// The shortest time left among the files still arriving; a file whose minute has already passed
// gives nothing, as nextDue counts only positive times.
std::optional<std::chrono::milliseconds> DropFolderTriage::nextJudgement() {
    for (const QString& path : arriving_.paths()) {
        if (!p_.files.stamp(path))
            arriving_.forget(path);
    }
    return arriving_.nextDue(p_.clock.monotonic());
}

bool DropFolderTriage::canTake(const SeenFile& file) {
    // A playable verdict is used even if the file changed while it was read; only other verdicts
    // are checked against the current stamp.
    const AudioProbe::Verdict verdict = p_.probe.examine(file.path);
    // Gone or changed while it was read: not judged on what was read.
    if (verdict != AudioProbe::Verdict::Playable && !stillThere(file))
        return false;
    // Cut short, though its headers did not say so (an MP3 whose frame
    // count promises more): it waits as any file still arriving does.
    const auto now = p_.clock.monotonic();
    // The first Incomplete verdict starts the minute, and the file is judged unplayable only once
    // it has stood still that long with the same stamp.
    if (verdict == AudioProbe::Verdict::Incomplete &&
        !arriving_.stoodStill(file.path, file.stamp, now)) {
        whole_.remove(file.path);
        arriving_.waiting(file.path, file.stamp, now);
        return false;
    }
    arriving_.forget(file.path);
    // Already in the unplayable folder: its new stamp is recorded so it is offered again only
    // after another change.
    if (verdict != AudioProbe::Verdict::Playable && file.setAside) {
        // Still unplayable where it lies: looked at again when it changes.
        setAside_.insert(file.path, file.stamp);
        p_.log.write(QStringLiteral("O arquivo de áudio %1 da pasta \"%2\" foi alterado, mas "
                                    "ainda não pode ir ao ar; ele fica lá.")
                         .arg(ShownName(file.name), kUnplayableFolder));
        return false;
    }
    if (verdict != AudioProbe::Verdict::Playable) {
        // Set aside into the unplayable folder next to the file.
        setAsideUnplayable(file, QFileInfo(file.path).absolutePath(), verdict);
        return false;
    }
    const QString folder = p_.messages.path();
    // The name is measured in encoded bytes, not characters, against the limit of the message
    // folder's file system.
    const qsizetype length = QFile::encodeName(file.name).size();
    const int longest = p_.files.longestName(folder);
    if (length > longest) {
        passedOver_.add(file.path, file.stamp);
        p_.log.write(
            QStringLiteral("O nome do arquivo %1 é longo demais para a pasta de mensagens "
                           "(%2 bytes; o máximo é %3). Ele fica na pasta de reposição, "
                           "fora do ar, até ser renomeado.")
                .arg(ShownName(file.name), QString::number(length), QString::number(longest)));
        return false;
    }
    // Cleared as messageFolderTakesFiles does when the folder is fine.
    messageFolderReport_.clear();
    return true;
}

bool DropFolderTriage::messageFolderTakesFiles() {
    const QString folder = p_.messages.path();
    const auto stamp = p_.files.stamp(folder);
    // An existing folder only needs to accept writes; a refusal defers the swap to the next check.
    if (stamp && stamp->folder) {
        if (const auto why = p_.files.refusesWrites(folder)) {
            messageFolderReport_.write(
                QStringLiteral("A pasta de mensagens %1 não aceita gravação (%2); a troca "
                               "fica para a próxima verificação e a mensagem atual "
                               "continua no ar.")
                    .arg(ShownName(folder), *why));
            return false;
        }
        messageFolderReport_.clear();
        return true;
    }
    try {
        // A plain file under the folder's name is treated like a failed creation, sharing its
        // report.
        if (stamp)
            throw FileError(QStringLiteral("há um arquivo com esse nome"));
        p_.files.makeFolder(folder);
    } catch (const FileError&) {
        messageFolderReport_.write(
            QStringLiteral("A pasta de mensagens %1 não existe e não pôde ser criada; a "
                           "troca fica para a próxima verificação.")
                .arg(ShownName(folder)));
        return false;
    }
    messageFolderReport_.clear();
    // Success after a failure clears the report before logging the re-creation.
    p_.log.write(QStringLiteral("A pasta de mensagens %1 não existia e foi criada novamente.")
                     .arg(ShownName(folder)));
    return true;
}

bool DropFolderTriage::stillThere(const SeenFile& file) {
    const auto now = p_.files.stamp(file.path);
    // Unchanged: the look still holds.
    if (now == file.stamp)
        return true;
    // Gone: logged at once. Changed: the settle timer is armed so a settle look sees it again.
    if (!now)
        reportVanished(file);
    else
        p_.settleTimer.setEnabled(true);
    return false;
}

void DropFolderTriage::reportVanished(const SeenFile& file) {
    p_.log.write(QStringLiteral("O arquivo %1 saiu da pasta de reposição antes de ir ao ar; a "
                                "mensagem atual continua no ar.")
                     .arg(ShownName(file.name)));
}

// A file from the unplayable folder is tracked in setAside_, either with its stamp to wait for a
// change or dropped once taken; any other passed-over file goes to passedOver_.
void DropFolderTriage::swapEnded(const SeenFile& file, bool passOver) {
    if (file.setAside) {
        if (passOver)
            setAside_.insert(file.path, file.stamp);
        else
            setAside_.remove(file.path);
    } else if (passOver) {
        passedOver_.add(file.path, file.stamp);
    }
}

}  // namespace quindra
