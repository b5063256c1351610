/*
 * Drives the Shell's mail path end to end against a local scripted SMTP server. start() seeds the
 * configuration key with the mail settings, optionally wraps a PasswordKeeper in an inline
 * KeyringClient, then builds and starts a Shell tied to a FakeWindow. Each test then either fires
 * a swap notice through the mail object and advances the fake loop so the notice's timer sends it,
 * or presses the window's test button. It then reads the lines the server recorded, the status
 * log, the echoed lines and the boxes. The keyring tests check where the password ends up, and the
 * port tests check that an out-of-range number is refused rather than wrapped.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/Shell.h"
#include "config/KeyringClient.h"
#include "config/PasswordKeeper.h"
#include "config/Values.h"
#include "mail/ScriptedSmtpServer.h"
#include "support/ShellRig.h"

using namespace quindra;
using namespace quindra::testing;

namespace {

// The mail as the window's shell wires it: the settings read at start, the
// swap's notice on its timer, the "Teste" button and its boxes.
class ShellMail : public ::testing::Test, protected ShellRig {
protected:
    // Seeds every mail value before the Shell exists, because the Shell reads them during start().
    // A non-null portText replaces the numeric port, so a test can store text such as an oversized
    // number. A null keeper leaves no keyring client, so passwords becomes null.
    void start(int port, const QString& portText = {}, PasswordKeeper* keeper = nullptr) {
        // An ASSERT_* inside a void helper returns from the helper only; the calling test goes on
        // with whatever had been seeded by then.
        ASSERT_TRUE(registry->createKey(Root::LocalMachine, kConfigKey));
        const auto preset = [&](const char* name, const QString& text) {
            ASSERT_TRUE(registry->setValue(Root::LocalMachine, kConfigKey,
                                           QString::fromLatin1(name), RegValue::String(text)));
        };
        // SendMail and TrocaMsg are stored as "-1", the form in which start-up writes a true
        // boolean back, so sending and the notice on each swap are both on.
        preset("SendMail", QStringLiteral("-1"));
        preset("TrocaMsg", QStringLiteral("-1"));
        preset("SendTo", QStringLiteral("operador@empresa.com.br"));
        preset("ServerSMTP", QStringLiteral("127.0.0.1"));
        preset("PortaSMTP", portText.isNull() ? QString::number(port) : portText);
        preset("UserSMTP", QStringLiteral("quindra"));
        preset("SenhaSMTP", kPassword);
        // Cleared on every call because the keyring test without a keeper that answers calls
        // start() once per loop pass, with a keeper local to that pass; a client left from the
        // previous pass would wrap a keeper already destroyed.
        keyring.reset();
        if (keeper)
            keyring.emplace(*keeper, KeyringClient::Mode::Inline);
        // Points at the client held in the optional, or is null, and is set before the Shell is
        // built from ports() below.
        passwords = keyring ? &*keyring : nullptr;
        shell = std::make_unique<Shell>(ports(), window);
        // The window gets its back pointer before start(), so anything start() triggers in the
        // window already finds the Shell.
        window.shell = shell.get();
        shell->start();
    }

    // Whether the client wrote the line on connection n.
    static bool wrote(const ScriptedSmtpServer& server, std::size_t n, const std::string& line) {
        // at() throws std::out_of_range if connection n never happened, which fails the test
        // instead of reading past the end of the list.
        const std::vector<std::string> session = server.sessions().at(n);
        return std::find(session.begin(), session.end(), line) != session.end();
    }

    // How many status lines say exactly this.
    int logged(const QString& text) const {
        // Matches on " - " plus the text because every log line begins with the date and time; a
        // line "<date> - <time> - A senha..." counts for the text "A senha...".
        return static_cast<int>(std::count_if(
            window.log.lines.begin(), window.log.lines.end(),
            [&](const QString& l) { return l.endsWith(QStringLiteral(" - ") + text); }));
    }

    // Distinctive enough that any log, echo or box line containing it can only mean the password
    // was shown.
    const QString kPassword = QStringLiteral("s3nh@-secreta");
    FakeWindow window;
    std::optional<KeyringClient> keyring;
    std::unique_ptr<Shell> shell;
};

TEST_F(ShellMail, ASwapNoticeGoesOutAndThePasswordIsNeverEchoed) {
    ScriptedSmtpServer server;
    start(server.port());
    // messageSwapped() only arms the notice; advancing the fake loop by 1000 ms lets the notice's
    // timer fire and send.
    shell->mail().messageSwapped();
    loop.advance(1000);
    // Waits for the first session to finish, so the transcript checked below is complete.
    server.waitFinished(1);
    ASSERT_EQ(server.connections(), 1);
    EXPECT_TRUE(wrote(server, 0, "RCPT TO:<operador@empresa.com.br>"));
    EXPECT_TRUE(echoed.last().endsWith(QStringLiteral(" - E-mail enviado com sucesso.")))
        << echoed.join('\n').toStdString();
    // Covers every channel the operator can see, including the info boxes, not only the log.
    for (const QString& line : echoed + window.log.lines + boxes.errors + boxes.infos)
        EXPECT_FALSE(line.contains(kPassword)) << line.toStdString();
}

TEST_F(ShellMail, TheTestButtonShowsItsBoxesAndItsFailuresReachTheErrorBox) {
    ScriptedSmtpServer server;
    start(server.port());
    // The test mail goes with the fields as they stand, not as last stored.
    window.settings.fields[Field::Recipient] = QStringLiteral("teste@empresa.com.br");
    window.settings.fields[Field::SmtpUser] = QStringLiteral("outro");
    // The button sends at once: the success box and the connection count are already in place
    // before waitFinished is called.
    window.pressTest();
    EXPECT_EQ(boxes.infos, QStringList{QStringLiteral("E-mail enviado com sucesso!!!")});
    EXPECT_EQ(server.connections(), 1);
    server.waitFinished(1);
    EXPECT_TRUE(wrote(server, 0, "RCPT TO:<teste@empresa.com.br>"));
    // SMTP AUTH carries the user name base64-encoded, so the edited user "outro" appears in its
    // base64 form rather than as plain text.
    EXPECT_TRUE(wrote(server, 0, QByteArray("outro").toBase64().toStdString()));

    // A port with trailing letters is refused by the integer conversion before any connection is
    // made, so the count stays at 1.
    window.settings.fields[Field::SmtpPort] = QStringLiteral("25a");
    window.pressTest();
    EXPECT_EQ(boxes.errors, QStringList{QStringLiteral("'25a' is not a valid integer value.")});
    EXPECT_EQ(server.connections(), 1);
}

// The desktop's keyring as the program sees it.
class FakeKeeper final : public PasswordKeeper {
public:
    // With answers false the keeper stands for a keyring that does not respond: read() gives
    // nullopt, and write() reports Unavailable before refuses is even looked at.
    std::optional<QString> read() override {
        if (!answers)
            return std::nullopt;
        return kept;
    }
    // Only the Kept outcome stores the password; tests read it back through kept.
    Written write(const QString& password) override {
        if (!answers)
            return Written::Unavailable;
        if (refuses)
            return Written::Refused;
        kept = password;
        return Written::Kept;
    }
    bool answers = true;
    bool refuses = false;
    QString kept;
};

// With a keyring, the password stored by an earlier start moves there and
// leaves the store; the notices still authenticate with it, and a change on
// the page goes to the keyring only.
TEST_F(ShellMail, ThePasswordMovesToTheKeyringAndLeavesTheStore) {
    ScriptedSmtpServer server;
    FakeKeeper keyring;
    // Moving the password happens inside start(), so the checks below need no further step.
    start(server.port(), {}, &keyring);
    const QString moved = QStringLiteral(
        "A senha SMTP foi movida do arquivo de configurações para o chaveiro da sessão (Secret "
        "Service).");
    EXPECT_EQ(keyring.kept, kPassword);
    // The stored value is emptied, not deleted: value() still returns a value, and its text is
    // empty.
    EXPECT_EQ(registry->value(Root::LocalMachine, kConfigKey, QStringLiteral("SenhaSMTP"))->text,
              QString());
    EXPECT_EQ(logged(moved), 1);
    // The page still shows the password after it has left the store.
    EXPECT_EQ(window.settings.fields.value(Field::SmtpPassword), kPassword);

    shell->mail().messageSwapped();
    loop.advance(1000);
    server.waitFinished(1);
    // The notice authenticates with the moved password, which appears base64-encoded in the AUTH
    // exchange.
    EXPECT_TRUE(wrote(server, 0, kPassword.toUtf8().toBase64().toStdString()));

    // One edit updates the keyring and the client at once, and leaves the stored value empty.
    window.edit(Field::SmtpPassword, QStringLiteral("nova-senha"));
    EXPECT_EQ(keyring.kept, QStringLiteral("nova-senha"));
    EXPECT_EQ(shell->mail().smtp().password, QStringLiteral("nova-senha"));
    EXPECT_EQ(registry->value(Root::LocalMachine, kConfigKey, QStringLiteral("SenhaSMTP"))->text,
              QString());
    for (const QString& line : echoed + window.log.lines + boxes.errors)
        EXPECT_FALSE(line.contains(kPassword) || line.contains(QStringLiteral("nova-senha")))
            << line.toStdString();
}

// Without a keyring that answers, or one that refuses it, the store keeps
// the password and one line says where it is.
TEST_F(ShellMail, WithoutAKeyringThePasswordStaysInTheStoreAndALineSaysSo) {
    struct Case {
        const char* name;
        bool answers;
        bool refuses;
        QString why;
    };
    // Each case gets its own store file named after the case, so the preset password is written
    // afresh and the previous case's log lines do not count.
    for (const Case& c :
         {Case{"no keyring", false, false,
               QStringLiteral("o chaveiro da sessão (Secret Service) não responde")},
          Case{"refused", true, true,
               QStringLiteral("o chaveiro da sessão (Secret Service) não a aceitou")}}) {
        SCOPED_TRACE(c.name);
        ScriptedSmtpServer server;
        FakeKeeper keyring;
        keyring.answers = c.answers;
        keyring.refuses = c.refuses;
        // The Shell is destroyed before the store, the reverse of the order in which they are
        // built.
        shell.reset();
        registry.reset();
        registry = std::make_unique<SqliteRegistry>(tmp.path() + QStringLiteral("/") +
                                                    QString::fromLatin1(c.name) + ".db");
        // Cleared so that logged() counts only lines from this case's start.
        window.log.lines.clear();
        start(server.port(), {}, &keyring);
        EXPECT_EQ(
            registry->value(Root::LocalMachine, kConfigKey, QStringLiteral("SenhaSMTP"))->text,
            kPassword);
        // %1 takes the case's reason; for the "no keyring" case the line ends with "não responde".
        EXPECT_EQ(logged(QStringLiteral("A senha SMTP fica no arquivo de configurações, legível só "
                                        "por este usuário: %1.")
                             .arg(c.why)),
                  1);
        EXPECT_EQ(shell->mail().smtp().password, kPassword);
    }
}

// A stored port outside 1..65535 is reported at start and never used
// wrapped; the "Teste" button refuses one on the page the same way.
TEST_F(ShellMail, APortOutsideTheRangeIsRefusedNotWrapped) {
    ScriptedSmtpServer server;
    // Adding 65536 gives a number that, cut to 16 bits, equals the server's real port. For a port
    // of 40000 the stored text is 105536, and 105536 mod 65536 is 40000, so a wrapped port would
    // reach this server and show up in the connection count.
    start(server.port(), QString::number(server.port() + 65536));
    const QString refused =
        QStringLiteral("'%1' is not a valid integer value.").arg(server.port() + 65536);
    EXPECT_EQ(boxes.errors, QStringList{refused});
    // The client keeps its initial port of 25 instead of the wrapped one.
    EXPECT_EQ(shell->mail().smtp().port, 25);

    boxes.errors.clear();
    window.settings.fields[Field::SmtpPort] = QString::number(server.port() + 65536);
    window.pressTest();
    EXPECT_EQ(boxes.errors, QStringList{refused});
    EXPECT_TRUE(boxes.infos.isEmpty());
    // No connection at all shows that neither the start nor the button used the wrapped value.
    EXPECT_EQ(server.connections(), 0);
}

}  // namespace

namespace {

// "De:" as stored: shown on the page and the sender of the notices; edited,
// it is stored and followed at once; cleared, the recipient is the sender.
TEST_F(ShellMail, TheStoredSenderSendsTheNotices) {
    ScriptedSmtpServer server;
    // SendFrom is seeded here because start() only seeds the values it lists.
    ASSERT_TRUE(registry->createKey(Root::LocalMachine, kConfigKey));
    ASSERT_TRUE(registry->setValue(Root::LocalMachine, kConfigKey, QStringLiteral("SendFrom"),
                                   RegValue::String(QStringLiteral("central@empresa.com.br"))));
    start(server.port());
    EXPECT_EQ(window.settings.fields.value(Field::Sender),
              QStringLiteral("central@empresa.com.br"));
    shell->mail().messageSwapped();
    loop.advance(1000);

    // The empty value is stored at the moment of the edit, before the second notice is armed.
    window.edit(Field::Sender, QString());
    EXPECT_EQ(registry->value(Root::LocalMachine, kConfigKey, QStringLiteral("SendFrom"))->text,
              QString());
    shell->mail().messageSwapped();
    loop.advance(1000);
    server.waitFinished(2);
    const std::vector<std::vector<std::string>> sessions = server.sessions();
    ASSERT_EQ(sessions.size(), 2u);
    // Returns the MAIL FROM command cut just after the first '>', dropping any parameters that
    // follow the address. rfind at position 0 is a prefix test. It returns "(none)" if the session
    // had no such line.
    const auto mailFrom = [&](std::size_t n) {
        for (const std::string& line : sessions[n])
            if (line.rfind("MAIL FROM:", 0) == 0)
                return line.substr(0, line.find('>') + 1);
        return std::string("(none)");
    };
    EXPECT_EQ(mailFrom(0), "MAIL FROM:<central@empresa.com.br>");
    EXPECT_EQ(mailFrom(1), "MAIL FROM:<operador@empresa.com.br>");
}

}  // namespace
