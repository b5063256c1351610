#pragma once

#include <QString>
#include <optional>

namespace quindra {

class FileOperations;
struct Paths;
struct SettingCopies;

// Decides whether a folder may serve as the drop folder, whose files the
// watch moves and deletes: never a folder of the program's own files (its
// messages, settings, status record and metrics) or one that holds them,
// never the system's folders, never a home folder itself or another user's,
// never a relative path (it would mean whatever folder the program was
// started in). Folders are compared by identity (device and inode), so an
// alias, a link, a bind mount or another letter case on a case-insensitive
// file system is the folder it names. A folder that does not exist yet is
// judged by the folders above it.
//
// The same holds from the other side for the metrics file, which the
// program writes and so must never find among the files it moves.
class DropFolderGuard {
public:
    // `settings` as they stand at each question: the drop folder and the
    // metrics file may change in either order.
    DropFolderGuard(const FileOperations& files, const Paths& paths, const SettingCopies& settings);

    // Why the folder is refused, completing "... não pode ser usada porque";
    // nothing when it may be used.
    std::optional<QString> refusal(const QString& folder) const;

    // Why the metrics file may not be written at the path: it would lie in
    // the message folder or in the drop folder, at any depth. Nothing when
    // it may, as far as this guard knows.
    std::optional<QString> metricsFileRefusal(const QString& path) const;

private:
    const FileOperations& files_;
    const Paths& paths_;
    const SettingCopies& settings_;
};

}  // namespace quindra
