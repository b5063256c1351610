#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "core/QtEventLoop.h"
#include "metrics/MetricsWriter.h"
#include "support/WaitFor.h"

using namespace quindra;

namespace {

// Off the loop: the file gets the newest text, each outcome comes back on
// the loop that asked, and a refusal says why.
TEST(ThreadedMetricsWriterTest, WritesOffTheLoopAndAnswersOnIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QtEventLoop loop;
    const QString path = dir.filePath(QStringLiteral("quindra.prom"));
    QStringList outcomes;
    std::vector<std::thread::id> answeredOn;
    {
        ThreadedMetricsWriter writer(loop);
        const auto done = [&](const QString& problem) {
            outcomes << problem;
            answeredOn.push_back(std::this_thread::get_id());
        };
        for (int i = 1; i <= 20; ++i)
            writer.write(path, QStringLiteral("quindra_swaps_total %1\n").arg(i), done);
        writer.write(dir.filePath(QStringLiteral("nenhuma/quindra.prom")), QStringLiteral("x\n"),
                     done);
        ASSERT_TRUE(quindra::testing::waitFor(
            loop, [&] { return !outcomes.isEmpty() && !outcomes.last().isEmpty(); },
            std::chrono::seconds(10)))
            << outcomes.join('|').toStdString();
        writer.write(path, QStringLiteral("quindra_swaps_total 21\n"), done);
        ASSERT_TRUE(quindra::testing::waitFor(
            loop, [&] { return outcomes.last().isEmpty(); }, std::chrono::seconds(10)));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "quindra_swaps_total 21\n");
    // Whether a text is overtaken before its turn depends on how the two
    // threads are scheduled, so only the newest text's arrival is asserted.
    for (const auto id : answeredOn)
        EXPECT_EQ(id, std::this_thread::get_id());
}

}  // namespace
