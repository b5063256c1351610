// GLib's headers name struct members "signals", which Qt defines as a
// keyword: they come first.
#include <libsecret/secret.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "config/PasswordKeeper.h"

namespace quindra {

namespace {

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

// What the calls share: the one under way, and whether the keyring is
// still asked.
struct SecretServiceKeeper::Calls {
    std::chrono::milliseconds limit;
    std::mutex mutex;
    std::condition_variable changed;
    GCancellable* current = nullptr;  // guarded by mutex, as the flags are
    bool silent = false;              // did not answer in time: not asked again
    bool givenUp = false;
};

// One call's cancellable: cancelled when the call has not ended within the
// limit, or when the keeper gives up.
class SecretServiceKeeper::Call {
public:
    explicit Call(Calls& calls) : calls_(calls), cancellable_(g_cancellable_new()) {
        std::lock_guard lock(calls_.mutex);
        if (calls_.silent || calls_.givenUp) {
            g_cancellable_cancel(cancellable_);
            return;
        }
        calls_.current = cancellable_;
        timer_ = std::thread([this] {
            std::unique_lock lock(calls_.mutex);
            if (!calls_.changed.wait_for(lock, calls_.limit, [this] { return done_; })) {
                calls_.silent = true;
                g_cancellable_cancel(cancellable_);
            }
        });
    }
    ~Call() {
        {
            std::lock_guard lock(calls_.mutex);
            done_ = true;
            calls_.current = nullptr;
        }
        calls_.changed.notify_all();
        if (timer_.joinable())
            timer_.join();
        g_object_unref(cancellable_);
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    GCancellable* cancellable() const { return cancellable_; }

private:
    Calls& calls_;
    GCancellable* cancellable_;
    bool done_ = false;  // guarded by calls_.mutex
    std::thread timer_;
};

SecretServiceKeeper::SecretServiceKeeper(std::chrono::milliseconds answerLimit)
    : calls_(std::make_unique<Calls>()) {
    calls_->limit = answerLimit;
}

SecretServiceKeeper::~SecretServiceKeeper() = default;

void SecretServiceKeeper::giveUp() {
    std::lock_guard lock(calls_->mutex);
    calls_->givenUp = true;
    if (calls_->current)
        g_cancellable_cancel(calls_->current);
}

std::optional<QString> SecretServiceKeeper::read() {
    const Call call(*calls_);
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(schema(), call.cancellable(), &error, "setting",
                                               kSetting, nullptr);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    const QString password = found ? QString::fromUtf8(found) : QString();
    secret_password_free(found);
    return password;
}

bool SecretServiceKeeper::write(const QString& password) {
    const Call call(*calls_);
    GError* error = nullptr;
    gboolean done;
    if (password.isEmpty()) {
        secret_password_clear_sync(schema(), call.cancellable(), &error, "setting", kSetting,
                                   nullptr);
        done = error == nullptr;
    } else {
        const QByteArray utf8 = password.toUtf8();
        done = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT,
                                          "Quindra: senha SMTP", utf8.constData(),
                                          call.cancellable(), &error, "setting", kSetting, nullptr);
    }
    if (error)
        g_error_free(error);
    return done;
}

}  // namespace quindra
