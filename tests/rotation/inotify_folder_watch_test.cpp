#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <optional>
#include <system_error>

#include "core/QtEventLoop.h"
#include "rotation/InotifyFolderWatch.h"
#include "rotation/ProcMountTableWatch.h"
#include "support/WaitFor.h"

using namespace quindra;
using namespace quindra::testing;

namespace {

using Change = FolderWatch::Change;

// The real inotify on a folder of the test's own, read through the Qt loop.
class InotifyWatch : public ::testing::Test {
protected:
    InotifyWatch() {
        folder = tmp.filePath(QStringLiteral("reposição"));
        QDir().mkpath(folder);
        watch.setHandler([this](const QList<FolderWatch::Event>& batch) {
            ++batches;
            events += batch;
        });
    }
    bool told(Change change, const QString& name = {}) {
        return waitFor(loop, [&] {
            for (const auto& e : events) {
                if (e.change == change && (name.isEmpty() || e.name == name))
                    return true;
            }
            return false;
        });
    }
    static void write(const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }

    QTemporaryDir tmp;
    QString folder;
    QtEventLoop loop;
    InotifyFolderWatch watch;
    QList<FolderWatch::Event> events;
    int batches = 0;
};

// A copy written in place, a file moved in: each told by its name; a folder
// made inside is no file and tells nothing.
TEST_F(InotifyWatch, TellsOfFilesWrittenOrMovedIn) {
    ASSERT_EQ(watch.watch(folder), std::nullopt);
    QDir(folder).mkdir(QStringLiteral("Ignorados"));
    write(folder + QStringLiteral("/promo.wav"));
    EXPECT_TRUE(told(Change::Arrived, QStringLiteral("promo.wav")));
    write(tmp.filePath(QStringLiteral("fora.mp3")));
    ASSERT_TRUE(QFile::rename(tmp.filePath(QStringLiteral("fora.mp3")),
                              folder + QStringLiteral("/dentro.mp3")));
    EXPECT_TRUE(told(Change::Arrived, QStringLiteral("dentro.mp3")));
    for (const auto& e : events)
        EXPECT_NE(e.name, QStringLiteral("Ignorados"));
}

// A writer at work is told by its writes, whoever it is, and the file is
// told as arrived once the writer closes it.
TEST_F(InotifyWatch, TellsOfWritesUntilTheWriterClosesTheFile) {
    ASSERT_EQ(watch.watch(folder), std::nullopt);
    const QString name = QStringLiteral("lenta.wav");
    const auto last = [&] {
        std::optional<Change> change;
        for (const auto& e : events) {
            if (e.name == name)
                change = e.change;
        }
        return change;
    };
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "RIFF", 4), 4);
    EXPECT_TRUE(told(Change::Written, name));
    EXPECT_EQ(last(), Change::Written);
    ASSERT_EQ(::write(fd, "WAVE", 4), 4);
    ::close(fd);
    EXPECT_TRUE(waitFor(loop, [&] { return last() == Change::Arrived; }));
}

TEST_F(InotifyWatch, TellsWhenTheFolderGoesAndFollowsTheNextOneOnly) {
    ASSERT_EQ(watch.watch(folder), std::nullopt);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_TRUE(told(Change::FolderGone));

    // Followed anew: the old folder's name tells nothing any more.
    const QString other = tmp.filePath(QStringLiteral("outra"));
    QDir().mkpath(other);
    ASSERT_EQ(watch.watch(other), std::nullopt);
    events.clear();
    QDir().mkpath(folder);
    write(folder + QStringLiteral("/velha.wav"));
    write(other + QStringLiteral("/nova.wav"));
    EXPECT_TRUE(told(Change::Arrived, QStringLiteral("nova.wav")));
    for (const auto& e : events)
        EXPECT_NE(e.name, QStringLiteral("velha.wav"));
}

// The folder's name comes to name another folder, or a link: told by the
// folder above, though the folder watched before hears nothing of it; the
// new folder, watched again, tells of its files.
class InotifyNames;

