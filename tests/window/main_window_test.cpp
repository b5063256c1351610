/*
 * Drives the real MainWindow, with the Shell running on the ShellRig's fakes, through Qt's test
 * tools: keystrokes, clicks, accessibility queries and pixels grabbed from rendered widgets. Most
 * tests build the window, then the shell on it, connect the two and start, through open(), then
 * check what the widgets show, what reached the SQLite store, what the shell's objects now hold,
 * and what the fake boxes and the echoed log received. Some tests exercise single pieces instead:
 * the port validator, the keyring client with a counting keeper, the audio file dialog and the
 * band's colours. TearDown disconnects the window before the shell is destroyed.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QSystemTrayIcon>

#include "audio/views/MonitorView.h"
#include "config/KeyringClient.h"
#include "config/SqliteRegistry.h"
#include "config/Values.h"
#include "mail/ScriptedSmtpServer.h"
#include "support/ShellRig.h"
#include "window/AudioFileDialog.h"
#include "window/LevelBar.h"
#include "window/MainWindow.h"
#include "window/PortValidator.h"
#include "window/QtTranslations.h"
#include "window/QtTrayIcon.h"
#include "window/SettingsPresenter.h"
#include "window/StatusLogView.h"
#include "window/StatusNotifierItem.h"

using namespace quindra;
using namespace quindra::testing;

namespace {

class MainWindowTest : public ::testing::Test, protected ShellRig {
protected:
    // The rig's folders and store file lie in the temporary folder, so nothing can run without it.
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    // As the program builds it: the window, the shell on it, then the
    // start-up.
    MainWindow& open(bool withTray = false) {
        // connectTo links the window to the shell, its settings presenter and its error guard
        // before start(), in the order the program uses, so what start() shows lands in
        // already-connected widgets.
        form = std::make_unique<MainWindow>(withTray);
        shell = std::make_unique<Shell>(ports(), *form);
        form->connectTo(*shell, shell->settings(), shell->errors());
        shell->start();
        return *form;
    }
    // disconnectFrom runs first so the window no longer reaches the shell while it is destroyed;
    // the window itself goes with the fixture.
    void TearDown() override {
        if (form)
            form->disconnectFrom();
        shell.reset();
    }

    template <typename W>
    W* child(const char* name) {
        auto* w = form->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Reads the store directly, not through the recorder. Integers come back as decimal text (a
    // set box reads "-1"), strings as stored, and an absent value as "<missing>" so it can be told
    // from a stored empty string.
    QString stored(const QString& name) {
        auto v = registry->value(Root::LocalMachine, kConfigKey, name);
        if (!v)
            return QStringLiteral("<missing>");
        return v->kind == RegValue::Kind::Integer ? QString::number(v->number) : v->text;
    }

    std::unique_ptr<MainWindow> form;
    std::unique_ptr<Shell> shell;
};

// Without a display the program does its whole job with nothing drawn: asked
// to show (the start mode, the hot-key), the window stays hidden, the
// monitoring views are never fed, and the hold hardware's arrival pops no
// notice, while every line still reaches the log. On a screen the same
// window shows and its views listen.
TEST_F(MainWindowTest, WithoutADisplayNothingIsDrawnAndNoViewIsFed) {
    // Any visible top-level window titled "Aviso", the alert's title, counts as the notice being
    // shown.
    const auto alertShown = [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::any_of(windows.begin(), windows.end(), [](QWidget* w) {
            return w->isVisible() && w->windowTitle() == QStringLiteral("Aviso");
        });
    };
    // Each output gets its own window and shell, built and torn down in the fixture's order, so
    // nothing from the first pass remains in the second.
    for (const auto output : {MainWindow::Output::NoDisplay, MainWindow::Output::Screen}) {
        const bool onScreen = output == MainWindow::Output::Screen;
        SCOPED_TRACE(onScreen ? "on a screen" : "without a display");
        form = std::make_unique<MainWindow>(false, output);
        shell = std::make_unique<Shell>(ports(), *form);
        form->connectTo(*shell, shell->settings(), shell->errors());
        shell->start();
        // Cleared so the search below sees only lines logged after start-up.
        echoed.clear();

        form->show();
        form->reveal();
        EXPECT_EQ(form->isVisible(), onScreen);
        form->setViewsSource(&monitor);
        // On a screen each of the three monitoring views subscribes to the source; without a
        // display none does.
        EXPECT_EQ(monitor.listeners.size(), onScreen ? 3u : 0u);
        devices.usb(UsbChange::Arrival, kHoldHardwareUsbId);
        EXPECT_EQ(alertShown(), onScreen);
        // The alert's text is set in both cases; only its showing depends on the output.
        EXPECT_EQ(form->alert().text(),
                  QStringLiteral("Canal 1 localizado e conectado com sucesso."));
        EXPECT_TRUE(echoed.join('\n').contains(QStringLiteral("O Hardware foi conectado.")));

        // The views' source is detached before the window goes, then the same teardown order as
        // TearDown.
        form->setViewsSource(nullptr);
        form->disconnectFrom();
        shell.reset();
        form.reset();
    }
}

TEST_F(MainWindowTest, WindowCarriesEveryCaptionOfBothPages) {
    MainWindow& f = open();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Quindra - VIZUDU"));
    // Minimum and maximum equal, so the window cannot be resized.
    EXPECT_EQ(f.minimumSize(), QSize(776, 604));
    EXPECT_EQ(f.maximumSize(), QSize(776, 604));
    ASSERT_EQ(f.pages()->count(), 2);
    EXPECT_EQ(f.pages()->tabText(0), QStringLiteral("Principal"));
    EXPECT_EQ(f.pages()->tabText(1), QStringLiteral("Configurações"));
    EXPECT_EQ(f.pages()->currentIndex(), 0);
    EXPECT_EQ(child<StatusLogView>("statusLog")->size(), QSize(749, 123));
    EXPECT_EQ(child<QWidget>("powerButton")->toolTip(), QStringLiteral("Desliga o Sistema"));
    EXPECT_EQ(child<QWidget>("documentationButton")->toolTip(),
              QStringLiteral("Documentação On-line"));

    // Gathers every caption shown by group boxes, labels, check boxes and buttons on both pages,
    // so the list below checks that each caption appears somewhere, not which widget carries it.
    QStringList shown;
    for (auto* g : f.findChildren<QGroupBox*>())
        shown << g->title();
    for (auto* l : f.findChildren<QLabel*>())
        shown << l->text();
    for (auto* c : f.findChildren<QCheckBox*>())
        shown << c->text();
    for (auto* b : f.findChildren<QPushButton*>())
        shown << b->text();
    for (const char* caption : {"Informações dos arquivos de áudio",
                                "Arquivo Atual:",
                                "Entrada:",
                                "Arquivo Anterior:",
                                "Saída:",
                                "Monitorando Hardware",
                                "Dados da Empresa",
                                "Linha 1",
                                "Linha 2",
                                "Linha 3",
                                "Diretório do arquivo de Áudio",
                                "Selecione o Diretório",
                                "Opções de Inicialização",
                                "Inicializa com o Windows",
                                "Inicializa Minimizado",
                                "Inicializa Oculto",
                                "Retorno modo Oculto",
                                "Teclas de Atalho",
                                "Configurações de E-mail",
                                "Enviar para:",
                                "Usuário SMTP",
                                "Senha SMTP",
                                "Servidor SMTP",
                                "Porta",
                                "Autenticação Segura",
                                "Teste",
                                "Opções de E-mail",
                                "Habilitar envio de Email's",
                                "Mensagem de hardware desconectado",
                                "Mensagem de troca de gravação"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(caption))) << caption;

    EXPECT_EQ(child<QLineEdit>("dropFolder")->toolTip(),
              QStringLiteral("Clique no botão para selecionar um arquivo de áudio\n"
                             "Os arquivos de áudio devem ter a seguinte configuração\n"
                             "44100hz 16bit Mono\n"
                             "Podendo ser utilizados nos formatos Wav e Mp3"));
    // Read-only: the drop folder is chosen through the file dialog, never typed.
    EXPECT_TRUE(child<QLineEdit>("dropFolder")->isReadOnly());
    EXPECT_EQ(child<QLineEdit>("smtpPassword")->echoMode(), QLineEdit::Password);
}

TEST_F(MainWindowTest, TypedLettersChangeCaseAndTheStoredTextAroundThemStaysAsItWas) {
    // Both values are seeded in the store before open(), so the fields start from stored text with
    // mixed case.
    ASSERT_TRUE(registry->createKey(Root::LocalMachine, kConfigKey));
    for (const auto& [name, text] :
         {std::pair{"Contato", "Contato: Maria"}, std::pair{"SendTo", "Avisos@Vizudu.example"}})
        ASSERT_TRUE(registry->setValue(Root::LocalMachine, kConfigKey, QString::fromLatin1(name),
                                       RegValue::String(QString::fromLatin1(text))));
    open();
    auto* contato = child<QLineEdit>("contact");
    EXPECT_EQ(contato->text(), QStringLiteral("Contato: Maria"));
    // The typed letters come out in upper case while the loaded text before them keeps its case:
    // only what is typed is changed.
    QTest::keyClicks(contato, QStringLiteral(" e jo"));
    // Sent as a raw key event carrying its text, so a letter beyond ASCII goes through the same
    // path as a key on a keyboard and must be raised too.
    QKeyEvent atilde(QEvent::KeyPress, Qt::Key_Atilde, Qt::NoModifier, QStringLiteral("ã"));
    QCoreApplication::sendEvent(contato, &atilde);
    QTest::keyClicks(contato, QStringLiteral("o"));
    EXPECT_EQ(contato->text(), QStringLiteral("Contato: Maria E JOÃO"));
    EXPECT_EQ(stored(QStringLiteral("Contato")), QStringLiteral("Contato: Maria E JOÃO"));
    // The header's second line on the main page follows the contact field at each keystroke.
    EXPECT_EQ(child<QLabel>("companyLine2")->text(), QStringLiteral("Contato: Maria E JOÃO"));

    auto* empresa = child<QLineEdit>("company");
    QTest::keyClicks(empresa, QStringLiteral("vizudu ltda"));
    EXPECT_EQ(stored(QStringLiteral("Empresa")), QStringLiteral("VIZUDU LTDA"));

    auto* sendTo = child<QLineEdit>("recipient");
    // The recipient field lowers what is typed instead: ".BR" is stored as ".br", and the composed
    // letter below comes out lower case too.
    QTest::keyClicks(sendTo, QStringLiteral(".BR"));
    EXPECT_EQ(stored(QStringLiteral("SendTo")), QStringLiteral("Avisos@Vizudu.example.br"));
    // A letter composed from a dead key is typed too.
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("Á"));
    QCoreApplication::sendEvent(sendTo, &composed);
    EXPECT_EQ(sendTo->text(), QStringLiteral("Avisos@Vizudu.example.brá"));
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join('\n').toStdString();
}

TEST_F(MainWindowTest, ARefusedEditIsReportedAndLeavesTheHeaderAsItWas) {
    open();
    // With writes refused the field still shows the upper-cased "V", but the header keeps its
    // empty text and the failure reaches the error box once, naming the value.
    recorder.refusing = true;
    QTest::keyClicks(child<QLineEdit>("company"), QStringLiteral("v"));
    EXPECT_EQ(child<QLineEdit>("company")->text(), QStringLiteral("V"));
    EXPECT_EQ(child<QLabel>("companyLine1")->text(), QString());
    EXPECT_EQ(boxes.errors, QStringList{QStringLiteral("Failed to set data for 'Empresa'")});

    // The test mail with a port that is no number goes nowhere.
    recorder.refusing = false;
    boxes.errors.clear();
    // setText does not run the field's validator, which is how a port with a letter gets into the
    // field at all.
    child<QLineEdit>("smtpPort")->setText(QStringLiteral("25a"));
    child<QPushButton>("testMail")->click();
    // Two identical errors for one click, and no info box, so no test result was reported.
    EXPECT_EQ(boxes.errors, QStringList(2, QStringLiteral("'25a' is not a valid integer value.")));
    EXPECT_TRUE(boxes.infos.isEmpty());

    // Nor does one that no port can be: it is refused, never wrapped.
    boxes.errors.clear();
    // 70000 is above 65535; taken modulo 65536 it would become 4464, which would be a valid port,
    // but it is refused with the same error instead.
    child<QLineEdit>("smtpPort")->setText(QStringLiteral("70000"));
    child<QPushButton>("testMail")->click();
    EXPECT_EQ(boxes.errors,
              QStringList(2, QStringLiteral("'70000' is not a valid integer value.")));
    EXPECT_TRUE(boxes.infos.isEmpty());
}

// The keyring as the window reaches it: each write counted, and a prompt
// the operator may cancel.
class CountingKeeper final : public PasswordKeeper {
public:
    std::optional<QString> read() override { return kept; }
    Written write(const QString& password) override {
        writes << password;
        if (cancels)
            return Written::Refused;
        kept = password;
        return Written::Kept;
    }
    QStringList writes;
    QString kept;
    bool cancels = false;
};

// Keeping the password may open the keyring's prompt: it is kept once, when
// the field has stood still or been left, never per keystroke; a prompt the
// operator cancels leaves the password kept before, and says so once.
TEST_F(MainWindowTest, ThePasswordIsKeptOnceTypingStopsAndACancelledPromptKeepsTheOldOne) {
    CountingKeeper keeper;
    keeper.kept = QStringLiteral("antiga");
    // Inline mode is passed to the client; passwords is read by ports(), so it is set before
    // open().
    KeyringClient client(keeper, KeyringClient::Mode::Inline);
    passwords = &client;
    open();
    auto* field = child<QLineEdit>("smtpPassword");
    EXPECT_EQ(field->text(), QStringLiteral("antiga"));

    field->clear();
    QTest::keyClicks(field, QStringLiteral("nova-senha"));
    // None of the ten keystrokes wrote anything.
    EXPECT_TRUE(keeper.writes.isEmpty()) << keeper.writes.join(',').toStdString();
    // Waiting past kPasswordStillMs with no key lets the single write happen; the shell's SMTP
    // settings take the new password at the same time.
    QTest::qWait(SettingsPresenter::kPasswordStillMs + 500);
    EXPECT_EQ(keeper.writes, QStringList{QStringLiteral("nova-senha")});
    EXPECT_EQ(shell->mail().smtp().password, QStringLiteral("nova-senha"));

    // Left before it stood still: kept at once, and only once.
    QTest::keyClicks(field, QStringLiteral("2"));
    // Emitting editingFinished acts as leaving the field; the wait after it checks that the
    // still-timer does not write the same text a second time.
    emit field->editingFinished();
    QTest::qWait(SettingsPresenter::kPasswordStillMs + 500);
    EXPECT_EQ(keeper.writes,
              (QStringList{QStringLiteral("nova-senha"), QStringLiteral("nova-senha2")}));

    // The next write is refused, as a cancelled prompt.
    keeper.cancels = true;
    QTest::keyClicks(field, QStringLiteral("3"));
    emit field->editingFinished();
    // After the refusal both the keeper and the shell still hold the previous password.
    EXPECT_EQ(keeper.kept, QStringLiteral("nova-senha2"));
    EXPECT_EQ(shell->mail().smtp().password, QStringLiteral("nova-senha2"));
    // Neither the store: the keyring held the last one, and still does.
    EXPECT_EQ(stored(QStringLiteral("SenhaSMTP")), QString());
    // Matched by the line's ending, so whatever the log puts before the message does not matter;
    // exactly one such line despite the one refused write.
    EXPECT_EQ(std::count_if(echoed.begin(), echoed.end(),
                            [](const QString& l) {
                                return l.endsWith(QStringLiteral(
                                    "O chaveiro da sessão não guardou a nova senha SMTP (pedido "
                                    "recusado ou cancelado); a senha guardada antes continua "
                                    "valendo."));
                            }),
              1);
    // The client lives only in this test, so the member stops pointing at it.
    passwords = nullptr;
}

// "Porta" takes a TCP port only: a letter typed is not taken, and clearing
// the field to type another port stores nothing and asks nothing.
TEST_F(MainWindowTest, PortaTakesAPortOnly) {
    struct Case {
        const char* text;
        QValidator::State state;
    };
    // Acceptable is 1 to 65535 in ASCII digits with no leading zero, sign or space; empty is
    // Intermediate so the field can be cleared while editing; digits from another script are
    // Invalid.
    PortValidator validator;
    for (const Case& c : {Case{"", QValidator::Intermediate}, Case{"1", QValidator::Acceptable},
                          Case{"25", QValidator::Acceptable}, Case{"587", QValidator::Acceptable},
                          Case{"65535", QValidator::Acceptable}, Case{"65536", QValidator::Invalid},
                          Case{"0", QValidator::Invalid}, Case{"025", QValidator::Invalid},
                          Case{"25a", QValidator::Invalid}, Case{"-25", QValidator::Invalid},
                          Case{" 25", QValidator::Invalid}, Case{"100000", QValidator::Invalid},
                          Case{"٢٥", QValidator::Invalid}}) {
        QString text = QString::fromUtf8(c.text);
        int pos = 0;
        EXPECT_EQ(validator.validate(text, pos), c.state) << c.text;
    }

    open();
    auto* port = child<QLineEdit>("smtpPort");
    QTest::keyClicks(port, QStringLiteral("587"));
    // Each keystroke is stored: after "587" the store holds 587.
    EXPECT_EQ(stored(QStringLiteral("PortaSMTP")), QStringLiteral("587"));
    // The validator refuses the letter, so the text stays 587 and nothing new is stored.
    QTest::keyClicks(port, QStringLiteral("a"));
    EXPECT_EQ(port->text(), QStringLiteral("587"));
    port->selectAll();
    // Clearing leaves the empty, Intermediate text; the store and the shell keep 587, and no error
    // box appears.
    QTest::keyClick(port, Qt::Key_Backspace);
    EXPECT_EQ(port->text(), QString());
    EXPECT_EQ(stored(QStringLiteral("PortaSMTP")), QStringLiteral("587"));
    EXPECT_EQ(shell->mail().smtp().port, 587);
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join('\n').toStdString();
}

// "Teste" against a server that never answers: the window goes on handling
// its events (a timer of its own keeps firing), the button says a test is
// running and takes no second click, and one box gives the time-out reason.
TEST_F(MainWindowTest, TheTestRunsWhileTheWindowGoesOn) {
    ScriptedSmtpServer server(std::vector<ScriptedSmtpServer::Replies>{{{"greeting", "silent"}}});
    open();
    // One-second reads, so the two attempts take about two seconds in all.
    shell->office().client().readTimeout = std::chrono::seconds(1);
    child<QLineEdit>("recipient")->setText(QStringLiteral("op@empresa.com.br"));
    child<QLineEdit>("smtpServer")->setText(QStringLiteral("127.0.0.1"));
    child<QLineEdit>("smtpPort")->setText(QString::number(server.port()));
    auto* test = child<QPushButton>("testMail");
    const QString caption = test->text();

    // A 50 ms timer of the test's own counts ticks, proving Qt's event loop kept running while the
    // test mail was in flight.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(50);
    test->click();
    // Straight after the click the button is disabled and relabelled, so the next two clicks,
    // direct and by mouse, must not start another test.
    EXPECT_FALSE(test->isEnabled());
    EXPECT_EQ(test->text(), QStringLiteral("Testando…"));
    test->click();
    QTest::mouseClick(test, Qt::LeftButton);
    // Polls up to 1000 × 10 ms, turning both Qt's loop (qWait) and the rig's virtual loop, to
    // which the test hands its ending.
    for (int i = 0; i < 1000 && boxes.infos.isEmpty(); ++i) {
        QTest::qWait(10);
        loop.processPendingMessages();
    }
    // Two one-second attempts at one tick per 50 ms give about 40 ticks; more than 20 leaves room
    // for timing.
    EXPECT_GT(ticks, 20);  // two attempts of a second each
    EXPECT_EQ(boxes.infos,
              QStringList{QStringLiteral("Ocorreu um erro verifique suas configurações.\n"
                                         "Motivo: o servidor não respondeu em 1 s.")});
    // Two connections, both from the two attempts of the one test; the extra clicks added none.
    EXPECT_EQ(server.connections(), 2);
    EXPECT_TRUE(test->isEnabled());
    // The caption is back to what it was before the click.
    EXPECT_EQ(test->text(), caption);
}

// "Teste" goes to the address in "Enviar para", from the one in "De:", as
// the fields stand on the page.
TEST_F(MainWindowTest, TheTestMailGoesToTheRecipientFromTheSender) {
    ScriptedSmtpServer server;
    open();
    child<QLineEdit>("recipient")->setText(QStringLiteral("op@empresa.com.br"));
    child<QLineEdit>("sender")->setText(QStringLiteral("espera@empresa.com.br"));
    child<QLineEdit>("smtpServer")->setText(QStringLiteral("127.0.0.1"));
    child<QLineEdit>("smtpPort")->setText(QString::number(server.port()));
    child<QPushButton>("testMail")->click();
    // Same polling as above; the info box only appears once the ending has come through the
    // virtual loop.
    for (int i = 0; i < 1000 && boxes.infos.isEmpty(); ++i) {
        QTest::qWait(10);
        loop.processPendingMessages();
    }
    EXPECT_EQ(boxes.infos, QStringList{QStringLiteral("E-mail enviado com sucesso!!!")});
    server.waitFinished(1);
    const auto sessions = server.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    std::vector<std::string> envelope;
    // Only envelope lines are kept, so the other SMTP commands and their replies do not matter:
    // MAIL FROM must carry the sender field and RCPT TO the recipient.
    for (const std::string& line : sessions[0]) {
        if (line.starts_with("MAIL FROM:") || line.starts_with("RCPT TO:"))
            envelope.push_back(line);
    }
    EXPECT_EQ(envelope, (std::vector<std::string>{"MAIL FROM:<espera@empresa.com.br>",
                                                  "RCPT TO:<op@empresa.com.br>"}));
}

TEST_F(MainWindowTest, FilledAtStartTheHotKeyFieldShowsTheCombinationWithoutWritingIt) {
    ASSERT_TRUE(registry->createKey(Root::LocalMachine, kConfigKey));
    // Shift, Ctrl and Q combined by bitwise or into one integer, as the store keeps it.
    ASSERT_TRUE(registry->setValue(Root::LocalMachine, kConfigKey, QStringLiteral("Hotkey"),
                                   RegValue::Integer(kShiftKey | kCtrlKey | 'Q')));
    open();
    EXPECT_EQ(child<QLineEdit>("hotKey")->text(), QStringLiteral("Shift+Ctrl+Q"));
    // The stored combination is what start-up grabbed with the registrar.
    EXPECT_EQ(hotKeys.grabbed, kShiftKey | kCtrlKey | 'Q');
    // No value named HotKey, in any letter case, was written: showing the stored value did not
    // write it back.
    EXPECT_FALSE(recorder.written.contains(QStringLiteral("HotKey"), Qt::CaseInsensitive));
}

TEST_F(MainWindowTest, HotKeyEntrySubstitutesAltAndStoresTheCombination) {
    open();
    auto* entry = child<QLineEdit>("hotKey");
    // With no value stored the field shows Alt+A.
    EXPECT_EQ(entry->text(), QStringLiteral("Alt+A"));

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int stored;
        const char* text;
    };
    // A key without Ctrl, even with Shift, is stored with 0x8000 and shown as Alt; Ctrl alone adds
    // 0x4000; Ctrl with Shift adds 0x6000. Worked: 0x8000 | 'Q' is 32768 + 81 = 32849, and 0x6000
    // | 0x74 is 24576 + 116 = 24692, stored as decimal text.
    for (const Case& c : {Case{Qt::Key_Q, Qt::NoModifier, 0x8000 | 'Q', "Alt+Q"},
                          Case{Qt::Key_Q, Qt::ShiftModifier, 0x8000 | 'Q', "Alt+Q"},
                          Case{Qt::Key_Q, Qt::ControlModifier, 0x4000 | 'Q', "Ctrl+Q"},
                          Case{Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier, 0x6000 | 0x74,
                               "Shift+Ctrl+F5"}}) {
        QTest::keyClick(entry, c.key, c.mods);
        EXPECT_EQ(stored(QStringLiteral("HotKey")), QString::number(c.stored)) << c.text;
        EXPECT_EQ(entry->text(), QString::fromLatin1(c.text));
        // The shell's hot-key object takes each new value at once, while the registrar keeps what
        // was grabbed at start.
        EXPECT_EQ(shell->globalHotKey().key(), c.stored);
    }
    // The registered combination changes only at the next start.
    EXPECT_EQ(hotKeys.grabbed, kDefaultHotKey);
}

TEST_F(MainWindowTest, ClickingABoxWritesItAndSetsItsFlag) {
    open();
    auto* box = child<QCheckBox>("mailEnabled");
    box->click();
    // A set box is stored as -1 and a clear one as 0, and the shell's mail flag follows each
    // click.
    EXPECT_EQ(stored(QStringLiteral("SendMail")), QStringLiteral("-1"));
    EXPECT_TRUE(shell->mail().flags().enabled);
    box->click();
    EXPECT_EQ(stored(QStringLiteral("SendMail")), QStringLiteral("0"));
    EXPECT_FALSE(shell->mail().flags().enabled);
}

TEST_F(MainWindowTest, ClickingTheFilePanelShowsThePlayerOnTheThreeViews) {
    open();
    shell->channel().openOnHoldHardware();  // no hardware listed: nothing linked
    // The click points all three views at the player.
    QTest::mouseClick(child<QWidget>("filePanel"), Qt::LeftButton);
    for (const char* name : {"spectrum", "waveform", "level"})
        EXPECT_EQ(child<MonitorView>(name)->source(), &player) << name;
}

TEST_F(MainWindowTest, StatusPanelIsFilledAndItsBarsReadAsProgressBarsWithTheirFigures) {
    sysInfo.identity = {QStringLiteral("Debian GNU/Linux"), QStringLiteral("12"),
                        QStringLiteral("6.1.0-18-amd64")};
    // 75 and 320 shifted by 30 bits, which the label shows as "75/320 GB".
    sysInfo.disks[paths.defaultDropFolder] = {.available = std::int64_t{75} << 30,
                                              .total = std::int64_t{320} << 30};
    // Physical total 4 << 20 is 4194304 and free 1604321: divided by 2^20 they give 1,53 and 4,00
    // in the label, with pt_BR decimal commas, and 1604321 / 4194304 is about 38.25%, shown below
    // as 38%.
    sysInfo.memoryStatus = MemoryStatus{.physicalTotal = 4 << 20,
                                        .physicalFree = 1604321,
                                        .virtualTotal = 3 << 20,
                                        .virtualFree = 2 << 20,
                                        .pagingTotal = 6 << 20,
                                        .pagingFree = 5 << 20};
    open();
    EXPECT_EQ(child<QLabel>("osName")->text(), QStringLiteral("Debian GNU/Linux"));
    EXPECT_EQ(child<QLabel>("osBuild")->text(), QStringLiteral("6.1.0-18-amd64"));
    // Until the first refresh: the design-time captions, bars at half.
    EXPECT_EQ(child<QLabel>("disk")->text(), QStringLiteral("memLabel3"));
    EXPECT_EQ(child<LevelBar>("diskBar")->percent(), 50);
    // Firing the idle fake runs the first refresh, which replaces the design-time captions.
    idle.fire();
    EXPECT_EQ(child<QLabel>("disk")->text(), QStringLiteral("75/320 GB"));
    EXPECT_EQ(child<QLabel>("physicalMemory")->text(), QStringLiteral("1,53/ 4,00 GB"));

    auto* bar = child<LevelBar>("physicalMemoryBar");
    // The bar reads as a progress bar: its name, the rounded percentage as text, and the raw free
    // and total figures as current and maximum values.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::ProgressBar);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Memória Física Livre"));
    EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("38%"));
    ASSERT_NE(a->valueInterface(), nullptr);
    EXPECT_EQ(a->valueInterface()->currentValue().toDouble(), 1604321.0);
    EXPECT_EQ(a->valueInterface()->maximumValue().toDouble(), 4.0 * (1 << 20));
    QAccessibleInterface* cpu = QAccessible::queryAccessibleInterface(child<LevelBar>("cpuUsage"));
    EXPECT_EQ(cpu->text(QAccessible::Name), QStringLiteral("CPU"));
    EXPECT_EQ(cpu->text(QAccessible::Value), QStringLiteral("0%"));
    // Both buttons' accessible names equal their tooltips.
    for (const char* button : {"powerButton", "documentationButton"}) {
        QWidget* w = child<QWidget>(button);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name), w->toolTip());
    }
}

// The line's state at a glance: the band on the main page, read by a screen
// reader as it changes, the tray icon's look and tooltip, the window's icon.
TEST_F(MainWindowTest, TheBandTheTrayAndTheTitleIconFollowTheLine) {
    lister.inputs = {QStringLiteral("Microfone (Q-ZORBE)")};
    open(/*withTray=*/true);
    auto* band = child<QLabel>("lineBand");
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(band);
    ASSERT_NE(a, nullptr);
    // With a tray both the XEmbed icon and the StatusNotifierItem exist, and each is checked at
    // every step.
    QSystemTrayIcon* icon = form->trayIcon()->xembedIcon();
    ASSERT_NE(icon, nullptr);
    StatusNotifierItem& item = form->trayIcon()->statusNotifier();
    const auto read = [&] { return a->text(QAccessible::Name); };
    // Both kinds of tray name the program first, then the line.
    const auto tip = [](const QString& line) { return QStringLiteral("Quindra\n") + line; };

    // A first start without a message, once the channel is open.
    loop.advance(6000);
    EXPECT_EQ(band->text(), QStringLiteral("Fora do ar · sem mensagem na pasta"));
    EXPECT_EQ(read(), band->text());
    EXPECT_EQ(icon->toolTip(), tip(band->text()));
    EXPECT_EQ(item.title(), QStringLiteral("Quindra"));
    EXPECT_EQ(item.status(), QStringLiteral("NeedsAttention"));
    // cacheKey changes when a different image is set, so comparing keys tells whether the icon
    // changed.
    const qint64 offAirIcon = form->windowIcon().cacheKey();
    const qint64 offAirTray = icon->icon().cacheKey();

    const LineState onAir{.onAir = true,
                          .reason = OffAirReason::None,
                          .file = QStringLiteral("/opt/quindra/Audio/promo.wav"),
                          .durationMs = 83000,
                          .hardwarePresent = true};
    // showLine is called on the window directly to set each state; the shell is not involved.
    form->showLine(onAir);
    EXPECT_EQ(read(), QStringLiteral("No ar · promo.wav · 1:23"));
    EXPECT_EQ(a->text(QAccessible::Description), QStringLiteral("No ar · promo.wav · 1:23"));
    EXPECT_EQ(icon->toolTip(), tip(QStringLiteral("No ar · promo.wav · 1:23")));
    EXPECT_EQ(item.status(), QStringLiteral("Active"));
    EXPECT_EQ(item.toolTip().title, QStringLiteral("Quindra"));
    EXPECT_EQ(item.toolTip().text, QStringLiteral("No ar · promo.wav · 1:23"));
    EXPECT_NE(form->windowIcon().cacheKey(), offAirIcon);
    EXPECT_NE(icon->icon().cacheKey(), offAirTray);
    // A pixel 3 px from the left edge at mid-height samples the band's background.
    const QColor onAirColour = band->grab().toImage().pixelColor(3, band->height() / 2);

    LineState unplugged = onAir;
    unplugged.onAir = false;
    unplugged.reason = OffAirReason::HardwareAbsent;
    unplugged.hardwarePresent = false;
    form->showLine(unplugged);
    EXPECT_EQ(read(), QStringLiteral("Fora do ar · hardware desconectado"));
    // Off air with a known file the tooltip adds the message's name on its own line, after the
    // program's name.
    EXPECT_EQ(icon->toolTip(),
              tip(QStringLiteral("Fora do ar · hardware desconectado\nMensagem: promo.wav")));
    EXPECT_EQ(item.status(), QStringLiteral("NeedsAttention"));
    // Back off air, the window's icon is the same image as before.
    EXPECT_EQ(form->windowIcon().cacheKey(), offAirIcon);
    // The animation goes on in the off-air look.
    form->trayIcon()->setFrame(1);
    const qint64 offAirFrame1 = icon->icon().cacheKey();
    form->showLine(onAir);
    form->trayIcon()->setFrame(1);
    // Frame 1 gives a different image in each look, so the animation keeps the look of the current
    // state.
    EXPECT_NE(icon->icon().cacheKey(), offAirFrame1);
    form->showLine(unplugged);
    const QColor offAirColour = band->grab().toImage().pixelColor(3, band->height() / 2);
    EXPECT_GT(onAirColour.green(), onAirColour.red());
    EXPECT_GT(offAirColour.red(), offAirColour.green());
}

