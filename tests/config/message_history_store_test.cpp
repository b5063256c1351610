#include <gtest/gtest.h>

#include "config/MessageHistoryStore.h"
#include "config/RegistryKey.h"
#include "core/Runtime.h"
#include "support/TempStore.h"

using namespace quindra;
using namespace quindra::testing;

namespace {

class HistoryStore : public ::testing::Test {
public:
    HistoryStore() { store.createConfigKey(); }

    void storeText(const QString& name, const QString& text) {
        store.configKey().writeString(name, text);
    }
    void storeNumber(const QString& name, int number) {
        store.configKey().writeInteger(name, number);
    }
    QString stored(const QString& name) {
        const auto v = store.configKey().value(name);
        return v ? v->text : QStringLiteral("<missing>");
    }

    TempStore store;
};

const MessageHistory kHistory{.previousFile = QStringLiteral("espera.wav"),
                              .since = QStringLiteral("10/12/2026-14:05:33"),
                              .previousSince = QStringLiteral("01/12/2026-08:00:00"),
                              .previousUntil = QStringLiteral("10/12/2026-14:05:34")};

// What a swap writes is what the next start reads, under the names the
// store has always used.
TEST_F(HistoryStore, AWrittenHistoryIsReadBackAfterARestart) {
    MessageHistoryStore(store.registry()).write(QStringLiteral("promo.wav"), kHistory);
    store.reopen();

    EXPECT_EQ(stored(QStringLiteral("ArquivoAtual")), QStringLiteral("promo.wav"));
    EXPECT_EQ(stored(QStringLiteral("ArquivoAnterior")), QStringLiteral("espera.wav"));
    EXPECT_EQ(stored(QStringLiteral("DataAtual")), QStringLiteral("10/12/2026-14:05:33"));
    EXPECT_EQ(stored(QStringLiteral("DataAnteriorEntra")), QStringLiteral("01/12/2026-08:00:00"));
    EXPECT_EQ(stored(QStringLiteral("DataAnteriorSai")), QStringLiteral("10/12/2026-14:05:34"));

    const MessageHistoryStore history(store.registry());
    EXPECT_EQ(history.onAirName(), QStringLiteral("promo.wav"));
    EXPECT_EQ(history.since(), QStringLiteral("10/12/2026-14:05:33"));
    MessageHistory read;
    history.read(read);
    EXPECT_EQ(read.previousFile, kHistory.previousFile);
    EXPECT_EQ(read.since, kHistory.since);
    EXPECT_EQ(read.previousSince, kHistory.previousSince);
    EXPECT_EQ(read.previousUntil, kHistory.previousUntil);
}

// Names compare without regard to case: a history an earlier version wrote
// in other spellings is the same history, and is replaced, not doubled.
TEST_F(HistoryStore, ValuesInAnotherLetterCaseAreTheSameValues) {
    storeText(QStringLiteral("arquivoatual"), QStringLiteral("antiga.wav"));
    storeText(QStringLiteral("DATAATUAL"), QStringLiteral("01/01/2020-00:00:00"));
    MessageHistoryStore history(store.registry());
    EXPECT_EQ(history.onAirName(), QStringLiteral("antiga.wav"));
    EXPECT_EQ(history.since(), QStringLiteral("01/01/2020-00:00:00"));

    history.write(QStringLiteral("promo.wav"), kHistory);
    EXPECT_EQ(history.onAirName(), QStringLiteral("promo.wav"));
    EXPECT_EQ(history.since(), kHistory.since);
}

TEST_F(HistoryStore, NothingStoredReadsAsNone) {
    const MessageHistoryStore history(store.registry());
    EXPECT_EQ(history.onAirName(), QString());
    EXPECT_EQ(history.since(), QString());
    MessageHistory read = kHistory;
    history.read(read);
    EXPECT_EQ(read.previousFile, QString());
    EXPECT_EQ(read.since, QString());
    EXPECT_EQ(read.previousSince, QString());
    EXPECT_EQ(read.previousUntil, QString());
}

// A value that is not text: thrown with the store's text, the values after
// it left as they were; or, when the caller takes them, each told and read
// as none while the rest are read.
TEST_F(HistoryStore, AValueThatIsNotTextIsThrownOrToldWithTheStoresText) {
    MessageHistoryStore(store.registry()).write(QStringLiteral("promo.wav"), kHistory);
    storeNumber(QStringLiteral("DataAtual"), 7);
    storeNumber(QStringLiteral("DataAnteriorSai"), 8);
    const MessageHistoryStore history(store.registry());

    EXPECT_EQ(thrownText([&] { history.since(); }),
              QStringLiteral("Invalid data type for 'DataAtual'"));

    MessageHistory thrown;
    thrown.previousSince = QStringLiteral("as it was");
    EXPECT_EQ(thrownText([&] { history.read(thrown); }),
              QStringLiteral("Invalid data type for 'DataAtual'"));
    EXPECT_EQ(thrown.previousFile, QStringLiteral("espera.wav"));
    EXPECT_EQ(thrown.previousSince, QStringLiteral("as it was"));

    QStringList told;
    MessageHistory tolerant = kHistory;
    history.read(tolerant, [&](const ConfigError& e) { told << e.text(); });
    EXPECT_EQ(told, (QStringList{QStringLiteral("Invalid data type for 'DataAtual'"),
                                 QStringLiteral("Invalid data type for 'DataAnteriorSai'")}));
    EXPECT_EQ(tolerant.previousFile, QStringLiteral("espera.wav"));
    EXPECT_EQ(tolerant.since, QString());
    EXPECT_EQ(tolerant.previousSince, QStringLiteral("01/12/2026-08:00:00"));
    EXPECT_EQ(tolerant.previousUntil, QString());

    storeNumber(QStringLiteral("ArquivoAtual"), 9);
    EXPECT_EQ(thrownText([&] { history.onAirName(); }),
              QStringLiteral("Invalid data type for 'ArquivoAtual'"));
}

// The swap never makes the settings key: without it, nothing is written and
// the failure names the first value, as the store says it.
TEST(HistoryStoreWithoutKey, AWriteIsRefusedWholeWithTheStoresText) {
    TempStore store;
    MessageHistoryStore history(store.registry());
    EXPECT_EQ(thrownText([&] { history.write(QStringLiteral("promo.wav"), kHistory); }),
              QStringLiteral("Failed to set data for 'ArquivoAtual'"));
    EXPECT_FALSE(store.registry().keyExists(Root::LocalMachine, kConfigKey));
    EXPECT_EQ(history.onAirName(), QString());
}

}  // namespace