struct NameCase {
    const char* name;
    std::function<void(InotifyNames&)> before;  // done before the watch starts
    std::function<void(InotifyNames&)> away;    // told as the folder going
    std::function<void(InotifyNames&)> back;    // told as another folder under its name
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class InotifyNames : public InotifyWatch, public ::testing::WithParamInterface<NameCase> {
public:
    using InotifyWatch::folder;
    using InotifyWatch::tmp;
    QString other() const { return tmp.filePath(QStringLiteral("outra")); }
    void renameAway() { ASSERT_TRUE(QFile::rename(folder, tmp.filePath(QStringLiteral("velha")))); }
    void linkTo(const QString& target) {
        const QString made = tmp.filePath(QStringLiteral("novo-link"));
        ASSERT_TRUE(QFile::link(target, made));
        // Put in place in one step, as a tool that swaps a link does.
        ASSERT_EQ(
            ::rename(QFile::encodeName(made).constData(), QFile::encodeName(folder).constData()),
            0);
    }
};

TEST_P(InotifyNames, AnotherFolderUnderTheNameIsTold) {
    const NameCase& c = GetParam();
    ASSERT_TRUE(QDir().mkpath(other()));
    if (c.before)
        c.before(*this);
    ASSERT_EQ(watch.watch(folder), std::nullopt);
    if (c.away) {
        c.away(*this);
        EXPECT_TRUE(told(Change::FolderGone));
        events.clear();
    }
    c.back(*this);
    EXPECT_TRUE(told(Change::FolderGone));

    ASSERT_EQ(watch.watch(folder), std::nullopt);
    events.clear();
    write(folder + QStringLiteral("/promo.wav"));
    EXPECT_TRUE(told(Change::Arrived, QStringLiteral("promo.wav")));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, InotifyNames,
    ::testing::Values(
        NameCase{"RenamedAndMadeAgain", nullptr, [](InotifyNames& t) { t.renameAway(); },
                 [](InotifyNames& t) { ASSERT_TRUE(QDir().mkpath(t.folder)); }},
        NameCase{"DeletedAndMadeAgain", nullptr,
                 [](InotifyNames& t) { ASSERT_TRUE(QDir(t.folder).removeRecursively()); },
                 [](InotifyNames& t) { ASSERT_TRUE(QDir().mkpath(t.folder)); }},
        NameCase{"SwappedForALink", nullptr, [](InotifyNames& t) { t.renameAway(); },
                 [](InotifyNames& t) { t.linkTo(t.other()); }},
        // A link pointed elsewhere leaves the folder it named untouched:
        // only its name tells.
        NameCase{"ALinkPointedElsewhere",
                 [](InotifyNames& t) {
                     const QString first = t.tmp.filePath(QStringLiteral("primeira"));
                     ASSERT_TRUE(QDir(t.folder).removeRecursively());
                     ASSERT_TRUE(QDir().mkpath(first));
                     ASSERT_TRUE(QFile::link(first, t.folder));
                 },
                 nullptr, [](InotifyNames& t) { t.linkTo(t.other()); }}),
    [](const auto& info) { return std::string(info.param.name); });

// More changes than the kernel keeps while nobody reads them: the overflow
// is told, and everything read at once comes as one batch.
TEST_F(InotifyWatch, TellsOfAnOverflowInOneBatch) {
    ASSERT_EQ(watch.watch(folder), std::nullopt);
    const QByteArray partial = QFile::encodeName(folder + QStringLiteral("/x.part"));
    for (int i = 0; i < 10000; ++i) {
        const int fd = ::open(partial.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        ::unlink(partial.constData());
    }
    EXPECT_TRUE(told(Change::Overflow));
    EXPECT_EQ(batches, 1);
}

TEST_F(InotifyWatch, RefusesAFolderThatIsNotThere) {
    const auto refusal = watch.watch(tmp.filePath(QStringLiteral("nenhuma")));
    ASSERT_TRUE(refusal.has_value());
    EXPECT_FALSE(refusal->networkShare);
    EXPECT_EQ(refusal->reason, QString::fromStdString(std::generic_category().message(ENOENT)));
}

// Mounting needs a mount namespace of the test's own, so that nothing of the
// machine's is touched: each case runs again inside `unshare`, as root of a
// user namespace, where the machine allows one; elsewhere it is skipped.
class MountOver : public InotifyWatch {
protected:
    static bool inside() { return qEnvironmentVariableIsSet("QUINDRA_TEST_IN_MOUNT_NAMESPACE"); }
    static bool unshareWorks() {
        QProcess p;
        p.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")});
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }
    // Runs the current case inside a mount namespace; its output is shown.
    static void runInside() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUINDRA_TEST_IN_MOUNT_NAMESPACE"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("unshare"),
                {QStringLiteral("-rm"), QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                 QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QString::fromUtf8(info->test_suite_name()),
                          QString::fromUtf8(info->name()))});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QByteArray out = p.readAll();
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    }
    void mount(const QString& source, const QString& type, unsigned long flags) {
        ASSERT_EQ(
            ::mount(QFile::encodeName(source).constData(), QFile::encodeName(folder).constData(),
                    type.isEmpty() ? nullptr : QFile::encodeName(type).constData(), flags, nullptr),
            0)
            << std::generic_category().message(errno);
        mounted = true;
    }
    ~MountOver() override {
        if (mounted)
            ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    }
    // A change told since the last one asked for.
    bool mountsChanged() {
        const bool told = waitFor(loop, [&] { return tableChanges > 0; });
        tableChanges = 0;
        return told;
    }

    ProcMountTableWatch table;
    int tableChanges = 0;
    bool mounted = false;
};