// The band's colour alone tells the operator whether to act: green on air,
// amber off air by the program's own doing (nothing to fix), red on a fault.
TEST_F(MainWindowTest, TheBandIsGreenOnAirAmberOnPurposeAndRedOnAFault) {
    open();
    auto* band = child<QLabel>("lineBand");
    struct Case {
        const char* name;
        LineState line;
        int minHue;
        int maxHue;
    };
    // Builds a state from just its reason and flags, with no file or duration, since only the
    // colour is read.
    const auto line = [](OffAirReason reason, bool onPurpose, bool soundFault) {
        LineState l;
        l.onAir = reason == OffAirReason::None;
        l.reason = reason;
        l.onPurpose = onPurpose;
        l.soundFault = soundFault;
        l.hardwarePresent = reason != OffAirReason::HardwareAbsent;
        return l;
    };
    // Green is 90 to 170°, amber 25 to 55°, and red -20 to 15° once the shift below is applied.
    const Case cases[] = {
        {"on air", line(OffAirReason::None, false, false), 90, 170},
        {"a swap's pause", line(OffAirReason::Swapping, true, false), 25, 55},
        {"unplugged", line(OffAirReason::HardwareAbsent, false, false), -20, 15},
        {"no sound server", line(OffAirReason::SoundServerDown, false, true), -20, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->showLine(c.line);
        const QColor colour = band->grab().toImage().pixelColor(3, band->height() / 2);
        // Reds lie on both sides of 0°.
        const int hue = colour.hue() > 180 ? colour.hue() - 360 : colour.hue();
        EXPECT_GE(hue, c.minHue) << colour.name().toStdString();
        EXPECT_LE(hue, c.maxHue) << colour.name().toStdString();
    }
}

TEST_F(MainWindowTest, FileDialogShowsTheFiltersAsWrittenAndQtsOwnWordsInPortuguese) {
    // Installs the pt_BR translations, which supply Qt's own button words such as "Cancelar"
    // below.
    ASSERT_TRUE(InstallQtTranslations(QLocale(QStringLiteral("pt_BR"))));
    const auto dialog = MakeAudioFileDialog(nullptr, tmp.path());
    auto* filters = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(filters, nullptr);
    QStringList shown;
    for (int i = 0; i < filters->count(); ++i)
        shown << filters->itemText(i);
    // The filter captions appear exactly as given, and there are just these two.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Arquivos de Audio(*.wav;*.mp3)"),
                                  QStringLiteral("Todos Arquivos")}));
    // Canonical paths compare equal even when the temporary folder's path runs through a link.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(tmp.path()).canonicalPath());
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancelar"));
}

