/*
 * Keeps the program's message folder down to one playable message. At start it removes a staged
 * copy, probes the candidates and picks the message on air. After a swap it clears out every other
 * file. Anything that leaves goes through MoveAside into a sub-folder, or is deleted when it
 * duplicates a file still in the drop folder. Each step is written to the MessageLog. Names that
 * OwnFiles claims are left out of every listing. A failed move or delete is logged or passed over,
 * while chooseMessageOnAir does not catch a listing failure.
 */
#include "rotation/MessageFolder.h"

#include <QStringList>

#include "core/MessageLog.h"
#include "core/Runtime.h"
#include "core/ShownName.h"
#include "ports/AudioProbe.h"
#include "rotation/FileOperations.h"
#include "rotation/FolderListing.h"
#include "rotation/OwnFiles.h"
#include "rotation/SetAside.h"

namespace quindra {

// The leading dot makes list file the name under hiddenNames, never under names.
const QString MessageFolder::kStagedName = QStringLiteral(".nova-mensagem.tmp");

bool IsMessageName(const QString& name) {
    // The extension runs from the last dot: "show.final.WAV" gives ".WAV", which matches, and
    // "mp3" with no dot gives an empty extension, which does not.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    return extension.compare(QLatin1String(".mp3"), Qt::CaseInsensitive) == 0 ||
           extension.compare(QLatin1String(".wav"), Qt::CaseInsensitive) == 0;
}

MessageFolder::MessageFolder(const Paths& paths, FileOperations& files, AudioProbe& probe,
                             MessageLog& log, const QLocale& locale, const OwnFiles& own)
    : paths_(paths), files_(files), probe_(probe), log_(log), locale_(locale), own_(own) {}

QString MessageFolder::path() const {
    return paths_.messageFolder();
}

QString MessageFolder::stagedPath() const {
    return Joined(path(), kStagedName);
}

namespace {

// The message already on air keeps playing when it is only shorter than a
// new one may be: moving it aside would leave the line silent. What cannot
// be played in real time, or holds no sound, is set aside.
bool playsAtStart(AudioProbe::Verdict verdict) {
    return verdict == AudioProbe::Verdict::Playable || verdict == AudioProbe::Verdict::TooShort;
}

}  // namespace

QString MessageFolder::chooseMessageOnAir(const QString& preferredName, const QString& dropFolder) {
    const QString folder = path();
    // A failed removal is let pass: the name is hidden, so it is never chosen anyway.
    if (files_.stamp(stagedPath())) {
        try {
            files_.remove(stagedPath());
            log_.write(QStringLiteral(
                "A cópia deixada por uma troca interrompida foi apagada da pasta de mensagens."));
        } catch (const FileError&) {
        }
    }

    QStringList listed = FolderListing(files_, folder, locale_);
    own_.leaveOut(folder, listed);
    QStringList messages;
    for (const QString& name : listed) {
        if (IsMessageName(name)) {
            messages << name;
            continue;
        }
        setAside(name, kNotAudioFolder,
                 QStringLiteral("O arquivo %1 não é uma mensagem e foi movido da pasta de "
                                "mensagens para a pasta \"%2\" dela."));
    }
    // removeOne finds nothing when the preferred name is empty or absent, and the listing's order
    // then stands.
    if (messages.removeOne(preferredName))
        messages.prepend(preferredName);

    QString chosen;
    // Until a file is chosen, each one is probed, and one that cannot play goes to the unplayable
    // folder. After that, each file is deleted when it copies a drop-folder file, and otherwise
    // set aside. From [a.wav unplayable, b.mp3, c.wav], a goes aside, b is chosen, and c is
    // handled as a leftover.
    for (const QString& name : messages) {
        if (!chosen.isEmpty()) {
            if (!removeCopyOfDropped(name, dropFolder))
                removeLeftover(name);
        } else if (playsAtStart(probe_.examine(Joined(folder, name)))) {
            chosen = name;
        } else {
            setAside(name, kUnplayableFolder,
                     QStringLiteral("O arquivo de áudio %1 da pasta de mensagens não pôde ser "
                                    "lido e foi movido para a pasta \"%2\" dela."));
        }
    }
    return chosen.isEmpty() ? QString() : Joined(folder, chosen);
}

void MessageFolder::clearLeftovers(const FileStamp& keep, const QString& skip) {
    const QString folder = path();
    FolderEntries entries;
    try {
        // A folder that cannot be read ends the clearing quietly; it is tried again after the next
        // swap.
        entries = files_.list(folder);
    } catch (const FileError&) {
        return;
    }
    // Only the decodable visible names are walked, so hidden and undecodable files stay where they
    // are.
    own_.leaveOut(folder, entries.names);
    for (const QString& name : entries.names) {
        const QString file = Joined(folder, name);
        const auto stamp = files_.stamp(file);
        // A file that vanished since the listing has no stamp and is passed over.
        if (file == skip || !stamp || stamp->sameFileAs(keep))
            continue;
        if (IsMessageName(name)) {
            removeLeftover(name);
        } else {
            setAside(name, kNotAudioFolder,
                     QStringLiteral("O arquivo %1 não é uma mensagem e foi movido da pasta de "
                                    "mensagens para a pasta \"%2\" dela."));
        }
    }
}

void MessageFolder::setAside(const QString& name, const QString& subfolder, const QString& line) {
    try {
        // The success line is logged only once the move has gone through. A failure logs the
        // error's text instead, and the file stays in the folder.
        MoveAside(files_, path(), name, subfolder);
        log_.write(line.arg(ShownName(name), subfolder));
    } catch (const FileError& e) {
        log_.write(QStringLiteral("O arquivo %1 da pasta de mensagens não pôde ser movido para a "
                                  "pasta \"%2\" dela: %3")
                       .arg(ShownName(name), subfolder, e.text()));
    }
}

bool MessageFolder::removeCopyOfDropped(const QString& name, const QString& dropFolder) {
    const QString copy = Joined(path(), name);
    // An empty dropFolder, or contents that differ from the drop-folder file of the same name,
    // keep the copy.
    if (dropFolder.isEmpty() || !files_.sameContent(copy, Joined(dropFolder, name)))
        return false;
    try {
        files_.remove(copy);
    } catch (const FileError&) {
        // A failed delete returns false, so the caller sets the file aside instead.
        return false;
    }
    log_.write(QStringLiteral("A cópia de %1 deixada na pasta de mensagens por uma troca "
                              "interrompida foi apagada; o arquivo continua na pasta de "
                              "reposição.")
                   .arg(ShownName(name)));
    return true;
}

// Another message beside the one on air (left by a crash, or put there by
// hand) is the operator's file too: it is moved aside, never deleted.
void MessageFolder::removeLeftover(const QString& name) {
    setAside(name, kNotAudioFolder,
             QStringLiteral("O arquivo %1 foi movido da pasta de mensagens para a pasta \"%2\" "
                            "dela, que guarda só a mensagem no ar."));
}

}  // namespace quindra
