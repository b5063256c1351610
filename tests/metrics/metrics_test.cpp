/*
 * Tests the metrics side of the program: PrometheusText turns a LineFigures into exposition text,
 * MetricsFile writes that text to a path only when the path and any file already there are the
 * program's own, and LineMetrics follows the line's changes and rewrites the file on a virtual
 * loop against a fake clock. Each test reads the file back and compares its sample lines, so the
 * order and spelling of the figures matter but the comment lines do not. In the LineMetrics tests
 * a path set with setPath is first written only after LineMetrics::kPathSettleMs of loop time, and
 * the file is then rewritten every kRewriteMs as well as on each change.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <optional>

#include "core/VirtualEventLoop.h"
#include "metrics/LineMetrics.h"
#include "metrics/MetricsFile.h"
#include "metrics/PrometheusText.h"
#include "support/FakeClock.h"
#include "support/FakeLog.h"

namespace quindra::testing {
namespace {

QString Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<none>");
}

// The ASSERT here ends only this helper, not the calling test, so a failed open shows up later as
// a wrong file content.
void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The samples only, as a scrape reads them.
QStringList Samples(const QString& text) {
    // Drops the HELP and TYPE lines starting with '#' and any empty line, leaving the name and
    // value lines in their written order.
    QStringList out;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.startsWith(QLatin1Char('#')))
            out << line;
    return out;
}

TEST(PrometheusText, EveryFigureOnceWithItsTypeAndTheNameEscapedAsALabel) {
    LineFigures f;
    f.onAir = true;
    f.hardwarePresent = true;
    f.message = QStringLiteral("Promo \"Natal\"\\2026\n.wav");
    f.onAirSeconds = 3725;
    f.swaps = 3;
    f.offAirEvents = 1;
    f.soundFaults = 2;
    f.lastSwapUnixSeconds = 1796997600;
    f.writtenUnixSeconds = 1796997660;
    const QString text = PrometheusText(f);
    EXPECT_TRUE(text.startsWith(kPrometheusFileMark));
    EXPECT_EQ(Samples(text),
              (QStringList{QStringLiteral("quindra_on_air 1"),
                           QStringLiteral("quindra_hardware_present 1"),
                           QStringLiteral("quindra_message_info{file=\"Promo \\\"Natal\\\"\\\\2026"
                                          "\\n.wav\"} 1"),
                           QStringLiteral("quindra_on_air_seconds_total 3725"),
                           QStringLiteral("quindra_swaps_total 3"),
                           QStringLiteral("quindra_off_air_events_total 1"),
                           QStringLiteral("quindra_sound_faults_total 2"),
                           QStringLiteral("quindra_last_swap_timestamp_seconds 1796997600"),
                           QStringLiteral("quindra_written_timestamp_seconds 1796997660")}));
    EXPECT_TRUE(text.contains(QStringLiteral("# TYPE quindra_swaps_total counter\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("# TYPE quindra_on_air gauge\n")));

    // Nothing on air and no swap yet: no made-up name or time.
    const QStringList idle = Samples(PrometheusText(LineFigures{}));
    EXPECT_TRUE(idle.filter(QStringLiteral("quindra_message_info")).isEmpty());
    EXPECT_TRUE(idle.filter(QStringLiteral("quindra_last_swap")).isEmpty());
    EXPECT_TRUE(idle.filter(QStringLiteral("quindra_written")).isEmpty());
    EXPECT_TRUE(idle.contains(QStringLiteral("quindra_on_air 0")));
}

class MetricsFileTest : public ::testing::Test {
protected:
    QString at(const char* name) const { return dir.path() + QLatin1Char('/') + name; }
    // Hidden and system entries are listed too, so that a temporary file left beside the target by
    // a write would be caught.
    QStringList leftovers() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    QTemporaryDir dir;
};

// MetricsFile::write returns an empty string on success and the text of the problem otherwise.
TEST_F(MetricsFileTest, WritesAWholeFileReadableByTheCollectorAndReplacesItsOwn) {
    const QString path = at("quindra.prom");
    ASSERT_TRUE(MetricsFile::write(path, kPrometheusFileMark + QStringLiteral("a 1\n")).isEmpty());
    ASSERT_TRUE(MetricsFile::write(path, kPrometheusFileMark + QStringLiteral("a 2\n")).isEmpty());
    EXPECT_EQ(Read(path), kPrometheusFileMark + QStringLiteral("a 2\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Mode 0644 lets the collector, running as another user, read the file.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("quindra.prom")});
}

// Whatever the setting names, a file the program did not write stays as it is.
TEST_F(MetricsFileTest, RefusesPathsAndFilesThatAreNotItsOwn) {
    // A .prom file without the program's mark at its start is foreign and must be refused.
    Write(at("alheio.prom"), "node_custom 1\n");
    // This target carries the mark, but the link below to it must still be refused: a symlink
    // counts as a file that is not the program's own.
    Write(at("alvo"), kPrometheusFileMark.toUtf8());
    ASSERT_EQ(::symlink(QFile::encodeName(at("alvo")).constData(),
                        QFile::encodeName(at("link.prom")).constData()),
              0);
    // A directory with a .prom name is refused the same way as a foreign file.
    QDir(dir.path()).mkdir(QStringLiteral("pasta.prom"));
    struct Case {
        QString path;
        const char* reason;
    } cases[] = {
        {QStringLiteral("relativo.prom"), "o caminho deve ser completo e terminar em .prom"},
        {at("metricas.txt"), "o caminho deve ser completo e terminar em .prom"},
        {at("alheio.prom"), "já existe e não foi escrito por este programa"},
        {at("link.prom"), "já existe e não foi escrito por este programa"},
        {at("pasta.prom"), "já existe e não foi escrito por este programa"},
        {at("falta/quindra.prom"), ""},  // the system's own words
    };
    for (const Case& c : cases) {
        const QString problem = MetricsFile::write(c.path, kPrometheusFileMark);
        EXPECT_TRUE(!problem.isEmpty() && problem.contains(QString::fromUtf8(c.reason)))
            << c.path.toStdString() << ": " << problem.toStdString();
    }
    // The refused write leaves the foreign file's bytes as they were, and the link stays a link
    // instead of being replaced by a regular file.
    EXPECT_EQ(Read(at("alheio.prom")), QStringLiteral("node_custom 1\n"));
    EXPECT_TRUE(QFileInfo(at("link.prom")).isSymLink());
    EXPECT_EQ(leftovers().size(), 3);  // alheio.prom, alvo, link.prom
}

// The fleet's alert rules read these figures by name: a figure renamed or
// dropped here would leave an alert that never fires.
TEST(PrometheusText, EveryFigureTheAlertRulesReadIsWritten) {
    // The message and both times are set so that the optional samples appear and every name the
    // program can write is in the list.
    LineFigures f;
    f.onAir = true;
    f.message = QStringLiteral("espera.wav");
    f.lastSwapUnixSeconds = 1;
    f.writtenUnixSeconds = 2;
    QStringList written;
    // A sample's name is the part before the first space and before any '{', so
    // "quindra_message_info{file=...} 1" yields quindra_message_info.
    for (const QString& sample : Samples(PrometheusText(f)))
        written << sample.section(QLatin1Char(' '), 0, 0).section(QLatin1Char('{'), 0, 0);

    const QString rules = Read(QString::fromUtf8(QUINDRA_RULES_FILE));
    QStringList read;
    auto names = QRegularExpression(QStringLiteral("\\bquindra_[a-z_]+")).globalMatch(rules);
    while (names.hasNext())
        read << names.next().captured();
    read.removeDuplicates();
    ASSERT_GE(read.size(), 4) << rules.toStdString();
    for (const QString& name : read)
        EXPECT_TRUE(written.contains(name)) << name.toStdString();
}

class LineMetricsTest : public ::testing::Test {
protected:
    QString text() const { return Read(path); }
    bool has(const char* sample) const {
        return Samples(text()).contains(QString::fromUtf8(sample));
    }
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/quindra.prom");
    VirtualEventLoop loop;
    // This clock is not tied to the loop: loop.advance moves only timers and clock.pass moves only
    // the time, so each step below sets them separately.
    FakeClock clock{QDateTime(QDate(2026, 12, 11), QTime(9, 0, 0), Qt::UTC)};
    FakeLog log;
    LineMetrics metrics{loop, clock, log};
};

TEST_F(LineMetricsTest, FollowsTheLineAndCountsOnlySilencesNobodyAskedFor) {
    metrics.setPath(path);
    EXPECT_FALSE(QFile::exists(path));
    // Before the settle time has passed nothing has been written; once it has, the idle figures
    // appear.
    loop.advance(LineMetrics::kPathSettleMs);
    EXPECT_TRUE(has("quindra_on_air 0"));

    // The label keeps only the file name, so "/x/Audio/promo.wav" is shown as promo.wav.
    metrics.lineChanged(true, false, true, QStringLiteral("/x/Audio/promo.wav"));
    EXPECT_TRUE(has("quindra_on_air 1"));
    EXPECT_TRUE(has("quindra_message_info{file=\"promo.wav\"} 1"));

    // A minute later the file is rewritten on its own with the time on air.
    clock.pass(60000);
    // The timer's rewrite reads the clock, which was moved 60 s by pass, so the time on air reads
    // 60.
    loop.advance(LineMetrics::kRewriteMs);
    EXPECT_TRUE(has("quindra_on_air_seconds_total 60"));
    // ...and stamped, so that a program that stops writing shows.
    EXPECT_TRUE(has("quindra_written_timestamp_seconds 1796979660"));  // 09:01:00 UTC

    // Time on air, traced: 60 s before this line; 0 while the server is lost, 30 s off, then on
    // and at once off for the swap; 4 s off; 10 s on natal.mp3 before the unplug; 60 + 10 = 70.
    metrics.lineChanged(false, true, true, QStringLiteral("/x/Audio/promo.wav"));  // server lost
    metrics.soundFault();
    clock.pass(30000);
    metrics.lineChanged(true, false, true, QStringLiteral("/x/Audio/promo.wav"));
    metrics.lineChanged(false, false, true, QStringLiteral("/x/Audio/promo.wav"));  // a swap
    clock.pass(4000);
    metrics.swapped();
    metrics.lineChanged(true, false, true, QStringLiteral("/x/Audio/natal.mp3"));
    clock.pass(10000);
    metrics.lineChanged(false, false, false, {});  // unplugged

    EXPECT_TRUE(has("quindra_off_air_events_total 1"));
    EXPECT_TRUE(has("quindra_sound_faults_total 1"));
    EXPECT_TRUE(has("quindra_swaps_total 1"));
    EXPECT_TRUE(has("quindra_hardware_present 0"));
    EXPECT_TRUE(has("quindra_on_air_seconds_total 70"));
    // After the unplug the path is empty, so no message name is shown at all.
    EXPECT_TRUE(Samples(text()).filter(QStringLiteral("quindra_message_info")).isEmpty());
    EXPECT_TRUE(has("quindra_last_swap_timestamp_seconds 1796979694"));  // 09:01:34 UTC
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();
}

// The PC's clock set a day on or back, while on air and while off air: the
// counters move by the time that passed and nothing else; only the last
// swap's time is the wall clock's. Time passes as the loop's does.
struct WallStep {
    // The name gives each instance its test name and is what PrintTo prints.
    const char* name;
    qint64 ms;
};

// Lets gtest print a failing parameter by its name instead of by its bytes.
void PrintTo(const WallStep& s, std::ostream* os) {
    *os << s.name;
}

class LineMetricsClockSteps : public ::testing::TestWithParam<WallStep> {
protected:
    std::int64_t onAirSeconds() const { return metrics.figures().onAirSeconds; }
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/quindra.prom");
    VirtualEventLoop loop;
    // Tied to the loop, this clock moves with each loop.advance; stepWall moves only the wall
    // time, as a PC's clock being set does.
    FakeClock clock{QDateTime(QDate(2026, 12, 11), QTime(9, 0, 0), Qt::UTC), &loop};
    FakeLog log;
    LineMetrics metrics{loop, clock, log};
};

TEST_P(LineMetricsClockSteps, MoveNoCounterOnlyTheLastSwapsTime) {
    const qint64 step = GetParam().ms;
    const QString file = QStringLiteral("/x/Audio/promo.wav");
    metrics.setPath(path);
    loop.advance(LineMetrics::kPathSettleMs);
    // 30 s on air, the step, then 30 s more must give 60 whatever the step's size or sign, so time
    // on air cannot be taken from the wall clock.
    metrics.lineChanged(true, false, true, file);
    loop.advance(30000);
    clock.stepWall(step);
    loop.advance(30000);
    EXPECT_EQ(onAirSeconds(), 60);

    // Stepped back again while off air, and the step redone while on air.
    metrics.lineChanged(false, false, true, file);
    // Off for 5 s with the step undone, then on for 10.5 s with the step redone: 60 + 10.5 = 70.5,
    // shown as 70 whole seconds.
    loop.advance(5000);
    clock.stepWall(-step);
    metrics.lineChanged(true, false, true, file);
    loop.advance(10500);
    clock.stepWall(step);
    metrics.swapped();
    EXPECT_EQ(onAirSeconds(), 70);
    // The last swap's time is the one figure that follows the wall clock, with its steps included.
    EXPECT_TRUE(Samples(Read(path))
                    .contains(QStringLiteral("quindra_last_swap_timestamp_seconds %1")
                                  .arg(clock.now().toSecsSinceEpoch())));
    loop.advance(60000);
    metrics.lineChanged(false, false, true, file);
    // 70.5 + 60 s more on air = 130.5, shown as 130.
    EXPECT_TRUE(Samples(Read(path)).contains(QStringLiteral("quindra_on_air_seconds_total 130")));
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();
}

// One day on, one day back and one hour back.
INSTANTIATE_TEST_SUITE_P(Steps, LineMetricsClockSteps,
                         ::testing::Values(WallStep{"ADayOn", 86400 * 1000LL},
                                           WallStep{"ADayBack", -86400 * 1000LL},
                                           WallStep{"AnHourBack", -3600 * 1000LL}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the program moves files, the file is not written: said once, as any
// other reason, and written as soon as the place is fit again.
TEST_F(LineMetricsTest, APlaceRefusedIsSaidOnceAndHeededAtEachWrite) {
    std::optional<QString> refusal = QStringLiteral("o arquivo ficaria dentro da pasta X");
    QStringList asked;
    // The check returns a reason to refuse the place, or nothing to allow it; each path it is
    // asked about is recorded.
    metrics.setPlaceCheck([&](const QString& p) {
        asked << p;
        return refusal;
    });
    metrics.setPath(path);
    // The settle time and two rewrites make three write attempts, each one checked, but the
    // refusal is logged only once, with a period added after the reason.
    loop.advance(LineMetrics::kPathSettleMs + 2 * LineMetrics::kRewriteMs);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("As métricas não foram escritas em %1: o "
                                                    "arquivo ficaria dentro da pasta X.")
                                         .arg(path)});
    EXPECT_EQ(asked, QStringList(3, path));

    // With the refusal gone, the next timed rewrite writes the file without any new setPath.
    refusal.reset();
    loop.advance(LineMetrics::kRewriteMs);
    EXPECT_TRUE(has("quindra_on_air 0"));
}

TEST_F(LineMetricsTest, NoPathNoFileAProblemToldOnceAndTheEndIsOffAir) {
    // With no path ever set, neither the change nor a rewrite writes a file anywhere.
    metrics.lineChanged(true, false, true, QStringLiteral("/x/promo.wav"));
    loop.advance(LineMetrics::kRewriteMs);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    const QString missing = dir.path() + QStringLiteral("/falta/quindra.prom");
    // Each keystroke of the page is a new path; only the one left standing
    // is written to.
    for (int n = 1; n < missing.size(); ++n)
        metrics.setPath(missing.left(n));
    metrics.setPath(missing);
    metrics.swapped();
    // Three rewrites into a missing directory give one log line, not one for each attempt.
    loop.advance(3 * LineMetrics::kRewriteMs);
    ASSERT_EQ(log.lines.size(), 1) << log.lines.join('\n').toStdString();
    EXPECT_TRUE(log.lines[0].startsWith(QStringLiteral("As métricas não foram escritas em ") +
                                        missing + QStringLiteral(": ")));

    metrics.setPath(path);
    loop.advance(LineMetrics::kPathSettleMs);
    // finish writes the line as off air and keeps the counters, here the one swap.
    metrics.finish();
    EXPECT_TRUE(has("quindra_on_air 0"));
    EXPECT_TRUE(has("quindra_swaps_total 1"));
    const QString last = text();
    // After finish the timer no longer rewrites, so the file stays exactly as finish left it.
    loop.advance(2 * LineMetrics::kRewriteMs);
    EXPECT_EQ(text(), last);
}

}  // namespace
}  // namespace quindra::testing
