#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "config/Values.h"
#include "mail/MailServerProcess.h"
#include "support/ShellRig.h"
#include "window/MainWindow.h"
#include "window/SettingsPresenter.h"

using namespace quindra;
using namespace quindra::testing;

namespace {

// The mail settings as the operator changes them on the settings page, and
// the next notice as a real mail server on loopback gets it: no restart in
// between.
class PageToNotices : public ::testing::Test, protected ShellRig {
protected:
    static void SetUpTestSuite() {
        authority = std::make_unique<TestAuthority>();
        certificate =
            authority->issue(QStringLiteral("localhost"), QStringLiteral("DNS:localhost"));
    }
    static void TearDownTestSuite() { authority.reset(); }

    void SetUp() override {
        ::setenv("SSL_CERT_FILE", authority->caFile().toLocal8Bit().constData(), 1);
        // As an earlier start left them: another server, another account, a
        // port nobody listens on, plain text.
        ASSERT_TRUE(registry->createKey(Root::LocalMachine, kConfigKey));
        for (const auto& [name, text] : {std::pair{"SendMail", "-1"},
                                         {"TrocaMsg", "-1"},
                                         {"SendTo", "operador@empresa.com.br"},
                                         {"ServerSMTP", "smtp.antigo.invalid"},
                                         {"PortaSMTP", "1"},
                                         {"UserSMTP", "antigo"},
                                         {"SenhaSMTP", "senha-antiga"},
                                         {"AuthSeguro", "0"}}) {
            ASSERT_TRUE(registry->setValue(Root::LocalMachine, kConfigKey,
                                           QString::fromLatin1(name),
                                           RegValue::String(QString::fromLatin1(text))));
        }
        form = std::make_unique<MainWindow>(loop, false);
        shell = std::make_unique<Shell>(ports(), *form);
        form->connectTo(*shell, shell->settings(), shell->errors());
        shell->start();
    }
    void TearDown() override {
        form->disconnectFrom();
        shell.reset();
        ::unsetenv("SSL_CERT_FILE");
    }

    template <typename W>
    W* child(const char* name) {
        auto* w = form->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Typed as the operator types: the field emptied, then the new text.
    void type(const char* field, const QString& text) {
        auto* edit = child<QLineEdit>(field);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // A swap's notice, on the office's timer.
    void swapNotice() {
        hosts.back()->localOffice()->messageSwapped();
        loop.advance(1000);
    }
    bool logged(const QString& text) const {
        for (const QString& line : echoed) {
            if (line.endsWith(QStringLiteral(" - ") + text))
                return true;
        }
        return false;
    }

    static inline std::unique_ptr<TestAuthority> authority;
    static inline QString certificate;
    std::unique_ptr<MainWindow> form;
    std::unique_ptr<Shell> shell;
};

TEST_F(PageToNotices, EveryMailSettingReachesTheNextNoticeAtOnce) {
    MailServerProcess::Options account;
    account.user = QStringLiteral("avisos");
    account.password = QStringLiteral("n0va-senha");
    MailServerProcess::Options overTls = account;
    overTls.mode = QStringLiteral("tls");
    overTls.cert = certificate;
    MailServerProcess tls(QStringLiteral(QUINDRA_SMTP_SERVER), overTls);
    MailServerProcess plain(QStringLiteral(QUINDRA_SMTP_SERVER), account);

    // Server, port, account, "De:" and "Autenticação Segura" on the page.
    type("smtpServer", QStringLiteral("localhost"));
    type("smtpPort", QString::number(tls.port()));
    type("smtpUser", QStringLiteral("avisos"));
    type("smtpPassword", QStringLiteral("n0va-senha"));
    emit child<QLineEdit>("smtpPassword")->editingFinished();
    type("sender", QStringLiteral("espera@empresa.com.br"));
    child<QCheckBox>("secureMail")->click();
    ASSERT_TRUE(child<QCheckBox>("secureMail")->isChecked());

    // Only a server speaking TLS from its first byte, with this account,
    // takes it.
    swapNotice();
    EXPECT_FALSE(tls.message(1).isEmpty()) << echoed.join('\n').toStdString();
    EXPECT_EQ(tls.envelope(1), QStringLiteral("from espera@empresa.com.br\n"
                                              "to operador@empresa.com.br\nauth True\n"));
    EXPECT_TRUE(logged(QStringLiteral("E-mail enviado com sucesso.")));

    // Cleared again, and another port: the next notice goes in plain text
    // there.
    child<QCheckBox>("secureMail")->click();
    type("smtpPort", QString::number(plain.port()));
    echoed.clear();
    swapNotice();
    EXPECT_FALSE(plain.message(1).isEmpty()) << echoed.join('\n').toStdString();
    EXPECT_EQ(plain.envelope(1), QStringLiteral("from espera@empresa.com.br\n"
                                                "to operador@empresa.com.br\nauth True\n"));
    EXPECT_TRUE(logged(QStringLiteral("E-mail enviado com sucesso.")));
    EXPECT_TRUE(tls.message(2, 0).isEmpty());
}

}  // namespace
