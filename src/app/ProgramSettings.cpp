#include "app/ProgramSettings.h"

#include "app/DropFolderChooser.h"
#include "app/LineHost.h"
#include "config/Autostart.h"
#include "config/Conversions.h"
#include "config/KeyringClient.h"
#include "config/RegistryKey.h"
#include "core/MessageLog.h"
#include "core/Runtime.h"
#include "core/ShownName.h"
#include "mail/MailNotices.h"
#include "mail/MailOffice.h"
#include "window/GlobalHotKey.h"

namespace quindra {

void ProgramSettings::fieldChanged(Field f, const QString& text) {
    // The notices go where the page says, whether the store took it or not.
    if (f == Field::Recipient)
        p_.line.toMail([text](PostOffice& office) { office.setRecipient(text); });
    if (f == Field::Sender)
        p_.line.toMail([text](PostOffice& office) { office.setSender(text); });
    if (f == Field::SmtpPassword && p_.passwords) {
        keepPassword(text);
        return;
    }
    store_.write(f, text);
    switch (f) {
        case Field::DropFolder:
            p_.copies.dropFolder = text;
            p_.line.toEngine([text](Engine& engine) { engine.setDropFolder(text); });
            break;
        case Field::SmtpUser:
            p_.line.toMail([text](PostOffice& office) { office.setUser(text); });
            break;
        case Field::SmtpPassword:
            p_.line.toMail([text](PostOffice& office) { office.setPassword(text); });
            break;
        case Field::SmtpServer:
            p_.line.toMail([text](PostOffice& office) { office.setServer(text); });
            break;
        case Field::SmtpPort: {
            // Stored before it is converted: a bad text is kept and reported,
            // and the client keeps its previous port.
            const int port = StrToPort(text);
            p_.line.toMail([port](PostOffice& office) { office.setPort(port); });
            break;
        }
        case Field::MetricsFile:
            p_.copies.metricsFile = text;
            p_.line.toEngine([text](Engine& engine) { engine.setMetricsFile(text); });
            break;
        case Field::Company:
        case Field::Contact:
        case Field::Phone:
        case Field::Recipient:
        case Field::Sender:
            break;
    }
}

// The keyring may prompt the operator or take its time: the password goes
// there from the keyring's own thread, and the notices use it once it is
// kept. A keyring that will not take it (its prompt cancelled) leaves the
// password as it was; with no keyring at all the store keeps it.
void ProgramSettings::keepPassword(const QString& text) {
    const auto token = std::weak_ptr<char>(alive_);
    p_.passwords->write(text, [this, token, text](PasswordKeeper::Written written) {
        if (written == PasswordKeeper::Written::Kept)
            p_.line.toMail([text](PostOffice& office) { office.setPassword(text); });
        p_.toWindow([this, token, text, written] {
            if (!token.lock())
                return;
            switch (written) {
                case PasswordKeeper::Written::Kept:
                    // A copy an earlier refusal left in the store goes (a
                    // store that cannot be written says so in its own line).
                    try {
                        store_.write(Field::SmtpPassword, QString());
                    } catch (const ConfigError&) {
                    }
                    break;
                case PasswordKeeper::Written::Refused:
                    p_.log.write(QStringLiteral(
                        "O chaveiro da sessão não guardou a nova senha SMTP (pedido recusado "
                        "ou cancelado); a senha guardada antes continua valendo."));
                    break;
                case PasswordKeeper::Written::Unavailable:
                    try {
                        store_.write(Field::SmtpPassword, text);
                        p_.line.toMail([text](PostOffice& office) { office.setPassword(text); });
                    } catch (const ConfigError& e) {
                        p_.log.write(e.text());
                    }
                    break;
            }
        });
    });
}

void ProgramSettings::boxChanged(Box b, bool on) {
    if (b == Box::StartWithSession && !p_.autostart.set(on))
        throw ConfigError(QStringLiteral("Failed to set data for '%1'").arg(kAutostartValue));
    store_.write(b, on);
    switch (b) {
        case Box::MailEnabled:
            p_.line.toMail([on](PostOffice& office) { office.setEnabled(on); });
            break;
        case Box::MailOnSwap:
            p_.line.toMail([on](PostOffice& office) { office.setOnSwap(on); });
            break;
        case Box::MailOnHardware:
            p_.line.toMail([on](PostOffice& office) { office.setOnHardware(on); });
            break;
        case Box::LevelMessages:
            p_.copies.levelMessages = on;
            p_.line.toEngine([on](Engine& engine) { engine.setLevelling(on); });
            break;
        case Box::PreviewALaw:
            p_.copies.previewALaw = on;
            break;
        case Box::SecureMail:
            p_.line.toMail([on](PostOffice& office) { office.setSecure(on); });
            break;
        case Box::StartWithSession:
        case Box::StartMinimized:
        case Box::StartHidden:
            break;
    }
}

void ProgramSettings::hotKeyChanged(ShortCut key) {
    // Active from the combination's next registration, stored or not.
    p_.hotKey.setKey(key);
    store_.writeHotKey(key);
}

std::optional<QString> ProgramSettings::dropFileChosen(const QString& path) {
    const DropFolderChooser chooser(p_.boxes, p_.files, p_.locale);
    const auto folder = chooser.folderFor(path, p_.copies.dropFolder);
    if (folder && *folder != p_.copies.dropFolder) {
        fieldChanged(Field::DropFolder, *folder);
        // Said once stored: a store that refuses it throws before this.
        p_.log.write(
            QStringLiteral("A pasta de reposição passa a ser %1.").arg(ShownName(*folder)));
    }
    return folder;
}

bool ProgramSettings::sendTestMail(const MailSettings& settings, std::function<void()> done) {
    // The page hands the port over as a number; one outside the range is
    // refused as its text would be.
    StrToPort(QString::number(settings.server.port));
    // The test runs in the notices' office; its end comes back here.
    auto ended = [toWindow = p_.toWindow, done = std::move(done)] {
        if (done)
            toWindow(done);
    };
    p_.line.toMail([settings, ended](PostOffice& office) {
        try {
            if (!office.office().sendTestMail(settings, ended))
                ended();
        } catch (const std::exception& e) {
            office.errors().report(e);
            ended();
        }
    });
    return true;
}

}  // namespace quindra
