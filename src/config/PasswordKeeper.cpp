// GLib's headers name struct members "signals", which Qt defines as a
// keyword: they come first.
#include <libsecret/secret.h>

#include "config/PasswordKeeper.h"

namespace quindra {

namespace {

// Built once on first call and shared by every lookup, store and clear; the entry with a null name
// ends the attribute list.
const SecretSchema* schema() {
    static const SecretSchema s = {
        "br.com.vizudu.quindra.SmtpPassword",
        SECRET_SCHEMA_NONE,
        {{"setting", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &s;
}

constexpr const char* kSetting = "SenhaSMTP";

}  // namespace

// One cancellable for the keeper's whole life: after cancel() it stays cancelled, so each later
// call made with it ends as cancelled too.
struct SecretServiceKeeper::Cancellable {
    GCancellable* handle = g_cancellable_new();
    ~Cancellable() { g_object_unref(handle); }
};

SecretServiceKeeper::SecretServiceKeeper() : cancellable_(std::make_unique<Cancellable>()) {}

SecretServiceKeeper::~SecretServiceKeeper() = default;

void SecretServiceKeeper::cancel() {
    g_cancellable_cancel(cancellable_->handle);
}

std::optional<QString> SecretServiceKeeper::read() {
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(schema(), cancellable_->handle, &error, "setting",
                                               kSetting, nullptr);
    // Any error, cancellation included, reads as a keyring that did not answer; a lookup that
    // finds nothing gives null and returns an empty text instead.
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    const QString password = found ? QString::fromUtf8(found) : QString();
    secret_password_free(found);
    return password;
}

PasswordKeeper::Written SecretServiceKeeper::write(const QString& password) {
    GError* error = nullptr;
    gboolean done;
    // An empty password removes the stored item rather than storing an empty secret.
    if (password.isEmpty()) {
        secret_password_clear_sync(schema(), cancellable_->handle, &error, "setting", kSetting,
                                   nullptr);
        done = error == nullptr;
    } else {
        const QByteArray utf8 = password.toUtf8();
        done = secret_password_store_sync(
            schema(), SECRET_COLLECTION_DEFAULT, "Quindra: senha SMTP", utf8.constData(),
            cancellable_->handle, &error, "setting", kSetting, nullptr);
    }
    // For a clear, done depends only on there being no error, so a clear with nothing to remove
    // still counts as Kept.
    if (done) {
        if (error)
            g_error_free(error);
        return Written::Kept;
    }
    // A keyring that answered and would not take it (its prompt dismissed)
    // differs from one that is not there or never answered.
    const bool refused = !error || (error->domain == SECRET_ERROR) ||
                         (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) &&
                          !g_cancellable_is_cancelled(cancellable_->handle));
    if (error)
        g_error_free(error);
    // Example: after cancel(), a cancelled error with the cancellable set gives Unavailable; the
    // same error with it unset gives Refused.
    return refused ? Written::Refused : Written::Unavailable;
}

}  // namespace quindra
