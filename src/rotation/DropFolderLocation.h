#pragma once

#include <QString>
#include <optional>

#include "rotation/FileOperations.h"

#include "core/ReportOnce.h"
#include "rotation/DropFolderGuard.h"

namespace quindra {

class FileOperations;
class MessageLog;
struct Paths;
struct SettingCopies;

// Where the drop folder is: the folder the setting names (or the folder of
// the file it names), kept for when the path names nothing any more; the
// default folder while a setting that named nothing at start (a share not
// mounted yet) is awaited; never a folder the guard refuses. Only the
// default folder is ever made. What keeps a check from using a folder is
// said once, until it changes.
class DropFolderLocation {
public:
    DropFolderLocation(FileOperations& files, const Paths& paths, const SettingCopies& settings,
                       MessageLog& log);

    // Takes the drop folder from the setting's path and keeps it for when
    // the path names nothing any more (a chosen file a swap has taken away).
    void pointAt(const QString& path);
    // Start-up: the folder to look into first, or empty. A setting that
    // names nothing is kept: the default folder serves, said in one line,
    // until the setting's folder exists.
    QString startWith(const QString& setting);
    // The folder the setting means, when the guard allows it; empty when it
    // means none.
    QString meantBy(const QString& setting) const;

    // A check's question: has the setting stood since the previous check?
    // A setting typed on its way ("/home/op/" before "/home/op/espera") is
    // used only once it has stood for a whole check.
    bool settingStood();
    // The setting is the one the last check saw.
    bool settingAsLastChecked() const;
    // The folder a check uses; empty when none can be used now.
    QString folder();
    // The folder's path still names the folder that `folder()` last allowed:
    // no mount over it or taken off, no other folder or link in its place.
    bool stillAsJudged(const QString& folder) const;

    std::optional<QString> refusal(const QString& folder) const { return guard_.refusal(folder); }
    std::optional<QString> metricsFileRefusal(const QString& path) const {
        return guard_.metricsFileRefusal(path);
    }

private:
    void remember(const QString& setting);
    QString usable(const QString& folder);
    bool refused(const QString& folder);
    QString defaultFolder() const;
    void makeDefaultFolder();

    FileOperations& files_;
    const Paths& paths_;
    const SettingCopies& settings_;
    MessageLog& log_;
    DropFolderGuard guard_;
    ReportOnce report_;

    QString lastSetting_;   // the drop-folder setting as the previous check saw it
    QString knownSetting_;  // the last drop-folder setting that named something
    QString knownFolder_;   // and the folder it meant
    QString awaited_;       // the setting that named nothing at start, while the default serves
    QString judged_;        // the folder last allowed
    std::optional<FileStamp> judgedStamp_;  // and what its path named then
};

}  // namespace quindra
