#include "rotation/DropFolderGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <algorithm>

#include "core/Runtime.h"
#include "rotation/FileOperations.h"
#include "rotation/FolderListing.h"

namespace quindra {

namespace {

// Where a rule's folder is.
enum class Place {
    Fixed,       // the path written in the rule
    Home,        // the user's home folder
    Messages,    // the program's message folder
    Store,       // the folder of the settings store
    Program,     // the folder that holds the message folder
    Executable,  // the folder of the running binary
    Metrics,     // the folder of the metrics file, while the file is there
    Record,      // the folder of the status record
};

// How a rule's folder meets the drop folder.
enum class Reach {
    Itself,    // the drop folder is that folder
    Children,  // the drop folder is right inside it
    Below,     // the drop folder is inside it, at any depth
    Holds,     // the drop folder holds it, at any depth
};

struct FolderRule {
    Place place;
    const char* path;  // for Place::Fixed
    Reach reach;
    // Completes "... não pode ser usada porque"; null: the folder may be used.
    const char* refusal;
};

constexpr const char* kAllowed = nullptr;
constexpr const char* kSystem = "é uma pasta do sistema";
constexpr const char* kInSystem = "fica dentro de uma pasta do sistema";
constexpr const char* kMountPoints =
    "é a pasta onde os volumes são montados; escolha uma pasta "
    "dentro de um volume";

// Read from the top: the first rule that meets the drop folder decides.
constexpr FolderRule kFolderRules[] = {
    // The system's files.
    {Place::Fixed, "/", Reach::Itself, kSystem},
    {Place::Fixed, "/boot", Reach::Itself, kSystem},
    {Place::Fixed, "/boot", Reach::Below, kInSystem},
    {Place::Fixed, "/dev", Reach::Itself, kSystem},
    {Place::Fixed, "/dev", Reach::Below, kInSystem},
    {Place::Fixed, "/etc", Reach::Itself, kSystem},
    {Place::Fixed, "/etc", Reach::Below, kInSystem},
    {Place::Fixed, "/proc", Reach::Itself, kSystem},
    {Place::Fixed, "/proc", Reach::Below, kInSystem},
    {Place::Fixed, "/run", Reach::Itself, kSystem},
    {Place::Fixed, "/run", Reach::Below, kInSystem},
    {Place::Fixed, "/sys", Reach::Itself, kSystem},
    {Place::Fixed, "/sys", Reach::Below, kInSystem},
    {Place::Fixed, "/usr", Reach::Itself, kSystem},
    {Place::Fixed, "/usr", Reach::Below, kInSystem},
    {Place::Fixed, "/tmp", Reach::Itself, kSystem},
    {Place::Fixed, "/var", Reach::Itself, kSystem},
    {Place::Fixed, "/opt", Reach::Itself, kSystem},
    {Place::Fixed, "/srv", Reach::Itself, kSystem},
    // The home folder holds everything else the user has.
    {Place::Home, "", Reach::Itself, "é a pasta pessoal do usuário"},
    // The program's own files and the folders that hold them: moving them
    // aside loses the message on air or every setting.
    {Place::Messages, "", Reach::Itself, "é a pasta de mensagens do programa"},
    {Place::Messages, "", Reach::Holds, "contém a pasta de mensagens do programa"},
    {Place::Store, "", Reach::Itself, "é a pasta das configurações do programa"},
    {Place::Store, "", Reach::Holds, "contém a pasta das configurações do programa"},
    {Place::Program, "", Reach::Itself, "é a pasta do programa"},
    {Place::Program, "", Reach::Holds, "contém a pasta do programa"},
    {Place::Executable, "", Reach::Itself, "é a pasta do programa"},
    {Place::Executable, "", Reach::Holds, "contém a pasta do programa"},
    // Swept into "Ignorados", the metrics file would be written anew and
    // swept again, once a minute.
    {Place::Metrics, "", Reach::Itself, "é a pasta do arquivo de métricas do programa"},
    {Place::Metrics, "", Reach::Holds, "contém a pasta do arquivo de métricas do programa"},
    // Swept into "Ignorados", the status record would start afresh, its
    // past lost, at the next line.
    {Place::Record, "", Reach::Itself, "é a pasta do registro de status do programa"},
    {Place::Record, "", Reach::Holds, "contém a pasta do registro de status do programa"},
    // The user's own folders, also where a service account's home lies
    // under /var, /opt or /srv.
    {Place::Home, "", Reach::Below, kAllowed},
    // Volumes: a user's own, mounted by the desktop as /media/USER/VOLUME,
    // or by hand anywhere below /mnt.
    {Place::Fixed, "/media", Reach::Itself, kMountPoints},
    {Place::Fixed, "/media", Reach::Children, kMountPoints},
    {Place::Fixed, "/media", Reach::Below, kAllowed},
    {Place::Fixed, "/mnt", Reach::Itself, kMountPoints},
    {Place::Fixed, "/mnt", Reach::Below, kAllowed},
    // Other users' homes.
    {Place::Fixed, "/home", Reach::Itself, "é a pasta que reúne as pastas pessoais dos usuários"},
    {Place::Fixed, "/home", Reach::Children, "é a pasta pessoal de outro usuário"},
    {Place::Fixed, "/home", Reach::Below, "fica na pasta pessoal de outro usuário"},
    // Services' and add-on packages' data.
    {Place::Fixed, "/var", Reach::Below, kInSystem},
    {Place::Fixed, "/opt", Reach::Below, kInSystem},
    {Place::Fixed, "/srv", Reach::Below, kInSystem},
};

// A folder and each folder above it, as far up as they exist, by identity,
// each with how many levels it is above the folder (0: the folder itself).
// The walk goes up the real path of the deepest folder that exists, so a
// link into a system tree is caught.
struct Level {
    FileStamp stamp;
    int height;
};

QList<Level> chain(const FileOperations& files, const QString& path) {
    QList<Level> found;
    if (path.isEmpty())
        return found;
    const auto up = [](const QString& at) {
        const qsizetype slash = at.lastIndexOf(QLatin1Char('/'));
        return slash <= 0 ? QStringLiteral("/") : at.left(slash);
    };
    QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    int height = 0;
    while (!files.stamp(at) && at != QLatin1String("/")) {
        at = up(at);
        ++height;
    }
    const QString canonical = QFileInfo(at).canonicalFilePath();
    if (!canonical.isEmpty())
        at = canonical;
    while (true) {
        if (const auto stamp = files.stamp(at))
            found << Level{*stamp, height};
        if (at == QLatin1String("/"))
            break;
        at = up(at);
        ++height;
    }
    return found;
}

// The metrics file the program writes: the setting's path while a regular
// file is there. A path that names no file yet is none of the program's
// files, and the metrics writer refuses it inside the drop folder instead;
// so whichever of the two settings came second is the one refused.
QString MetricsFolder(const FileOperations& files, const QString& setting) {
    const QString path = setting.trimmed();
    if (path.isEmpty() || QDir::isRelativePath(path))
        return {};
    const auto stamp = files.stamp(path);
    return stamp && !stamp->folder ? QFileInfo(path).absolutePath() : QString();
}

QString folderOf(const FolderRule& rule, const FileOperations& files, const Paths& paths,
                 const SettingCopies& settings) {
    switch (rule.place) {
        case Place::Fixed:
            return QString::fromLatin1(rule.path);
        case Place::Home:
            return paths.homeFolder;
        case Place::Messages:
            return paths.appDir.isEmpty() ? QString() : paths.messageFolder();
        case Place::Store:
            return paths.storeFile.isEmpty() ? QString()
                                             : QFileInfo(paths.storeFile).absolutePath();
        case Place::Program:
            return paths.appDir;
        case Place::Executable:
            return paths.executablePath.isEmpty() ? QString()
                                                  : QFileInfo(paths.executablePath).absolutePath();
        case Place::Metrics:
            return MetricsFolder(files, settings.metricsFile);
        case Place::Record:
            return paths.logFile.isEmpty() ? QString() : QFileInfo(paths.logFile).absolutePath();
    }
    return {};
}

bool meets(const FolderRule& rule, const FileOperations& files, const QList<Level>& drop,
           const QString& ruleFolder) {
    const QList<Level> target = chain(files, ruleFolder);
    // The rule's folder must exist for it to meet anything.
    if (target.isEmpty() || target.front().height != 0)
        return false;
    const FileStamp& folder = target.front().stamp;
    return std::any_of(drop.begin(), drop.end(), [&](const Level& level) {
        switch (rule.reach) {
            case Reach::Itself:
                return level.height == 0 && level.stamp.sameFileAs(folder);
            case Reach::Children:
                return level.height == 1 && level.stamp.sameFileAs(folder);
            case Reach::Below:
                return level.height >= 1 && level.stamp.sameFileAs(folder);
            case Reach::Holds:
                return level.height == 0 &&
                       std::any_of(target.begin() + 1, target.end(), [&](const Level& above) {
                           return above.stamp.sameFileAs(level.stamp);
                       });
        }
        return false;
    });
}

// Whether the folder, or a folder above it, is `outer`, by identity.
bool IsWithin(const QList<Level>& folder, const FileStamp& outer) {
    return std::any_of(folder.begin(), folder.end(),
                       [&](const Level& level) { return level.stamp.sameFileAs(outer); });
}

}  // namespace

DropFolderGuard::DropFolderGuard(const FileOperations& files, const Paths& paths,
                                 const SettingCopies& settings)
    : files_(files), paths_(paths), settings_(settings) {}

std::optional<QString> DropFolderGuard::refusal(const QString& folder) const {
    if (folder.isEmpty())
        return std::nullopt;
    if (QDir::isRelativePath(folder)) {
        return QStringLiteral(
            "é um caminho relativo, que dependeria da pasta em que o programa "
            "foi iniciado; informe o caminho completo, começando por \"/\"");
    }
    const QList<Level> drop = chain(files_, folder);
    for (const FolderRule& rule : kFolderRules) {
        const QString ruleFolder = folderOf(rule, files_, paths_, settings_);
        if (ruleFolder.isEmpty() || !meets(rule, files_, drop, ruleFolder))
            continue;
        if (rule.refusal == kAllowed)
            return std::nullopt;
        return QString::fromUtf8(rule.refusal);
    }
    return std::nullopt;
}

std::optional<QString> DropFolderGuard::metricsFileRefusal(const QString& path) const {
    const QString file = path.trimmed();
    if (file.isEmpty() || QDir::isRelativePath(file))
        return std::nullopt;
    const QList<Level> folder = chain(files_, QFileInfo(file).absolutePath());
    // A folder not made yet is placed by the folders above it that exist.
    const auto inside = [&](const QString& outer) {
        const auto stamp = outer.isEmpty() ? std::nullopt : files_.stamp(outer);
        return stamp && stamp->folder && IsWithin(folder, *stamp);
    };
    if (!paths_.appDir.isEmpty() && inside(paths_.messageFolder())) {
        return QStringLiteral(
            "o arquivo ficaria dentro da pasta de mensagens do programa, que guarda só a "
            "mensagem no ar; escolha um caminho fora dela");
    }
    // A drop folder the guard refuses is one whose files nothing moves.
    const QString& setting = settings_.dropFolder;
    if (!setting.isEmpty() && !refusal(setting) &&
        inside(ListedFolder(files_, setting).value_or(QString()))) {
        return QStringLiteral(
            "o arquivo ficaria dentro da pasta de reposição, cujos arquivos o programa move; "
            "escolha um caminho fora dela");
    }
    return std::nullopt;
}

}  // namespace quindra
