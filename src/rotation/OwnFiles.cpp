#include "rotation/OwnFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <optional>

#include "core/Runtime.h"
#include "rotation/FileOperations.h"

namespace quindra {

namespace {

// A file the program writes, by its folder and what its names look like.
struct Written {
    QString folder;
    QRegularExpression names;
};

std::optional<Written> WrittenAt(const QString& path, const QString& pattern) {
    const QString file = path.trimmed();
    if (file.isEmpty() || QDir::isRelativePath(file))
        return std::nullopt;
    const QFileInfo info(file);
    const QString name = QRegularExpression::escape(info.fileName());
    return Written{info.absolutePath(),
                   QRegularExpression(QRegularExpression::anchoredPattern(pattern.arg(name)))};
}

}  // namespace

OwnFiles::OwnFiles(const FileOperations& files, const Paths& paths, const SettingCopies& settings)
    : files_(files), paths_(paths), settings_(settings) {}

void OwnFiles::leaveOut(const QString& folder, QStringList& names) const {
    const auto listed = files_.stamp(folder);
    if (!listed || names.isEmpty())
        return;
    // The metrics file and the hidden temporary it is written to first
    // (mkstemp's six characters); the record and its numbered copies.
    const std::optional<Written> written[] = {
        WrittenAt(settings_.metricsFile, QStringLiteral("%1|\\.%1\\.[A-Za-z0-9]{6}")),
        WrittenAt(paths_.logFile, QStringLiteral("%1(\\.[0-9]+)?")),
    };
    for (const auto& own : written) {
        if (!own)
            continue;
        const auto stamp = files_.stamp(own->folder);
        if (!stamp || !stamp->sameFileAs(*listed))
            continue;
        names.removeIf([&](const QString& name) { return own->names.match(name).hasMatch(); });
    }
}

}  // namespace quindra