// An empty folder, the usual first set-up, has no file to open: the dialog
// takes the folder it shows.
TEST_F(MainWindowTest, FileDialogTakesTheFolderItShowsEvenAnEmptyOne) {
    QDir(tmp.path()).mkdir(QStringLiteral("vazia"));
    const QString empty = tmp.path() + QStringLiteral("/vazia");
    const auto dialog = MakeAudioFileDialog(nullptr, empty);
    auto* useFolder = dialog->findChild<QPushButton*>(QStringLiteral("useFolderButton"));
    ASSERT_NE(useFolder, nullptr);
    EXPECT_EQ(useFolder->text(), QStringLiteral("Usar esta pasta"));
    // Enabled in a folder with no files; the click accepts the dialog with that folder as the
    // choice.
    EXPECT_TRUE(useFolder->isEnabled());
    useFolder->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(QDir(dialog->chosen()).canonicalPath(), QDir(empty).canonicalPath());
}

// The main page's "Ouvir como no telefone" waits for a message on air and
// reads "Parar" while the message plays as on the phone.
TEST_F(MainWindowTest, ThePreviewButtonFollowsTheMessageAndThePreview) {
    open();
    auto* preview = child<QPushButton>("previewButton");
    EXPECT_EQ(preview->text(), QStringLiteral("Ouvir como no telefone"));
    // Disabled until a state on air with a file is shown.
    EXPECT_FALSE(preview->isEnabled());
    LineState onAir;
    onAir.onAir = true;
    onAir.reason = OffAirReason::None;
    onAir.file = QStringLiteral("/a/b.wav");
    form->showLine(onAir);
    EXPECT_TRUE(preview->isEnabled());
    form->showPreview(true);
    EXPECT_EQ(preview->text(), QStringLiteral("Parar"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(preview)->text(QAccessible::Name),
              QStringLiteral("Parar"));
    form->showPreview(false);
    EXPECT_EQ(preview->text(), QStringLiteral("Ouvir como no telefone"));
    // A default LineState is off air, and the button is disabled again.
    form->showLine({});
    EXPECT_FALSE(preview->isEnabled());
}

// "Ouvir como no telefone" in the dialog plays the selected file, reads
// "Parar" while it plays, stops on a second press and when the dialog
// closes; a dialog without a preview has no such button.
TEST_F(MainWindowTest, FileDialogPlaysTheSelectedFileAsOnThePhone) {
    // A dialog made without play and stop has no preview button.
    EXPECT_EQ(MakeAudioFileDialog(nullptr, tmp.path())
                  ->findChild<QPushButton*>(QStringLiteral("previewButton")),
              nullptr);

    const QString file = tmp.filePath(QStringLiteral("promo.wav"));
    QFile(file).open(QIODevice::WriteOnly);
    QStringList played;
    int stops = 0;
    std::function<void(bool)> shown;
    // play notes the path, keeps the callback and reports playing at once; stop counts and reports
    // stopped, so the button's label changes only through these callbacks.
    const auto dialog =
        MakeAudioFileDialog(nullptr, tmp.path(),
                            {.play =
                                 [&](const QString& path, std::function<void(bool)> tell) {
                                     played << path;
                                     shown = std::move(tell);
                                     shown(true);
                                 },
                             .stop =
                                 [&] {
                                     ++stops;
                                     shown(false);
                                 }});
    auto* preview = dialog->findChild<QPushButton*>(QStringLiteral("previewButton"));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->text(), QStringLiteral("Ouvir como no telefone"));
    // Nothing selected: nothing to play.
    preview->click();
    EXPECT_TRUE(played.isEmpty());

    dialog->selectFile(file);
    preview->click();
    EXPECT_EQ(played, QStringList{file});
    EXPECT_EQ(preview->text(), QStringLiteral("Parar"));
    preview->click();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(preview->text(), QStringLiteral("Ouvir como no telefone"));

    // Played to its end, then played again and the dialog closed.
    preview->click();
    // Calling the kept callback with false acts as the file reaching its end: the button returns
    // to its label without stop being called, so stops stays 1.
    shown(false);
    EXPECT_EQ(stops, 1);
    preview->click();
    // Rejecting the dialog while the file plays calls stop once more, bringing stops to 2.
    dialog->reject();
    EXPECT_EQ(stops, 2);
}

}  // namespace
