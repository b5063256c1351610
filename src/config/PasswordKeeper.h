#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace quindra {

// Where the SMTP password is kept apart from the settings file: the
// desktop's keyring, when it answers. Its calls may wait for as long as the
// keyring takes (an unlock or a new keyring's prompt): they are made on a
// thread of their own (KeyringClient), never on a loop's.
class PasswordKeeper {
public:
    enum class Written {
        Kept,         // the keyring has it
        Refused,      // the keyring is there but did not take it (a prompt cancelled)
        Unavailable,  // no keyring answers
    };

    virtual ~PasswordKeeper() = default;
    // The password kept, an empty text when none is; nothing when the keyring
    // does not answer (no session bus, no Secret Service, a locked keyring).
    virtual std::optional<QString> read() = 0;
    // Keeps the password (an empty one takes it away).
    virtual Written write(const QString& password) = 0;
    // Ends a call under way and every later one at once, as not answered;
    // callable from any thread.
    virtual void cancel() {}
};

// The freedesktop Secret Service (GNOME Keyring, KWallet) through libsecret,
// in the default collection, under the program's own schema.
class SecretServiceKeeper final : public PasswordKeeper {
public:
    SecretServiceKeeper();
    ~SecretServiceKeeper() override;
    SecretServiceKeeper(const SecretServiceKeeper&) = delete;
    SecretServiceKeeper& operator=(const SecretServiceKeeper&) = delete;

    std::optional<QString> read() override;
    Written write(const QString& password) override;
    void cancel() override;

private:
    struct Cancellable;
    std::unique_ptr<Cancellable> cancellable_;
};

}  // namespace quindra
