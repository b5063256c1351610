/*
 * Carries out the rotation's file work on Linux system calls and Qt's file classes: copying,
 * writing to disk, renaming, deleting, making and syncing folders, stamping and listing files, and
 * asking about write access, name length, open writers and equal content. Each method stands alone
 * and keeps no state between calls. The methods that change files throw FileError with a
 * Portuguese line that gives the path through ShownName and the system's own reason. The methods
 * that only ask return empty, false or a default instead.
 */
#include "rotation/LinuxFileOperations.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <climits>
#include <memory>
#include <system_error>

#include "core/ShownName.h"
#include "core/UniqueFd.h"

namespace quindra {

namespace {

// Both copy and sameContent read in blocks of this size (64 KiB), so a large file is never held
// whole in memory.
constexpr qint64 kBlockBytes = 64 * 1024;

// Turns an errno value into the system's text, for example ENOENT into "No such file or
// directory".
QString reason(int error) {
    return QString::fromStdString(std::generic_category().message(error));
}

// Qt's encoding of the path into the local file name bytes that the system calls take.
QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Joins seconds and nanoseconds into one count: 2 s and 500 ns give 2000000500.
std::int64_t ns(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Lets unique_ptr close the opendir handle on every way out of list, including a throw.
struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// Closes and deletes a half-written copy on every way out but commit().
class PartialCopy {
public:
    explicit PartialCopy(QFile& out) : out_(out) {}
    // The file is closed before it is removed. If a throw comes before commit, the truncated file
    // under `to` is gone, whatever stood there before the copy.
    ~PartialCopy() {
        if (!committed_) {
            out_.close();
            QFile::remove(out_.fileName());
        }
    }
    PartialCopy(const PartialCopy&) = delete;
    PartialCopy& operator=(const PartialCopy&) = delete;
    void commit() { committed_ = true; }

private:
    QFile& out_;
    bool committed_ = false;
};

// A stateless decoder judges each name alone. Bytes that are not valid UTF-8, such as a lone 0xE9,
// give nullopt rather than replacement characters.
std::optional<QString> decodedName(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return name;
}

}  // namespace

void LinuxFileOperations::copy(const QString& from, const QString& to) {
    const auto failed = [&](const QString& why) {
        return FileError(QStringLiteral("Não foi possível copiar %1 para %2: %3")
                             .arg(ShownName(from), ShownName(to), why));
    };
    // A folder is refused with EISDIR's text before anything is opened.
    if (QFileInfo(from).isDir())
        throw failed(reason(EISDIR));
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw failed(in.errorString());
    QFile out(to);
    // Unbuffered, so a full disk shows at the write that hits it.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw failed(out.errorString());
    PartialCopy partial(out);
    while (true) {
        // At end of file read returns an empty block. The error is checked first, so a failed read
        // is never taken for the end.
        const QByteArray block = in.read(kBlockBytes);
        if (in.error() != QFileDevice::NoError)
            throw failed(in.errorString());
        if (block.isEmpty())
            break;
        // A short write counts as a failure too, and so does a full disk.
        if (out.write(block) != block.size())
            throw failed(out.errorString());
    }
    // Closing can still report a write failure. The copy is committed only after close succeeds.
    out.close();
    if (out.error() != QFileDevice::NoError)
        throw failed(out.errorString());
    partial.commit();
}

void LinuxFileOperations::flushFile(const QString& path) {
    // Flushes the file's data through a read-only descriptor. A failed open and a failed fsync
    // give the same line, with errno from whichever call failed.
    const UniqueFd file(::open(native(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!file.ok() || ::fsync(file.get()) != 0) {
        throw FileError(QStringLiteral("Não foi possível gravar no disco o arquivo %1: %2")
                            .arg(ShownName(path), reason(errno)));
    }
}

void LinuxFileOperations::rename(const QString& from, const QString& to) {
    // Within one file system rename replaces an existing `to` in one step. Across file systems it
    // fails with EXDEV.
    if (::rename(native(from).constData(), native(to).constData()) != 0) {
        throw FileError(QStringLiteral("Não foi possível renomear %1 para %2: %3")
                            .arg(ShownName(from), ShownName(to), reason(errno)));
    }
}

// For names that are not UTF-8 (list's undecodableNames): the raw bytes are joined to the encoded
// folder. The line shows them percent-encoded, with "/" and space left as they are, so byte 0xE9
// shows as %E9.
void LinuxFileOperations::renameBytes(const QString& folder, const QByteArray& from,
                                      const QString& to) {
    const QByteArray source = native(folder) + '/' + from;
    if (::rename(source.constData(), native(to).constData()) != 0) {
        throw FileError(QStringLiteral("Não foi possível renomear %1 para %2: %3")
                            .arg(QString::fromLatin1(from.toPercentEncoding("/ ")), ShownName(to),
                                 reason(errno)));
    }
}

void LinuxFileOperations::remove(const QString& path) {
    // unlink deletes a file or a link, never a folder.
    if (::unlink(native(path).constData()) != 0)
        throw FileError(
            QStringLiteral("Não foi possível apagar %1: %2").arg(ShownName(path), reason(errno)));
}

void LinuxFileOperations::makeFolder(const QString& path) {
    // mkpath makes every missing parent. The isDir check requires that a folder really stands at
    // the path afterwards.
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        throw FileError(QStringLiteral("Não foi possível criar a pasta %1").arg(ShownName(path)));
}

void LinuxFileOperations::syncFolder(const QString& path) {
    // Syncing the folder writes its entries (a rename, a new name) to disk. O_DIRECTORY makes the
    // open fail when the path is not a folder.
    const UniqueFd dir(::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok() || ::fsync(dir.get()) != 0) {
        throw FileError(QStringLiteral("Não foi possível gravar no disco a pasta %1: %2")
                            .arg(ShownName(path), reason(errno)));
    }
}

std::optional<FileStamp> LinuxFileOperations::stamp(const QString& path) const {
    struct stat st {};
    // An empty path returns nullopt without a system call. stat follows links, so a link's stamp
    // is its target's.
    if (path.isEmpty() || ::stat(native(path).constData(), &st) != 0)
        return std::nullopt;
    return FileStamp{.size = static_cast<std::int64_t>(st.st_size),
                     .modifiedNs = ns(st.st_mtim),
                     .changedNs = ns(st.st_ctim),
                     .device = static_cast<std::uint64_t>(st.st_dev),
                     .inode = static_cast<std::uint64_t>(st.st_ino),
                     .folder = S_ISDIR(st.st_mode),
                     .links = static_cast<std::uint64_t>(st.st_nlink)};
}

FolderEntries LinuxFileOperations::list(const QString& folder) const {
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(native(folder).constData()));
    if (!dir) {
        throw FileError(QStringLiteral("Não foi possível ler a pasta %1: %2")
                            .arg(ShownName(folder), reason(errno)));
    }
    FolderEntries entries;
    const int fd = ::dirfd(dir.get());
    while (true) {
        // readdir leaves errno alone at the end of the folder. Zeroing errno first tells that end
        // apart from a failed read.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) {
                throw FileError(QStringLiteral("Não foi possível ler a pasta %1: %2")
                                    .arg(ShownName(folder), reason(errno)));
            }
            break;
        }
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // Links are followed: a link to a file counts as that file; a broken
        // link, a link loop, a pipe or a device is no file to take.
        struct stat st {};
        // fstatat works relative to the open folder's descriptor, so the path is not built again.
        // Flags 0 make it follow links.
        if (::fstatat(fd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        const auto text = decodedName(name);
        // A name beginning with a dot, such as the staged ".nova-mensagem.tmp", is hidden. A
        // hidden name that is not UTF-8 is dropped altogether; a visible one is kept as bytes.
        if (name.startsWith('.')) {
            if (text)
                entries.hiddenNames << *text;
        } else if (text) {
            entries.names << *text;
        } else {
            entries.undecodableNames << name;
        }
    }
    return entries;
}

std::optional<QString> LinuxFileOperations::refusesWrites(const QString& folder) const {
    // Making, renaming or deleting an entry in a folder needs both write and search permission on
    // it. The answer is the reason text, or nullopt when both are granted.
    if (::access(native(folder).constData(), W_OK | X_OK) != 0)
        return reason(errno);
    return std::nullopt;
}

int LinuxFileOperations::longestName(const QString& folder) const {
    // pathconf returns -1 both for "no limit" and for a failure, and errno is cleared to keep them
    // apart. Both cases give NAME_MAX, which is 255. A larger limit is capped at INT_MAX.
    errno = 0;
    const long max = ::pathconf(native(folder).constData(), _PC_NAME_MAX);
    // No limit known: the one every Linux file system keeps.
    return max > 0 ? static_cast<int>(std::min<long>(max, INT_MAX)) : NAME_MAX;
}

// A read lease is refused while any process has the file open for writing.
// It is taken and given back at once; should a writer open the file in that
// moment, the kernel tells the holder with a signal, which is SIGURG here (its
// default is to be ignored) rather than SIGIO (whose default ends the
// program). Leases need the file's owner or CAP_LEASE, and some file systems
// (network shares among them) have none: then nothing is known.
bool LinuxFileOperations::hasWriters(const QString& path) const {
    // O_NONBLOCK makes the open fail at once, instead of waiting, while another process holds a
    // lease on the file. That case gives false.
    const UniqueFd fd(::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.ok() || ::fcntl(fd.get(), F_SETSIG, SIGURG) != 0)
        return false;
    // The lease is granted only when no writer has the file open. Any failure other than EAGAIN,
    // such as EACCES or EINVAL, leaves the question open and gives false.
    if (::fcntl(fd.get(), F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd.get(), F_SETLEASE, F_UNLCK);
        return false;
    }
    return errno == EAGAIN;
}

bool LinuxFileOperations::sameContent(const QString& a, const QString& b) const {
    QFile first(a);
    QFile second(b);
    // A file that cannot be opened, or a difference in size, gives false without any reading.
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) ||
        first.size() != second.size())
        return false;
    while (true) {
        const QByteArray block = first.read(kBlockBytes);
        if (block != second.read(kBlockBytes) || first.error() != QFileDevice::NoError ||
            second.error() != QFileDevice::NoError)
            return false;
        // Both files end together, since their sizes matched. For example two 100 KiB files
        // compare a 64 KiB block, then a 36 KiB block, then two empty reads, and give true.
        if (block.isEmpty())
            return true;
    }
}

}  // namespace quindra
