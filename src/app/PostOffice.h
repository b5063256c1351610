#pragma once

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
// it the options, the server and the "Teste" button.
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
