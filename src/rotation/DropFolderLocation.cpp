#include "rotation/DropFolderLocation.h"

#include <QDir>
#include <QFileInfo>
#include <utility>

#include "core/MessageLog.h"
#include "core/Runtime.h"
#include "core/ShownName.h"
#include "rotation/FileOperations.h"
#include "rotation/FolderListing.h"

namespace quindra {

DropFolderLocation::DropFolderLocation(FileOperations& files, const Paths& paths,
                                       const SettingCopies& settings, MessageLog& log)
    : files_(files),
      paths_(paths),
      settings_(settings),
      log_(log),
      guard_(files, paths, settings),
      report_(log) {}

void DropFolderLocation::pointAt(const QString& path) {
    lastSetting_ = path;
    remember(path);
}

QString DropFolderLocation::startWith(const QString& setting) {
    pointAt(setting);
    // A setting that names nothing at start may be a share that is mounted
    // later: the default folder serves meanwhile, and the setting is kept.
    const QString fallback = defaultFolder();
    const bool named = knownSetting_ == setting && !knownFolder_.isEmpty();
    if (!named && !setting.isEmpty() && !fallback.isEmpty() &&
        QDir::cleanPath(setting) != fallback && !guard_.refusal(setting) &&
        !guard_.refusal(fallback)) {
        awaited_ = setting;
        try {
            if (!files_.stamp(fallback))
                makeDefaultFolder();
        } catch (const FileError&) {
        }
        log_.write(QStringLiteral("A pasta de reposição %1 não foi encontrada; até que ela "
                                  "exista, é usada a pasta padrão %2, e a configuração fica "
                                  "como está.")
                       .arg(ShownName(setting), ShownName(fallback)));
    }
    return !awaited_.isEmpty() ? fallback : named ? knownFolder_ : QString();
}

QString DropFolderLocation::meantBy(const QString& setting) const {
    return guard_.refusal(setting) ? QString() : ListedFolder(files_, setting).value_or(QString());
}

void DropFolderLocation::remember(const QString& setting) {
    if (const auto folder = ListedFolder(files_, setting)) {
        knownFolder_ = *folder;
        knownSetting_ = setting;
    }
}

bool DropFolderLocation::settingStood() {
    const QString setting = settings_.dropFolder;
    remember(setting);
    return std::exchange(lastSetting_, setting) == setting;
}

bool DropFolderLocation::settingAsLastChecked() const {
    return settings_.dropFolder == lastSetting_;
}

QString DropFolderLocation::folder() {
    const QString setting = settings_.dropFolder;
    if (!awaited_.isEmpty()) {
        if (setting != awaited_) {
            awaited_.clear();
        } else if (knownSetting_ == setting) {
            awaited_.clear();
            log_.write(QStringLiteral("A pasta de reposição %1 foi encontrada e passa a ser usada.")
                           .arg(ShownName(knownFolder_)));
        } else {
            return usable(defaultFolder());
        }
    }
    const QString folder = setting == knownSetting_ ? knownFolder_ : QString();
    if (folder.isEmpty()) {
        // Judged before anything is said of it, though it names nothing yet.
        if (!refused(setting)) {
            report_.write(QStringLiteral("A pasta de reposição %1 não foi encontrada; a "
                                         "verificação continua.")
                              .arg(ShownName(setting)));
        }
        return {};
    }
    return usable(folder);
}

// The folder, when the guard allows it and it is there; only the default
// folder is made when it is missing, and never below a folder that is
// missing too (a share that is not mounted leaves an empty folder behind).
QString DropFolderLocation::usable(const QString& folder) {
    // Judged before anything is made or read there.
    if (refused(folder))
        return {};
    const auto stamp = files_.stamp(folder);
    if (!stamp) {
        if (folder != defaultFolder()) {
            report_.write(QStringLiteral("A pasta de reposição %1 não foi encontrada; a "
                                         "verificação continua.")
                              .arg(ShownName(folder)));
            return {};
        }
        try {
            makeDefaultFolder();
        } catch (const FileError&) {
            report_.write(QStringLiteral("A pasta de reposição %1 não existe e não pôde ser "
                                         "criada; a verificação continua.")
                              .arg(ShownName(folder)));
            return {};
        }
        log_.write(QStringLiteral("A pasta de reposição %1 não existia e foi criada novamente.")
                       .arg(ShownName(folder)));
    } else if (!stamp->folder) {
        report_.write(QStringLiteral("A pasta de reposição %1 não é uma pasta; a verificação "
                                     "continua.")
                          .arg(ShownName(folder)));
        return {};
    }
    report_.clear();
    judged_ = folder;
    judgedStamp_ = stamp ? stamp : files_.stamp(folder);
    return folder;
}

bool DropFolderLocation::stillAsJudged(const QString& folder) const {
    if (folder != judged_ || !judgedStamp_)
        return false;
    const auto stamp = files_.stamp(folder);
    return stamp && stamp->sameFileAs(*judgedStamp_);
}

bool DropFolderLocation::refused(const QString& folder) {
    const auto why = guard_.refusal(folder);
    if (why) {
        report_.write(QStringLiteral("A pasta de reposição %1 não pode ser usada porque %2; "
                                     "nenhum arquivo dela foi movido ou apagado. Escolha outra "
                                     "pasta nas Configurações.")
                          .arg(ShownName(folder), *why));
    }
    return why.has_value();
}

QString DropFolderLocation::defaultFolder() const {
    const QString& folder = paths_.defaultDropFolder;
    return folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

void DropFolderLocation::makeDefaultFolder() {
    const QString folder = defaultFolder();
    const auto parent = files_.stamp(QFileInfo(folder).absolutePath());
    if (!parent || !parent->folder)
        throw FileError(QStringLiteral("a pasta acima dela não existe"));
    files_.makeFolder(folder);
}

}  // namespace quindra
