#include "rotation/DropFolderScan.h"

#include "core/EventLoop.h"
#include "core/LocaleFormats.h"
#include "core/MessageLog.h"
#include "core/ShownName.h"
#include "ports/WaveRoles.h"
#include "rotation/FilesInFlight.h"
#include "rotation/FolderListing.h"
#include "rotation/MessageFolder.h"
#include "rotation/OwnFiles.h"
#include "rotation/SetAside.h"

namespace quindra {

DropFolderScan::DropFolderScan(Ports ports)
    : p_(std::move(ports)), listReport_(p_.log), watchReport_(p_.log) {
    if (p_.clock)
        notAudioSaid_.emplace(*p_.clock);
}

std::optional<QList<SeenFile>> DropFolderScan::lookInto(const QString& folder, Look look) {
    FolderEntries entries;
    try {
        entries = p_.files.list(folder);
    } catch (const FileError& e) {
        if (look == Look::Check) {
            listReport_.write(QStringLiteral("A pasta de reposição %1 não pode ser lida (%2); "
                                             "a verificação continua.")
                                  .arg(ShownName(folder), e.text()));
        }
        return std::nullopt;
    }
    if (look == Look::Check) {
        listReport_.clear();
        entries.names += repairNames(folder, entries.undecodableNames);
        reportHidden(entries.hiddenNames);
    }
    beingWritten_.keepOnly(QSet<QString>(entries.names.cbegin(), entries.names.cend()));
    entries.names.removeIf([](const QString& name) { return IsFileInFlight(name); });
    // A conflict copy lost to the file it names: on air after it, it would
    // undo the edit that won.
    QSet<QString> leftAlone;
    entries.names.removeIf([&](const QString& name) {
        const auto original = ConflictCopyOf(name);
        if (original) {
            leaveAlone(name,
                       QStringLiteral("O arquivo %1 é uma cópia de conflito do Syncthing (de %2) e "
                                      "fica na pasta de reposição, fora do ar; para pô-lo no ar, "
                                      "renomeie-o.")
                           .arg(ShownName(name), ShownName(*original)),
                       leftAlone);
        }
        return original.has_value();
    });
    p_.own.leaveOut(folder, entries.names);

    SortByName(entries.names, p_.formats.locale());
    SettleWatch& watch = look == Look::Settle ? quick_ : settle_;
    // A check's look also starts a settle, unless one is running already.
    const bool startsSettle = look == Look::Check && !p_.settleTimer.enabled();
    watch.begin();
    if (startsSettle)
        quick_.begin();
    QList<SeenFile> seen;
    QSet<QString> present;
    bool unsettled = false;
    for (const QString& name : entries.names) {
        const QString path = Joined(folder, name);
        const auto stamp = p_.files.stamp(path);
        if (!stamp)
            continue;
        // Another name of a file kept elsewhere is not the operator's to
        // move: taking it would carry off, or set aside, that file's twin.
        if (!stamp->folder && stamp->links > 1) {
            leaveAlone(name,
                       QStringLiteral("O arquivo %1 tem outro nome fora da pasta de reposição (é "
                                      "um link físico) e fica onde está, fora do ar; para pô-lo no "
                                      "ar, coloque na pasta uma cópia dele.")
                           .arg(ShownName(name)),
                       leftAlone);
            continue;
        }
        seen.append(SeenFile{{path, name, *stamp}, watch.look(path, *stamp)});
        if (startsSettle)
            quick_.look(path, *stamp);
        present.insert(path);
        unsettled = unsettled || (seen.back().state != SettleWatch::State::Settled &&
                                  !p_.passedOver.contains(path, *stamp));
        if (p_.messageSeen && IsMessageName(name))
            p_.messageSeen(seen.back());
    }
    p_.passedOver.keepOnly(present);
    leftAloneReported_ = leftAlone;
    if (look == Look::AtStart)
        return seen;
    received_.intersect(present);
    notAudio_.removeIf([&](const auto& it) { return !present.contains(it.key()); });
    announceArrivals(seen);
    // What was new or still changing gets another look once the settle is
    // over, rather than at the next check.
    if (unsettled && (startsSettle || look == Look::Settle))
        p_.settleTimer.setEnabled(true);
    return seen;
}

// The first sight of a message: one line says it arrived and about when it
// goes on air, counting the messages ahead of it in the listing.
void DropFolderScan::announceArrivals(const QList<SeenFile>& seen) {
    const int swapMs = p_.player.playing()
                           ? SwapTransaction::kPauseMs + SwapTransaction::kWaitAfterPauseMs +
                                 SwapTransaction::kPauseBeforeStartMs
                           : SwapTransaction::kPauseBeforeStartMs;
    int ahead = 0;
    for (const SeenFile& file : seen) {
        if (!IsMessageName(file.name) || p_.passedOver.contains(file.path, file.stamp) ||
            notAudio_.value(file.path) == file.stamp)
            continue;
        const bool isNew = !received_.contains(file.path);
        // Not whole yet: greeted once it is, with a time that holds.
        if (p_.probe && isNew && p_.probe->arriving(file.path))
            continue;
        // One still written waits while those behind it go on air.
        const bool written = beingWritten(file);
        if (isNew) {
            received_.insert(file.path);
            // Judged at once only when it holds something and nobody still
            // writes it: a copy under way is not audio yet. It goes to
            // "Inválidos" once settled.
            if (p_.probe && file.stamp.size > 0 && !written && !p_.probe->opens(file.path)) {
                notAudio_.insert(file.path, file.stamp);
                if (notAudioSaid_ && !notAudioSaid_->due(file.name))
                    continue;
                p_.log.write(QStringLiteral("O arquivo %1 foi recebido, mas não é um áudio que o "
                                            "programa toque; vai para Inválidos.")
                                 .arg(ShownName(file.name)));
                continue;
            }
            const int ms = kSettleMs + swapMs + ahead * p_.turnMs;
            p_.log.write(QStringLiteral("O arquivo %1 foi recebido e vai ao ar em cerca de %2 "
                                        "segundos.")
                             .arg(ShownName(file.name), QString::number((ms + 999) / 1000)));
        }
        if (!written)
            ++ahead;
    }
}

void DropFolderScan::follow(const QString& folder) {
    if (!p_.watch)
        return;
    const auto stamp = p_.files.stamp(folder);
    if (!stamp || !stamp->folder)
        return;
    if (following_ && folder == followed_ && followedStamp_ && followedStamp_->sameFileAs(*stamp))
        return;
    followed_ = folder;
    followedStamp_ = stamp;
    // What was told of the folder followed before says nothing of this one.
    beingWritten_.forget();
    const auto refusal = p_.watch->watch(folder);
    following_ = !refusal;
    if (!refusal) {
        watchReport_.clear();
        return;
    }
    // The checks find its files all the same.
    if (refusal->networkShare) {
        watchReport_.write(QStringLiteral("A pasta de reposição %1 fica em outro computador "
                                          "(pasta de rede); os arquivos novos dela são vistos "
                                          "na verificação a cada 30 segundos.")
                               .arg(ShownName(folder)));
    } else {
        watchReport_.write(QStringLiteral("A pasta de reposição %1 não pode ser acompanhada de "
                                          "imediato (%2); os arquivos novos dela são vistos na "
                                          "verificação a cada 30 segundos.")
                               .arg(ShownName(folder), refusal->reason));
    }
}

void DropFolderScan::stop() {
    if (p_.watch)
        p_.watch->stop();
    following_ = false;
}

// A file whose name starts with a dot is hidden and never taken. A sync
// tool's or an editor's file is hidden on purpose and passes in silence; a
// name that reads as a message (".promo.wav") was most likely hidden by
// mistake, and is said once while it is there.
void DropFolderScan::reportHidden(const QStringList& names) {
    QSet<QString> present;
    for (const QString& name : names) {
        if (!LooksHiddenByMistake(name))
            continue;
        present.insert(name);
        if (hiddenReported_.contains(name))
            continue;
        p_.log.write(QStringLiteral("O arquivo %1 está oculto (o nome começa com ponto) e não vai "
                                    "ao ar; renomeie-o sem o ponto inicial para que ele possa ir "
                                    "ao ar.")
                         .arg(ShownName(name)));
    }
    hiddenReported_ = present;
}

void DropFolderScan::leaveAlone(const QString& name, const QString& why, QSet<QString>& present) {
    present.insert(name);
    if (!leftAloneReported_.contains(name))
        p_.log.write(why);
}

// A name that is not valid UTF-8 cannot be shown, stored or told apart as
// text: the file gets a readable name in place and comes on air as any other.
QStringList DropFolderScan::repairNames(const QString& folder, const QList<QByteArray>& names) {
    QStringList repairedNames;
    for (const QByteArray& bytes : names) {
        const QString repaired = FreeName(p_.files, folder, RepairedName(bytes));
        try {
            p_.files.renameBytes(folder, bytes, Joined(folder, repaired));
            badNamesReported_.remove(bytes);
            repairedNames << repaired;
            p_.log.write(QStringLiteral("O nome de um arquivo da pasta de reposição não era texto "
                                        "UTF-8 válido e foi corrigido para %1.")
                             .arg(ShownName(repaired)));
        } catch (const FileError& e) {
            if (badNamesReported_.contains(bytes))
                continue;
            badNamesReported_.insert(bytes);
            p_.log.write(QStringLiteral("O arquivo %1 da pasta de reposição tem um nome que não "
                                        "é texto UTF-8 válido e não pôde ser renomeado (%2); "
                                        "renomeie-o para que ele possa ir ao ar.")
                             .arg(ShownName(RepairedName(bytes)), e.text()));
        }
    }
    return repairedNames;
}

}  // namespace quindra
