/*
 * Connects the settings page's edits, check boxes, hot-key edit and two buttons to a
 * SettingsTarget, so each edit becomes a typed change that the target may accept or refuse through
 * the ErrorHandler. Every change goes through guard, which does nothing and returns false before
 * connectTo and after disconnectFrom. show and showPassword load stored values with the widgets'
 * signals blocked, so loading never comes back as an edit. The password is handed over only after
 * a pause or when the field is left. The last valid port is remembered, so an empty "Porta" still
 * gives the test mail a port.
 */
#include "window/SettingsPresenter.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include "config/Conversions.h"
#include "window/AudioFileDialog.h"
#include "window/ErrorHandler.h"
#include "window/HotKeyEdit.h"
#include "window/PortValidator.h"
#include "window/SettingsTarget.h"

namespace quindra {

namespace {

// The test button's caption while a test mail runs; setTesting(false) puts back the caption saved
// in testCaption_.
const QString kTesting = QStringLiteral("Testando…");

}  // namespace

SettingsPresenter::SettingsPresenter(Page page, QObject* parent)
    : QObject(parent), page_(std::move(page)) {
    // Only a port can be typed, so no conversion error can come of typing.
    if (QLineEdit* port = page_.fields.value(Field::SmtpPort))
        port->setValidator(new PortValidator(port));
    // Taken once, before any test can change the caption.
    testCaption_ = page_.test->text();
    for (auto it = page_.fields.cbegin(); it != page_.fields.cend(); ++it) {
        const Field f = it.key();
        // The password gets its own paused handling below instead of one change per edit.
        if (f == Field::SmtpPassword)
            continue;
        // Only a real change of the text comes here, never one to the same
        // text.
        connect(it.value(), &QLineEdit::textChanged, this,
                [this, f](const QString& text) { fieldEdited(f, text); });
    }
    // The password is kept once, when typing has stopped or the field is
    // left, never per keystroke: keeping it may open the keyring's prompt.
    if (QLineEdit* password = page_.fields.value(Field::SmtpPassword)) {
        // Each keystroke restarts this single-shot timer, so it fires only kPasswordStillMs after
        // the last one.
        passwordStill_.setSingleShot(true);
        passwordStill_.setInterval(kPasswordStillMs);
        connect(password, &QLineEdit::textChanged, this, [this] { passwordStill_.start(); });
        connect(&passwordStill_, &QTimer::timeout, this, [this] { passwordSettled(); });
        // The timer and leaving the field may both call passwordSettled; its comparison with
        // keptPassword_ keeps the second call from handing over the same text again.
        connect(password, &QLineEdit::editingFinished, this, [this] { passwordSettled(); });
    }
    for (auto it = page_.boxes.cbegin(); it != page_.boxes.cend(); ++it) {
        const Box b = it.key();
        connect(it.value(), &QCheckBox::toggled, this, [this, b](bool on) { boxToggled(b, on); });
    }
    connect(page_.hotKey, &HotKeyEdit::changed, this,
            [this](quint16 key) { guard([&] { target_->hotKeyChanged(key); }); });
    connect(page_.browse, &QAbstractButton::clicked, this, [this] { browse(); });
    connect(page_.test, &QAbstractButton::clicked, this, [this] { testMail(); });
}

void SettingsPresenter::connectTo(SettingsTarget& target, ErrorHandler& errors) {
    target_ = &target;
    errors_ = &errors;
}

void SettingsPresenter::disconnectFrom() {
    target_ = nullptr;
    errors_ = nullptr;
}

void SettingsPresenter::show(const PageSettings& settings) {
    // The case rules are for typing: text from the store is shown as stored.
    for (auto it = page_.fields.cbegin(); it != page_.fields.cend(); ++it) {
        // The blocker holds back textChanged, so the stored text never reaches fieldEdited and
        // never goes back to the target.
        const QSignalBlocker quiet(it.value());
        it.value()->setText(settings.fields.value(it.key()));
        // The header lines still follow the company fields, because the blocked signal cannot
        // update them.
        showCompanyLine(it.key(), it.value()->text());
    }
    // The loop has already set the password field; this also records the text as kept, so leaving
    // the field does not hand the stored password back.
    showPassword(settings.fields.value(Field::SmtpPassword));
    // A stored port such as 587 becomes the fallback when "Porta" is later cleared.
    rememberPort(settings.fields.value(Field::SmtpPort));
    for (auto it = page_.boxes.cbegin(); it != page_.boxes.cend(); ++it) {
        const QSignalBlocker quiet(it.value());
        it.value()->setChecked(settings.boxes.value(it.key()));
    }
    page_.hotKey->setShortCut(settings.hotKey);
}

void SettingsPresenter::showPassword(const QString& password) {
    QLineEdit* field = page_.fields.value(Field::SmtpPassword);
    if (!field)
        return;
    const QSignalBlocker quiet(field);
    field->setText(password);
    keptPassword_ = password;
    // This drops a pause that earlier typing left pending; that typing has now been overwritten.
    passwordStill_.stop();
}

void SettingsPresenter::passwordSettled() {
    passwordStill_.stop();
    QLineEdit* field = page_.fields.value(Field::SmtpPassword);
    // Nothing happens without the field, or when its text is already kept, as when the field is
    // left after the timer has handed it over.
    if (!field || field->text() == keptPassword_)
        return;
    const QString text = field->text();
    // A refused password stays unkept, so the next pause or leaving the field offers it again.
    if (guard([&] { target_->fieldChanged(Field::SmtpPassword, text); }))
        keptPassword_ = text;
}

MailSettings SettingsPresenter::mailSettings() const {
    // The page must hold every field read this way, and the SecureMail box; only Sender may be
    // missing.
    const auto text = [this](Field f) { return page_.fields.value(f)->text(); };
    MailSettings s;
    s.recipient = text(Field::Recipient);
    s.server.host = text(Field::SmtpServer);
    const QString port = text(Field::SmtpPort);
    // With "Porta" empty and 587 last remembered, the port is 587; any typed text goes through
    // StrToPort.
    s.server.port = port.isEmpty() ? port_ : StrToPort(port);
    if (QLineEdit* sender = page_.fields.value(Field::Sender))
        s.sender = sender->text();
    s.server.user = text(Field::SmtpUser);
    s.server.password = text(Field::SmtpPassword);
    s.secure = page_.boxes.value(Box::SecureMail)->isChecked();
    return s;
}

void SettingsPresenter::fieldEdited(Field f, const QString& text) {
    // A cleared "Porta" is a port being retyped: the stored one stays.
    if (f == Field::SmtpPort && text.isEmpty())
        return;
    // On a refusal the header line and the remembered port keep their old values.
    if (!guard([&] { target_->fieldChanged(f, text); }))
        return;
    showCompanyLine(f, text);
    if (f == Field::SmtpPort)
        rememberPort(text);
}

void SettingsPresenter::rememberPort(const QString& text) {
    bool ok = false;
    // "587" is remembered; "0", "70000" or "abc" leave port_ as it was, which is 25 at first.
    const int port = text.toInt(&ok);
    if (ok && port >= 1 && port <= 65535)
        port_ = port;
}

void SettingsPresenter::testMail() {
    // A second click while a test runs does nothing.
    if (testing_)
        return;
    // Set before the call, so a click during the test is ignored; the target's callback clears it
    // when the test ends.
    setTesting(true);
    bool started = false;
    guard([&] { started = target_->sendTestMail(mailSettings(), [this] { setTesting(false); }); });
    // When sendTestMail returns false, or guard runs nothing or fails, the button comes back at
    // once.
    if (!started)
        setTesting(false);
}

void SettingsPresenter::setTesting(bool on) {
    testing_ = on;
    page_.test->setEnabled(!on);
    page_.test->setText(on ? kTesting : testCaption_);
}

void SettingsPresenter::boxToggled(Box b, bool on) {
    guard([&] { target_->boxChanged(b, on); });
}

void SettingsPresenter::browse() {
    QLineEdit* folder = page_.fields.value(Field::DropFolder);
    const auto dialog = MakeAudioFileDialog(page_.dialogParent, folder->text(), page_.preview);
    if (dialog->exec() != QDialog::Accepted || dialog->chosen().isEmpty())
        return;
    const QString picked = dialog->chosen();
    guard([&] {
        // Only a path that the target returns is written, with signals blocked so that it is not
        // sent back as an edit of DropFolder.
        if (const auto chosen = target_->dropFileChosen(picked)) {
            const QSignalBlocker quiet(folder);
            folder->setText(*chosen);
        }
    });
}

void SettingsPresenter::showCompanyLine(Field f, const QString& text) {
    const int line = f == Field::Company ? 0 : f == Field::Contact ? 1 : f == Field::Phone ? 2 : -1;
    if (line >= 0 && page_.companyLines[static_cast<std::size_t>(line)])
        page_.companyLines[static_cast<std::size_t>(line)]->setText(text);
}

bool SettingsPresenter::guard(const std::function<void()>& change) {
    // connectTo and disconnectFrom set errors_ together with target_, so errors_ is set whenever
    // target_ is.
    return target_ && errors_->guard(change);
}

}  // namespace quindra
