#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace quindra {

// Where the SMTP password is kept apart from the settings file: the
// desktop's keyring, when it answers.
class PasswordKeeper {
public:
    virtual ~PasswordKeeper() = default;
    // The password kept, an empty text when none is; nothing when the keyring
    // does not answer (no session bus, no Secret Service, a locked keyring).
    virtual std::optional<QString> read() = 0;
    // Keeps the password (an empty one takes it away); false when refused.
    virtual bool write(const QString& password) = 0;
};

// The freedesktop Secret Service (GNOME Keyring, KWallet) through libsecret,
// in the default collection, under the program's own schema.
//
// Each call is given answerLimit: a session bus that takes the connection
// and never answers would otherwise hold the caller for good. A keyring that
// did not answer in time is not asked again in this run, so that it costs
// that wait once.
class SecretServiceKeeper final : public PasswordKeeper {
public:
    static constexpr std::chrono::milliseconds kAnswerLimit{3000};

    explicit SecretServiceKeeper(std::chrono::milliseconds answerLimit = kAnswerLimit);
    ~SecretServiceKeeper() override;
    SecretServiceKeeper(const SecretServiceKeeper&) = delete;
    SecretServiceKeeper& operator=(const SecretServiceKeeper&) = delete;

    std::optional<QString> read() override;
    bool write(const QString& password) override;

    // Ends the call under way at once, and every later one, as calls to a
    // keyring that does not answer: the program is ending. From any thread.
    void giveUp();

private:
    struct Calls;
    class Call;
    std::unique_ptr<Calls> calls_;
};

}  // namespace quindra
