#pragma once

#include <optional>

#include "core/EventLoop.h"
#include "core/LocaleFormats.h"
#include "core/Runtime.h"
#include "mail/MailNotices.h"
#include "mail/MailOffice.h"
#include "window/ErrorHandler.h"

namespace quindra {

class Clock;
class MessageBoxes;
class MessageLog;

// The notice mails on a loop of their own: an SMTP exchange that waits for
// a slow or silent server holds up neither the line nor the window. The
// engine tells it what happened and what is on air; the settings page tells
// it the options, the server and the "Teste" button. Each setting is taken
// as it comes, so the next notice goes out as the page stands, never as
// it stood when the program started.
class PostOffice {
public:
    struct Ports {
        EventLoop& loop;  // the office's own
        MessageLog& log;  // written from any thread
        const Clock& clock;
        LocaleFormats formats;
        MessageBoxes& boxes;  // the error box and the test's outcome
    };

    explicit PostOffice(Ports ports);
    ~PostOffice();
    PostOffice(const PostOffice&) = delete;
    PostOffice& operator=(const PostOffice&) = delete;

    // The message on air as the engine last told it, quoted by the swap
    // notice.
    void setOnAir(const MessageOnAir& onAir) { onAir_ = onAir; }

    void messageSwapped() { notices_.messageSwapped(); }
    void hardwareDisconnected() { notices_.hardwareDisconnected(); }
    void hardwareReconnected() { notices_.hardwareReconnected(); }

    // The notice options and the SMTP account, as stored.
    struct MailOptions {
        bool enabled = false;
        bool onSwap = false;
        bool onHardware = false;
        bool secure = false;
        QString host;
        std::optional<int> port;  // none: the port kept so far
        QString user;
    };
    void setOptions(const MailOptions& options);

    // One setting of the page each.
    void setEnabled(bool on) { notices_.setEnabled(on); }
    void setOnSwap(bool on) { notices_.setOnSwap(on); }
    void setOnHardware(bool on) { notices_.setOnHardware(on); }
    void setSecure(bool on) { notices_.setSecure(on); }
    void setRecipient(const QString& text) { notices_.setRecipient(text); }
    void setSender(const QString& text) { notices_.setSender(text); }
    void setServer(const QString& host) { notices_.smtp().host = host; }
    void setPort(int port) { notices_.smtp().port = port; }
    void setUser(const QString& user) { notices_.smtp().user = user; }
    void setPassword(const QString& password) { notices_.smtp().password = password; }
    // The keyring's answer at start: a password the page gave meanwhile stays.
    void offerPassword(const QString& password);

    MailNotices& notices() { return notices_; }
    MailOffice& office() { return office_; }
    ErrorHandler& errors() { return errors_; }

private:
    Ports p_;
    ErrorHandler errors_;
    MessageOnAir onAir_;
    MailNotices notices_;
    MailOffice office_;
};

}  // namespace quindra
