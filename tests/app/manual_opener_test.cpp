/*
 * Tests how the manual is found and shown. ManualOpener walks a list of candidate places, hands
 * the first file that exists to a DocumentViewer, and writes one status line when there is no
 * display, no file, or the viewer reports that nothing opened it. A parameterised table drives
 * that choice with a viewer that answers at once. PlacesBeside is checked for the order of its
 * four places. XdgDocumentViewer is run against a shell-script xdg-open put first on PATH, to
 * check that its answer comes only through the event loop. The tray's Manual item is followed
 * through a whole Shell.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <optional>

#include "app/ManualOpener.h"
#include "support/FakeLog.h"
#include "support/ShellRig.h"
#include "support/WaitFor.h"
#include "window/DocumentViewer.h"

namespace quindra::testing {
namespace {

// Answers at once, as xdg-open's end would later.
class FakeViewer final : public DocumentViewer {
public:
    // Records the file and answers before returning, so the opener reacts inside show itself and
    // the table cases need no event loop.
    void show(const QString& file, Shown answer) override {
        shown << file;
        answer(opens);
    }
    // Every file show was given, in order; a case expects at most one.
    QStringList shown;
    // The answer given to every call; false is a desktop where nothing opens the file.
    bool opens = true;
};

// Makes the parent folders, then opening for writing creates the empty file, which is closed when
// f leaves scope.
void Touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// One table row: which of the two places hold a file, whether there is a display and whether the
// viewer opens it, against the place expected shown and the status line expected.
struct ManualCase {
    const char* name;
    bool display;
    bool installed;  // the first place holds the manual
    bool buildTree;  // the second place holds it
    bool viewerOpens;
    // An index into the test's list of places.
    int shownPlace;    // -1: nothing shown
    const char* line;  // the status line, or nullptr
};

class ManualOpening : public ::testing::TestWithParam<ManualCase> {};

TEST_P(ManualOpening, ShowsTheFirstManualThereIsOrSaysWhatStoodInTheWay) {
    const ManualCase& c = GetParam();
    QTemporaryDir tmp;
    // Two candidate places inside the temporary folder, in the order the opener tries them.
    const QStringList places{tmp.path() + QStringLiteral("/usr/share/doc/quindra/espera.html"),
                             tmp.path() + QStringLiteral("/build/dist/espera.html")};
    if (c.installed)
        Touch(places[0]);
    if (c.buildTree)
        Touch(places[1]);
    FakeViewer viewer;
    viewer.opens = c.viewerOpens;
    FakeLog log;

    // Without a display the opener gets a null viewer. The opener is a temporary that lives only
    // through open(), which works here because the fake answers before show returns.
    ManualOpener(c.display ? &viewer : nullptr, places, log).open();

    if (c.shownPlace < 0)
        EXPECT_TRUE(viewer.shown.isEmpty());
    else
        EXPECT_EQ(viewer.shown, QStringList{places[c.shownPlace]});
    if (!c.line) {
        EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();
    } else {
        ASSERT_EQ(log.lines.size(), 1);
        // The shown file replaces %1; value(0) gives an empty string when nothing was shown, as in
        // NoDisplay and Missing.
        EXPECT_EQ(log.lines[0], QString::fromUtf8(c.line).arg(viewer.shown.value(0)));
    }
}

// Case names come from the name field. Missing has neither place, so nothing is shown though the
// viewer would open it. BuildTree has only the second place, and that one is shown.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManualOpening,
    ::testing::Values(
        ManualCase{"Installed", true, true, true, true, 0, nullptr},
        ManualCase{"BuildTree", true, false, true, true, 1, nullptr},
        ManualCase{"NoDisplay", false, true, true, true, -1,
                   "O manual não é aberto sem tela. Ele também pode ser lido com \"man espera\"."},
        ManualCase{"Missing", true, false, false, true, -1,
                   "O manual não foi encontrado nesta instalação. Ele também pode ser lido com "
                   "\"man espera\"."},
        ManualCase{"NoViewer", true, true, false, false, 0,
                   "Nenhum navegador ou visualizador abriu o manual %1. Ele também pode ser lido "
                   "com \"man espera\"."}),
    [](const auto& info) { return std::string(info.param.name); });

// The program opens the operator's guide, from an installation or from its
// build tree; the manual page's HTML form only where no guide is.
TEST(ManualPlaces, TheGuideComesFirstAndTheBuildTreeHasIt) {
    // The installed places come before the build tree's, and the guide comes before the manual
    // page in each.
    EXPECT_EQ(ManualOpener::PlacesBeside(QStringLiteral("/usr/bin")),
              (QStringList{QStringLiteral("/usr/share/doc/quindra/guia/index.html"),
                           QStringLiteral("/dist/guia/index.html"),
                           QStringLiteral("/usr/share/doc/quindra/espera.html"),
                           QStringLiteral("/dist/espera.html")}));
    // With the program's real folder, the build-tree guide and page at indexes 1 and 3 must exist
    // as files.
    const QStringList beside = ManualOpener::PlacesBeside(QStringLiteral(QUINDRA_PROGRAM_DIR));
    ASSERT_EQ(beside.size(), 4);
    EXPECT_TRUE(QFileInfo(beside[1]).isFile()) << beside[1].toStdString();
    EXPECT_TRUE(QFileInfo(beside[3]).isFile()) << beside[3].toStdString();
}

// The desktop's choice is xdg-open's: it gets the file, and its exit status
// says whether anything opened it (3: nothing can); it is watched, never
// waited for.
TEST(XdgDocumentViewer, ReadsXdgOpensExitStatusWithoutWaitingForIt) {
    QTemporaryDir tmp;
    const QString bin = tmp.path() + QStringLiteral("/bin");
    QDir().mkpath(bin);
    const QString record = tmp.path() + QStringLiteral("/opened");
    QFile script(bin + QStringLiteral("/xdg-open"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script appends its one argument, quoted, to the record file, and exits 3 for any path
    // containing sem-visualizador, 0 otherwise.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n"
                                "case \"$1\" in *sem-visualizador*) exit 3;; esac\n")
                     .arg(record)
                     .toUtf8());
    script.close();
    // Owner execute permission lets the script be started through PATH.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    int argc = 0;
    // Qt allows one application object per process, so one is made only when the test binary has
    // none.
    std::optional<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app.emplace(argc, nullptr);
    QtEventLoop loop;
    const QString manual = tmp.path() + QStringLiteral("/manual de uso.html");
    const QString unopened = tmp.path() + QStringLiteral("/sem-visualizador.html");
    const struct {
        const char* what;
        QString path;
        QString file;
        bool opened;
    } cases[] = {
        {"opened", bin, manual, true},
        {"nothing on the desktop opens it", bin, unopened, false},
        {"no xdg-open at all", tmp.path() + QStringLiteral("/nothing-here"), manual, false},
    };
    // PATH is changed only around show and restored right after. The third case's PATH has no
    // xdg-open at all.
    const QByteArray savedPath = qgetenv("PATH");
    for (const auto& c : cases) {
        XdgDocumentViewer viewer;
        std::optional<bool> answer;
        qputenv("PATH", c.path.toLocal8Bit());
        viewer.show(c.file, [&](bool opened) { answer = opened; });
        qputenv("PATH", savedPath);
        // No answer may come from inside show, even when the start fails outright in the third
        // case; it must arrive through the loop.
        EXPECT_FALSE(answer) << c.what << ": answered before the loop ran";
        EXPECT_TRUE(waitFor(loop, [&] { return answer.has_value(); })) << c.what;
        EXPECT_EQ(answer, std::optional(c.opened)) << c.what;
    }
    QFile opened(record);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly)) << "xdg-open never ran";
    // Only the first two cases ran the script. Each line is one argument, with the space in the
    // manual's name kept in one piece.
    EXPECT_EQ(QString::fromUtf8(opened.readAll()),
              manual + QLatin1Char('\n') + unopened + QLatin1Char('\n'));
}

// The tray's "Manual" reaches the opener; a program without a display says
// so in the status log.
TEST(ManualFromTheTray, WithoutADisplayTheMenuItemWritesOneLine) {
    // A whole Shell on fakes; the menu item must end in the opener's no-display line.
    ShellRig rig;
    FakeWindow window;
    Shell shell(rig.ports(), window);
    window.shell = &shell;
    shell.start();
    // Lines written while starting are dropped, so the count below is the menu item's alone.
    window.log.lines.clear();
    ASSERT_TRUE(window.trayIcon.onManual);
    window.trayIcon.onManual();
    EXPECT_EQ(window.log.lines.filter(QStringLiteral("O manual não é aberto sem tela.")).size(), 1)
        << window.log.lines.join('\n').toStdString();
}

}  // namespace
}  // namespace quindra::testing
