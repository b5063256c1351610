/*
 * Tests SwapTransaction, which puts a dropped audio file on air in place of the one playing. The
 * observed order is: copy to a hidden staged name, stop the player, rename the copy into the
 * message folder, record the history in the store, delete the old message and the dropped
 * original, then start the new message. The Swap fixture builds a temporary tree of app, message
 * and drop folders with fakes for the clock, files, player and log. Its transaction is built
 * lazily, so each test can adjust the fakes before its first call to transaction(). One test
 * traces every named step through a step hook, and a parameterised suite makes each step fail and
 * checks what is left. Further tests cover a slow stop, nothing playing, a first swap, a
 * case-folding folder, stray files and the end of the replay suspension.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "config/MessageHistoryStore.h"
#include "core/LocaleFormats.h"
#include "core/MessageLog.h"
#include "core/Runtime.h"
#include "core/VirtualEventLoop.h"
#include "rotation/FolderListing.h"
#include "rotation/MessageFolder.h"
#include "rotation/OwnFiles.h"
#include "rotation/SwapTransaction.h"
#include "support/FakeClock.h"
#include "support/FakeFiles.h"
#include "support/FakeWaveControl.h"
#include "support/TempStore.h"

using namespace quindra;
using namespace quindra::testing;

namespace {

// Expected log texts, compared verbatim with what the transaction writes, so any change to a
// message's wording must be made here too.
const QString kSucesso = QStringLiteral("Troca de arquivo de áudio efetuada com sucesso.");
const QString kErroAntigo = QStringLiteral("Erro ao deletar arquivo antigo.");
const QString kErroReposicao = QStringLiteral("Erro ao deletar da pasta de reposição.");
const QString kCopyFailed =
    QStringLiteral("Erro ao copiar o arquivo de áudio promo.wav; a mensagem atual continua no ar.");
// The name the copy takes in the message folder before the rename. filesIn includes hidden files
// and sorts by name, so this dot-name lists before "espera.wav".
const QString kStaged = QStringLiteral(".nova-mensagem.tmp");
const QStringList kOldOnly{QStringLiteral("espera.wav")};
const QStringList kNewOnly{QStringLiteral("promo.wav")};

// A MessageLog that keeps each text together with the virtual loop time it was written at, so a
// test can check both what was logged and when.
class Lines final : public MessageLog {
public:
    explicit Lines(const VirtualEventLoop& loop) : loop_(loop) {}
    bool write(const QString& message) noexcept override {
        lines << message;
        // Parallel to lines: at[i] is the loop time of lines[i].
        at.push_back(loop_.now());
        return false;
    }
    QStringList lines;
    std::vector<std::int64_t> at;

private:
    const VirtualEventLoop& loop_;
};

// "espera.wav" on air and playing from the message folder, "promo.wav"
// dropped; the swap is made on first use, so a test can set the scene first.
class Swap : public ::testing::Test {
public:
    // The order matters: messageFolder() is derived from appDir, so appDir must be set first. The
    // stored DataAtual is the old message's start time, which a swap later moves into
    // DataAnteriorEntra.
    Swap() {
        paths.appDir = tmp.path() + QStringLiteral("/app/");
        messages = paths.messageFolder();
        drop = tmp.path() + QStringLiteral("/drop");
        QDir().mkpath(messages);
        QDir().mkpath(drop);
        // With confinedTo set, the fake file operations refuse and record any change outside the
        // temporary folder.
        files.confinedTo = tmp.path();
        store.createConfigKey();
        store.configKey().writeString(QStringLiteral("DataAtual"),
                                      QStringLiteral("01/12/2026-08:00:00"));
        put(messages, QStringLiteral("espera.wav"));
        state.onAir.file = Joined(messages, QStringLiteral("espera.wav"));
        player.play(state.onAir.file);
        // The play above is setup, so clearing the calls leaves player.calls holding only what the
        // swap itself does.
        player.calls.clear();
        put(drop, QStringLiteral("promo.wav"));
    }

    // Writes "<folder name>:<name>" plus extra. For example, drop/promo.wav holds
    // "drop:promo.wav", so contentOf shows which folder a file was copied from, and a rewrite with
    // extra bytes makes the file differ from its copy. ASSERT_TRUE returns from put only, not from
    // the test.
    void put(const QString& folder, const QString& name, const QByteArray& extra = {}) {
        QFile f(Joined(folder, name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((QFileInfo(folder).fileName() + QLatin1Char(':') + name).toUtf8() + extra);
    }
    // Hidden files are included so the staged dot-name shows up at the steps where it exists.
    static QStringList filesIn(const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    static QString contentOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // An absent key reads as "<missing>", which keeps it apart from a key written with an empty
    // value.
    QString stored(const QString& name) {
        const auto v = store.configKey().value(name);
        return v ? v->text : QStringLiteral("<missing>");
    }
    // Takes the file's stamp at call time. value() throws if the file is gone, so this must run
    // while the dropped file exists.
    DroppedFile dropped(const QString& name = QStringLiteral("promo.wav")) {
        const QString path = Joined(drop, name);
        return {path, name, files.stamp(path).value()};
    }
    QString playing(const QString& name) const {
        return QStringLiteral("play ") + Joined(messages, name);
    }

    // Built once, on first use. Tests therefore set fakes, move files or install hooks before
    // calling run() or transaction(). The callbacks record each on-air announcement, each finished
    // swap, and each pause change stamped with loop time.
    SwapTransaction& transaction() {
        if (!transaction_) {
            transaction_ = std::make_unique<SwapTransaction>(SwapTransaction::Ports{
                .loop = loop,
                .history = history,
                .clock = clock,
                .formats = formats,
                .swap = state.swap,
                .onAir = state.onAir,
                .state = state,
                .player = player,
                .log = log,
                .files = files,
                .messages = folder,
                .onAirChanged = [this] { announced.push_back(state.onAir); },
                .swapDone = [this] { ++swapsDone; },
                .onPause = [this](bool on) { pauses.emplace_back(loop.now(), on); }});
        }
        return *transaction_;
    }
    // Every run goes through dropped(), so it swaps in the current "promo.wav" with the stamp it
    // has just before the call.
    SwapTransaction::Outcome run() { return transaction().run(dropped()); }

    // Declared first, so it is destroyed last, after every member that may still touch files
    // inside it.
    QTemporaryDir tmp;
    Paths paths;
    QString messages;
    QString drop;
    VirtualEventLoop loop;
    TempStore store;
    MessageHistoryStore history{store.registry()};
    // No loop is given, so the wall time does not follow the virtual loop. It moves only by stepMs
    // on each read.
    FakeClock clock{QDateTime(QDate(2026, 12, 10), QTime(14, 5, 33))};
    LocaleFormats formats{QLocale(QStringLiteral("pt_BR"))};
    RuntimeState state;
    FakeWaveControl player;
    Lines log{loop};
    FakeFileOperations files;
    FakeAudioProbe probe;
    // Members are initialised in declaration order: own needs files, paths and state, and folder
    // needs own, so these must stay below them.
    OwnFiles own{files, paths, state.settings};
    MessageFolder folder{paths, files, probe, log, formats.locale(), own};
    std::vector<MessageOnAir> announced;
    std::vector<std::pair<std::int64_t, bool>> pauses;
    int swapsDone = 0;

private:
    // Declared last, so it is destroyed first, before the fakes and callbacks it was handed.
    std::unique_ptr<SwapTransaction> transaction_;
};

// Each step as the files, the player and the store stand when it is done:
// nothing stops before the copy is whole, and the line is silent only from
// the stop to the new start.
TEST_F(Swap, TheStepsComeInOrderAndTheLineIsSilentOnlyForThePause) {
    // Each clock read advances the wall time by one second. The first read (14:05:33) becomes
    // DataAtual and the next (14:05:34) becomes DataAnteriorSai.
    clock.stepMs = 1000;
    struct Step {
        QString name;
        std::int64_t at;
        bool playing;
        QStringList messages;
        QStringList dropped;
        QString onAirName;  // in the store
    };
    std::vector<Step> steps;
    // Snapshots time, player state, both folders and the stored ArquivoAtual at each named step,
    // so the test sees the state between steps, not just the end.
    transaction().setStepHook([&](QStringView name) {
        steps.push_back({name.toString(), loop.now(), player.playing(), filesIn(messages),
                         filesIn(drop), stored(QStringLiteral("ArquivoAtual"))});
    });

    const auto outcome = run();

    const QString none = QStringLiteral("<missing>");
    // The copy step is at 0, while the old message still plays. From the stop on, every step is at
    // 3750, so rename, history and deletions take no virtual time. Success is logged at 4000, 250
    // ms after the stop.
    const std::vector<std::tuple<QString, std::int64_t, bool, QStringList, QStringList, QString>>
        expected{
            {QStringLiteral("copiada"),
             0,
             true,
             {kStaged, QStringLiteral("espera.wav")},
             kNewOnly,
             none},
            {QStringLiteral("parada"),
             3750,
             false,
             {kStaged, QStringLiteral("espera.wav")},
             kNewOnly,
             none},
            {QStringLiteral("renomeada"),
             3750,
             false,
             {QStringLiteral("espera.wav"), QStringLiteral("promo.wav")},
             kNewOnly,
             none},
            {QStringLiteral("historico"),
             3750,
             false,
             {QStringLiteral("espera.wav"), QStringLiteral("promo.wav")},
             kNewOnly,
             QStringLiteral("promo.wav")},
            {QStringLiteral("antiga-apagada"), 3750, false, kNewOnly, kNewOnly,
             QStringLiteral("promo.wav")},
            {QStringLiteral("reposicao-apagada"),
             3750,
             false,
             kNewOnly,
             {},
             QStringLiteral("promo.wav")},
        };
    // A missing or extra step fails here rather than being hidden by the indexed loop.
    ASSERT_EQ(steps.size(), expected.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& [name, at, playing, inMessages, inDrop, onAirName] = expected[i];
        // Tags every failure in the loop with the step name.
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(steps[i].name, name);
        EXPECT_EQ(steps[i].at, at);
        EXPECT_EQ(steps[i].playing, playing);
        EXPECT_EQ(steps[i].messages, inMessages);
        EXPECT_EQ(steps[i].dropped, inDrop);
        EXPECT_EQ(steps[i].onAirName, onAirName);
    }

    // A completed swap: the copy was staged, the file is not passed over, and the store took the
    // history.
    EXPECT_TRUE(outcome.staged);
    EXPECT_FALSE(outcome.passOver);
    EXPECT_FALSE(outcome.storeFailure);
    EXPECT_EQ(log.lines, QStringList{kSucesso});
    EXPECT_EQ(log.at, std::vector<std::int64_t>{4000});
    EXPECT_EQ(player.calls,
              (QStringList{QStringLiteral("stop"), playing(QStringLiteral("promo.wav"))}));
    // The pause starts at 0, before the copy, and ends at 4000 when the new message starts. The
    // virtual time the loop spent paused is 750 + 250 ms.
    EXPECT_EQ(pauses, (std::vector<std::pair<std::int64_t, bool>>{{0, true}, {4000, false}}));
    EXPECT_EQ(loop.pausedMs(), 750 + 250);
    EXPECT_EQ(swapsDone, 1);
    // The message folder's new file holds the drop folder's content, so it is the dropped file's
    // copy.
    EXPECT_EQ(contentOf(Joined(messages, QStringLiteral("promo.wav"))),
              QStringLiteral("drop:promo.wav"));
    // The replay stays suspended for the watch to lift; the next pause is armed.
    EXPECT_TRUE(state.swap.replaySuspended);
    EXPECT_TRUE(state.swap.pauseActive);
    EXPECT_FALSE(transaction().pauseTimer().enabled());

    // The history in its order, as one change, and read back into what is
    // shown: the new message's moment first, the old one's end a read later.
    EXPECT_EQ(stored(QStringLiteral("ArquivoAnterior")), QStringLiteral("espera.wav"));
    EXPECT_EQ(stored(QStringLiteral("DataAnteriorEntra")), QStringLiteral("01/12/2026-08:00:00"));
    EXPECT_EQ(stored(QStringLiteral("DataAtual")), QStringLiteral("10/12/2026-14:05:33"));
    EXPECT_EQ(stored(QStringLiteral("DataAnteriorSai")), QStringLiteral("10/12/2026-14:05:34"));
    // Two announcements: the first, made with the history recorded, still names the old file as on
    // air; the second names the new file with the full history.
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ(announced[0].file, Joined(messages, QStringLiteral("espera.wav")));
    EXPECT_EQ(announced[0].history.previousFile, QStringLiteral("espera.wav"));
    EXPECT_EQ(announced[1].file, Joined(messages, QStringLiteral("promo.wav")));
    EXPECT_EQ(announced[1].history.since, QStringLiteral("10/12/2026-14:05:33"));
    EXPECT_EQ(announced[1].history.previousSince, QStringLiteral("01/12/2026-08:00:00"));
    EXPECT_EQ(announced[1].history.previousUntil, QStringLiteral("10/12/2026-14:05:34"));
}

// What a failure at each step leaves behind.
struct StepFailure {
    // The defaults describe a swap that went through; each case overrides only what its failure
    // changes.
    const char* name = "";
    std::function<void(Swap&)> arrange = nullptr;
    QStringList lines{};
    bool stopped = false;  // the message on air was stopped
    // Each entry holds %1, filled with the message folder before comparing.
    QStringList played{};  // files the player was given, in order
    QStringList messagesAfter = kNewOnly;
    QStringList droppedAfter{};
    QString onAirAfter = QStringLiteral("promo.wav");
    QString arquivoAtual = QStringLiteral("promo.wav");  // as stored
    bool staged = true;
    bool passOver = false;
    bool vanished = false;
    bool storeFailure = false;
};

// Makes gtest print a failing case by its name alone instead of dumping the struct's bytes.
void PrintTo(const StepFailure& c, std::ostream* os) {
    *os << c.name;
}

class SwapFailure : public Swap, public ::testing::WithParamInterface<StepFailure> {};

TEST_P(SwapFailure, LeavesWhatItsStepHasDone) {
    const StepFailure& c = GetParam();
    // Safe before run() because the transaction is built only on first use.
    c.arrange(*this);
    const auto outcome = run();

    EXPECT_EQ(log.lines, c.lines);
    // Checks only whether a stop was issued, not how many times.
    EXPECT_EQ(player.calls.contains(QStringLiteral("stop")), c.stopped);
    QStringList played;
    for (const QString& call : c.played)
        played << call.arg(messages);
    EXPECT_EQ(player.calls.filter(QStringLiteral("play ")), played);
    EXPECT_EQ(filesIn(messages), c.messagesAfter);
    EXPECT_EQ(filesIn(drop), c.droppedAfter);
    EXPECT_EQ(state.onAir.file, Joined(messages, c.onAirAfter));
    EXPECT_EQ(stored(QStringLiteral("ArquivoAtual")), c.arquivoAtual);
    EXPECT_EQ(outcome.staged, c.staged);
    EXPECT_EQ(outcome.passOver, c.passOver);
    EXPECT_EQ(outcome.vanished, c.vanished);
    // Only whether a store failure was reported is compared.
    EXPECT_EQ(static_cast<bool>(outcome.storeFailure), c.storeFailure);
    // Before the stop nothing may hold the replay; after it the watch lifts it.
    EXPECT_EQ(state.swap.replaySuspended, c.stopped);
}

// A failure before the stop: the old message on air, nothing changed.
StepFailure nothingChanged(StepFailure c) {
    // Before the stop nothing is written, so ArquivoAtual stays absent, the old file stays on air
    // and the dropped file stays where it was.
    c.messagesAfter = kOldOnly;
    c.droppedAfter = kNewOnly;
    c.onAirAfter = QStringLiteral("espera.wav");
    c.arquivoAtual = QStringLiteral("<missing>");
    c.staged = false;
    return c;
}

// The cases run in step order. Before the stop, a failure leaves everything as it was. A failed
// rename after the stop restarts the old message and passes the file over. From the rename on, the
// swap finishes and logs success, adding a log line for each later step that fails.
INSTANTIATE_TEST_SUITE_P(
    Steps, SwapFailure,
    ::testing::Values(
        // Before the stop: nothing stopped, changed or left behind.
        nothingChanged({.name = "CopyFails",
                        .arrange = [](Swap& s) { s.files.copyFails = true; },
                        .lines = {kCopyFailed}}),
        nothingChanged({.name = "CopyNeverReachesTheDisk",
                        .arrange = [](Swap& s) { s.files.flushFails = true; },
                        .lines = {kCopyFailed}}),
        nothingChanged({.name = "DroppedFileChangesDuringTheCopy",
                        .arrange =
                            [](Swap& s) {
                                // Runs after the real copy, rewriting the dropped file with extra
                                // bytes so the copy no longer matches its source.
                                s.files.duringCopy = [&s](const QString&) {
                                    s.put(s.drop, QStringLiteral("promo.wav"), "mais");
                                };
                            },
                        .lines = {QStringLiteral(
                            "O arquivo promo.wav mudou durante a cópia e fica na pasta de "
                            "reposição; a troca fica para a próxima verificação.")}}),
        StepFailure{.name = "DroppedFileTakenAwayDuringTheCopy",
                    .arrange =
                        [](Swap& s) {
                            // Deletes the source after the copy. The transaction reports it as
                            // vanished, logs nothing and leaves the old message playing.
                            s.files.duringCopy = [](const QString& from) { QFile::remove(from); };
                        },
                    .messagesAfter = kOldOnly,
                    .onAirAfter = QStringLiteral("espera.wav"),
                    .arquivoAtual = QStringLiteral("<missing>"),
                    .staged = false,
                    .vanished = true},
        // After the stop: the old message starts again, the file waits.
        StepFailure{.name = "CopyCannotBeRenamedIntoPlace",
                    .arrange = [](Swap& s) { s.files.unrenamable = {kStaged}; },
                    .lines = {QStringLiteral(
                        "O arquivo de áudio promo.wav não pôde ser posto na pasta de mensagens "
                        "(Permission denied); a mensagem atual continua no ar e o arquivo fica "
                        "na pasta de reposição até ser alterado.")},
                    .stopped = true,
                    .played = {QStringLiteral("play %1/espera.wav")},
                    .messagesAfter = kOldOnly,
                    .droppedAfter = kNewOnly,
                    .onAirAfter = QStringLiteral("espera.wav"),
                    .arquivoAtual = QStringLiteral("<missing>"),
                    .passOver = true},
        // From the rename on, the swap goes on whatever fails.
        StepFailure{
            .name = "StoreRefusesTheHistory",
            .arrange =
                [](Swap& s) { s.store.configKey().writeInteger(QStringLiteral("DataAtual"), 7); },
            .lines = {kSucesso},
            .stopped = true,
            .played = {QStringLiteral("play %1/promo.wav")},
            .arquivoAtual = QStringLiteral("<missing>"),
            .storeFailure = true},
        StepFailure{
            .name = "OldMessageCannotBeDeleted",
            .arrange = [](Swap& s) { s.files.undeletable = {QStringLiteral("espera.wav")}; },
            .lines = {kErroAntigo, kSucesso},
            .stopped = true,
            .played = {QStringLiteral("play %1/promo.wav")},
            .messagesAfter = {QStringLiteral("espera.wav"), QStringLiteral("promo.wav")}},
        StepFailure{.name = "DroppedFileCannotBeDeleted",
                    .arrange = [](Swap& s) { s.files.undeletable = {QStringLiteral("promo.wav")}; },
                    .lines = {kErroReposicao,
                              QStringLiteral("O arquivo promo.wav fica na pasta de reposição e "
                                             "não volta ao ar até ser alterado."),
                              kSucesso},
                    .stopped = true,
                    .played = {QStringLiteral("play %1/promo.wav")},
                    .droppedAfter = kNewOnly,
                    .passOver = true},
        // Changed while the player stopped: a new file for a later check.
        StepFailure{.name = "DroppedFileChangesDuringTheSwap",
                    .arrange =
                        [](Swap& s) {
                            // Rewrites the dropped file once the player is told to stop. The new
                            // message still goes on air, and the rewritten file stays in the drop
                            // folder for a later check.
                            s.player.onCall = [&s](const QString& call) {
                                if (call == QStringLiteral("stop"))
                                    s.put(s.drop, QStringLiteral("promo.wav"), "final");
                            };
                        },
                    .lines = {QStringLiteral("O arquivo promo.wav foi alterado durante a troca e "
                                             "fica na pasta de reposição."),
                              kSucesso},
                    .stopped = true,
                    .played = {QStringLiteral("play %1/promo.wav")},
                    .droppedAfter = kNewOnly},
        StepFailure{.name = "NewMessageDoesNotStart",
                    .arrange = [](Swap& s) { s.player.playFails = true; },
                    .lines = {kSucesso, QStringLiteral("Erro ao reproduzir pela troca")},
                    .stopped = true,
                    .played = {QStringLiteral("play %1/promo.wav")}}),
    [](const auto& info) { return std::string(info.param.name); });

// A player that stops only at the third request, each answered by an event
// of the sound server, as an asynchronous stop would be; the pause counts
// from the moment it has stopped.
TEST_F(Swap, TheStopLoopRepeatsTheStopUntilThePlayerHasStopped) {
    // The fake player needs three stop requests before it stops. Each request posts one loop
    // event, counted in handled, to stand for the sound server's answer.
    player.stopsToStop = 3;
    int handled = 0;
    player.onCall = [&](const QString& call) {
        if (call == QStringLiteral("stop"))
            loop.post([&] { ++handled; });
    };
    run();
    EXPECT_EQ(player.calls.count(QStringLiteral("stop")), 3);
    // Every posted event was handled, so the loop ran between the stop requests.
    EXPECT_EQ(handled, 3);
    EXPECT_EQ(player.calls.filter(QStringLiteral("play ")),
              QStringList{playing(QStringLiteral("promo.wav"))});
    // Success is still logged at 4000, the same as with a single stop, so the repeated requests
    // leave the logged time unchanged.
    EXPECT_EQ(log.at, std::vector<std::int64_t>{4000});
}

// Nothing plays: nothing to stop, suspend or pause for; the new message
// starts after the short wait alone.
TEST_F(Swap, WithNothingPlayingThereIsNoPause) {
    // Stops the old message and clears the calls, so the swap finds nothing playing.
    player.stop();
    player.calls.clear();
    run();
    EXPECT_EQ(player.calls, QStringList{playing(QStringLiteral("promo.wav"))});
    // The loop advances only the 250 ms wait, all of it spent paused.
    EXPECT_EQ(loop.now(), 250);
    EXPECT_EQ(loop.pausedMs(), 250);
    EXPECT_FALSE(state.swap.replaySuspended);
    // An off event may still arrive; only a pause that begins is a failure.
    for (const auto& [at, on] : pauses)
        EXPECT_FALSE(on) << "a pause began at " << at;
}

// The first swap with nothing on air: no deletion error, and no previous
// message with times of its own.
TEST_F(Swap, TheFirstSwapNamesNoPreviousMessage) {
    // Removes the old file and clears the on-air path, so there is no previous message.
    QFile::remove(state.onAir.file);
    state.onAir.file.clear();
    player.stop();
    run();
    EXPECT_EQ(log.lines, QStringList{kSucesso});
    // Empty, not "<missing>": the keys are written, with empty values.
    EXPECT_EQ(stored(QStringLiteral("ArquivoAnterior")), QString());
    EXPECT_EQ(stored(QStringLiteral("DataAnteriorEntra")), QString());
    EXPECT_EQ(stored(QStringLiteral("DataAnteriorSai")), QString());
    EXPECT_EQ(stored(QStringLiteral("DataAtual")), QStringLiteral("10/12/2026-14:05:33"));
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced.back().history.previousUntil, QString());
}

// On a case-insensitive message folder (vfat, exFAT, CIFS) "Promo.wav"
// replaces "promo.wav" in place: the old message's name then reaches the new
// one, which must stay.
TEST_F(Swap, ANewMessageThatDiffersOnlyInCaseIsNotDeletedAsTheOldOne) {
    // With caseFolding set, the fake resolves "Promo.wav" to the existing "promo.wav". Its rename
    // replaces that entry and keeps the replaced file's inode number, which is how the old name
    // can reach the new file.
    files.caseFolding = {messages};
    QFile::remove(state.onAir.file);
    put(messages, QStringLiteral("promo.wav"));
    state.onAir.file = Joined(messages, QStringLiteral("promo.wav"));
    // The dropped file differs from the message on air only in letter case.
    QFile::rename(Joined(drop, QStringLiteral("promo.wav")),
                  Joined(drop, QStringLiteral("Promo.wav")));
    transaction().run(dropped(QStringLiteral("Promo.wav")));
    EXPECT_EQ(log.lines, QStringList{kSucesso});
    // Only the new spelling remains, and it holds the dropped content, so deleting the old message
    // did not remove the new one.
    EXPECT_EQ(filesIn(messages), QStringList{QStringLiteral("Promo.wav")});
    EXPECT_EQ(contentOf(Joined(messages, QStringLiteral("Promo.wav"))),
              QStringLiteral("drop:promo.wav"));
}

// Files found beside the message on air leave the folder for its
// "Ignorados", other messages too: nothing the operator put there is deleted.
TEST_F(Swap, LeavesTheNewMessageAloneInTheMessageFolder) {
    // Stray files next to the message on air: a non-audio file and a second audio file.
    put(messages, QStringLiteral("leia.txt"));
    put(messages, QStringLiteral("sobra.mp3"));
    run();
    // Only the new message is left; the strays moved to "Ignorados" and nothing was deleted.
    EXPECT_EQ(filesIn(messages), kNewOnly);
    EXPECT_EQ(filesIn(Joined(messages, QStringLiteral("Ignorados"))),
              (QStringList{QStringLiteral("leia.txt"), QStringLiteral("sobra.mp3")}));
    EXPECT_EQ(log.lines.back(), kSucesso);
    // Moving the strays is not counted as a failure to delete the old message.
    EXPECT_FALSE(log.lines.contains(kErroAntigo));
}

// A message the swap started that ends before the suspension is lifted
// starts again when it is; one still playing, or a swap that stopped
// nothing, is left alone.
TEST_F(Swap, TheEndOfTheSuspensionRestartsAMessageThatEndedMeanwhile) {
    state.channel.active = true;
    run();
    // The new message ends while the replay is still suspended after the swap.
    player.finishFile();
    player.calls.clear();
    // Lifting the suspension replays the message that ended meanwhile.
    transaction().endSuspension();
    EXPECT_FALSE(state.swap.replaySuspended);
    EXPECT_EQ(player.calls, QStringList{playing(QStringLiteral("promo.wav"))});

    // Owed once only.
    player.finishFile();
    player.calls.clear();
    transaction().endSuspension();
    EXPECT_EQ(player.calls, QStringList{});
}

}  // namespace
