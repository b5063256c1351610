/*
 * Works out which folder a chosen file or folder would make the drop folder, and asks the operator
 * first when that folder holds other files. folderFor takes the chosen folder itself, or the
 * parent of a chosen file. It counts the folder's listing without the chosen file, and counts the
 * names that are not message names as ignored. It then hands both counts to Question for the
 * confirmation box. A folder that is already the drop folder is returned without asking.
 */
#include "app/DropFolderChooser.h"

#include <QDir>
#include <QFileInfo>

#include "rotation/FileOperations.h"
#include "rotation/FolderListing.h"
#include "rotation/MessageFolder.h"
#include "window/MessageBoxes.h"

namespace quindra {

namespace {

// A path that does not exist has an empty canonical path, so it never matches anything, not even
// another missing path.
bool SameFolder(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

}  // namespace

QString DropFolderChooser::Question(const QString& folder, const QString& chosenName, int others,
                                    int ignored) {
    // One arg() call each, so that a folder or file name with a '%' in it
    // is shown as it is.
    const QString shown = QDir::toNativeSeparators(folder);
    // Example: folder "/m", chosenName "a.wav", others 3, ignored 1 gives "A pasta /m contém
    // outros 3 arquivos além de a.wav." followed by "Vão ao ar: 2. Vão para a pasta "Ignorados": 1
    // ...".
    const QString count = QString::number(others);
    QString beside;
    if (chosenName.isEmpty())
        beside = others == 1 ? QStringLiteral("A pasta %1 contém um arquivo.").arg(shown)
                             : QStringLiteral("A pasta %1 contém %2 arquivos.").arg(shown, count);
    else
        beside = others == 1 ? QStringLiteral("A pasta %1 contém outro arquivo além de %2.")
                                   .arg(shown, chosenName)
                             : QStringLiteral("A pasta %1 contém outros %2 arquivos além de %3.")
                                   .arg(shown, count, chosenName);
    const QString question =
        QStringLiteral("\nDeseja usar esta pasta para as mensagens de espera?");
    // With nothing to set aside, every other file goes on air, so the text gives no counts.
    if (ignored == 0)
        return beside +
               QStringLiteral(
                   "\nCada arquivo desta pasta será colocado no ar e removido dela, um "
                   "após o outro.") +
               question;
    // Only messages go on air; the others are moved aside, and the operator
    // is told how many of each before agreeing.
    return beside +
           QStringLiteral(
               "\nVão ao ar: %1. Vão para a pasta \"Ignorados\": %2 (só vão ao ar "
               "arquivos terminados em \".wav\" ou \".mp3\").\nCada mensagem desta "
               "pasta será colocada no ar e removida dela, uma após a outra.")
               .arg(QString::number(others - ignored), QString::number(ignored)) +
           question;
}

std::optional<QString> DropFolderChooser::folderFor(const QString& chosenPath,
                                                    const QString& dropFolder) const {
    const QFileInfo chosen(chosenPath);
    const bool wholeFolder = chosen.isDir();
    const QString folder = wholeFolder ? chosen.absoluteFilePath() : chosen.absolutePath();
    const QString chosenName = wholeFolder ? QString() : chosen.fileName();
    if (SameFolder(folder, dropFolder))
        return folder;
    int others = 0;
    int ignored = 0;
    try {
        for (const QString& name : FolderListing(files_, folder, locale_)) {
            // The chosen file is expected to go on air, so it is not counted among the others.
            if (name == chosenName)
                continue;
            ++others;
            if (!IsMessageName(name))
                ++ignored;
        }
    } catch (const FileError&) {
        // A folder that cannot be read is reported by the watch itself.
    }
    // With no other files, either because the folder is empty or because the listing failed before
    // counting any, the folder is taken without a question.
    if (others > 0 && !boxes_.confirm(QStringLiteral("Confirmação"),
                                      Question(folder, chosenName, others, ignored)))
        return std::nullopt;
    return folder;
}

}  // namespace quindra
