#pragma once

#include <QLocale>
#include <functional>
#include <memory>

#include "config/Settings.h"
#include "window/SettingsTarget.h"

namespace quindra {

class FileOperations;
class GlobalHotKey;
class KeyringClient;
class LineHost;
class MessageBoxes;
class MessageLog;
class Registry;
class SessionAutostart;
struct SettingCopies;

// The program's side of the settings page: each change is stored, then
// applied to whatever it sets, the line's engine and the notices' office
// by a command; a store that refuses throws its text and the change is not
// applied (the recipient excepted: the notices go where the page says).
class ProgramSettings final : public SettingsTarget {
public:
    struct Ports {
        Registry& registry;
        SettingCopies& copies;  // written here: the drop folder, as the window keeps it
        LineHost& line;         // the engine and the notices' office
        SessionAutostart& autostart;
        GlobalHotKey& hotKey;
        // What the drop-folder chooser asks and looks at.
        MessageBoxes& boxes;
        const FileOperations& files;
        QLocale locale;
        // The desktop's keyring for the SMTP password; none: the store.
        KeyringClient* passwords = nullptr;
        MessageLog& log;
        // Runs a function on the settings page's thread.
        std::function<void(std::function<void()>)> toWindow;
    };

    explicit ProgramSettings(Ports ports) : p_(std::move(ports)), store_(p_.registry) {}

    void fieldChanged(Field f, const QString& text) override;
    void boxChanged(Box b, bool on) override;
    void hotKeyChanged(ShortCut key) override;
    std::optional<QString> dropFileChosen(const QString& path) override;
    bool sendTestMail(const MailSettings& settings, std::function<void()> done) override;

private:
    void keepPassword(const QString& text);

    Ports p_;
    SettingsStore store_;
    // Answers of the keyring that come after this object is gone do nothing.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace quindra