// A file system mounted over the watched folder is told by the mount table
// at once (the folder watched before hears nothing of the files written
// there); watched again, the mount tells of its files; taken off, it is told
// both by the mount table and by the watch of the mount's folder.
TEST_F(MountOver, TheFolderIsToldAndFollowed) {
    if (!inside()) {
        if (!unshareWorks())
            GTEST_SKIP() << "no user and mount namespaces here";
        return runInside();
    }
    table.setHandler([this] { ++tableChanges; });
    ASSERT_TRUE(table.start());
    ASSERT_EQ(watch.watch(folder), std::nullopt);

    mount(QStringLiteral("quindra-teste"), QStringLiteral("tmpfs"), 0);
    EXPECT_TRUE(mountsChanged());
    write(folder + QStringLiteral("/sob.wav"));
    ASSERT_EQ(watch.watch(folder), std::nullopt);
    write(folder + QStringLiteral("/promo.wav"));
    EXPECT_TRUE(told(Change::Arrived, QStringLiteral("promo.wav")));
    for (const auto& e : events)
        EXPECT_NE(e.name, QStringLiteral("sob.wav"));

    events.clear();
    ASSERT_EQ(::umount2(QFile::encodeName(folder).constData(), 0), 0);
    mounted = false;
    EXPECT_TRUE(mountsChanged());
    EXPECT_TRUE(told(Change::FolderGone));
}

// A bind mount of another folder over it, and nothing else: one change told
// per mount, none while the table stands still.
TEST_F(MountOver, ABindMountIsToldOnce) {
    if (!inside()) {
        if (!unshareWorks())
            GTEST_SKIP() << "no user and mount namespaces here";
        return runInside();
    }
    const QString other = tmp.filePath(QStringLiteral("outra"));
    ASSERT_TRUE(QDir().mkpath(other));
    table.setHandler([this] { ++tableChanges; });
    ASSERT_TRUE(table.start());
    mount(other, {}, MS_BIND);
    EXPECT_TRUE(mountsChanged());
    EXPECT_FALSE(waitFor(
        loop, [&] { return tableChanges > 0; }, std::chrono::milliseconds(300)));
}

struct FileSystemCase {
    const char* name;
    long type;
    bool network;
};

class NetworkShares : public ::testing::TestWithParam<FileSystemCase> {};

TEST_P(NetworkShares, AreToldFromLocalDisks) {
    EXPECT_EQ(InotifyFolderWatch::isNetworkShare(GetParam().type), GetParam().network);
}

INSTANTIATE_TEST_SUITE_P(Types, NetworkShares,
                         ::testing::Values(FileSystemCase{"Nfs", 0x6969, true},
                                           FileSystemCase{"Cifs", 0xFF534D42L, true},
                                           FileSystemCase{"Smb2", 0xFE534D42L, true},
                                           FileSystemCase{"FuseSshfs", 0x65735546, true},
                                           FileSystemCase{"NineP", 0x01021997, true},
                                           FileSystemCase{"Ext4", 0xEF53, false},
                                           FileSystemCase{"Tmpfs", 0x01021994, false},
                                           FileSystemCase{"Btrfs", 0x9123683EL, false},
                                           FileSystemCase{"Xfs", 0x58465342, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
