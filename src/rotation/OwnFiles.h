#pragma once

#include <QString>
#include <QStringList>

namespace quindra {

class FileOperations;
struct Paths;
struct SettingCopies;

// The files the program writes itself, wherever the settings put them: the
// metrics file and its temporary, the status record's file and its rotated
// copies. Whatever folder the rotation lists, it never moves or deletes them.
class OwnFiles {
public:
    OwnFiles(const FileOperations& files, const Paths& paths, const SettingCopies& settings);

    // Takes the program's own files out of the names listed in `folder`.
    void leaveOut(const QString& folder, QStringList& names) const;

private:
    const FileOperations& files_;
    const Paths& paths_;
    const SettingCopies& settings_;
};

}  // namespace quindra
