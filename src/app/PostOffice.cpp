/*
 * Holds the mail notices and the office on the office's own loop. Options from the store reach the
 * SMTP client settings here.
 */
#include "app/PostOffice.h"

#include "window/MessageBoxes.h"

namespace quindra {

// The later initializers read p_, which is declared first and so is built before them.
PostOffice::PostOffice(Ports ports)
    : p_(std::move(ports)),
      errors_(p_.boxes),
      notices_(p_.loop),
      office_(notices_, {.log = p_.log,
                         .clock = p_.clock,
                         .formats = p_.formats,
                         .onAir = onAir_,
                         .boxes = p_.boxes}) {}

PostOffice::~PostOffice() = default;

void PostOffice::setOptions(const MailOptions& options) {
    notices_.setEnabled(options.enabled);
    notices_.setOnSwap(options.onSwap);
    notices_.setOnHardware(options.onHardware);
    notices_.setSecure(options.secure);
    SmtpClientSettings& smtp = notices_.smtp();
    smtp.host = options.host;
    smtp.auth = SmtpClientSettings::Auth::Login;
    // With no port given, the client keeps the one it had.
    if (options.port)
        smtp.port = *options.port;
    smtp.user = options.user;
}

void PostOffice::offerPassword(const QString& password) {
    // An empty answer never clears a password already held; any non-empty one replaces it.
    if (!password.isEmpty() || notices_.smtp().password.isEmpty())
        notices_.smtp().password = password;
}

}  // namespace quindra
