#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/CallerPreview.h"
#include "app/LineHost.h"
#include "app/ProgramSettings.h"
#include "app/WindowPosts.h"
#include "core/EventLoop.h"
#include "core/LocaleFormats.h"
#include "core/Runtime.h"
#include "status/StatusPanel.h"
#include "window/ErrorHandler.h"
#include "window/GlobalHotKey.h"
#include "window/ProgramWindow.h"
#include "window/StatusLog.h"
#include "window/WindowCommands.h"
#include "window/WindowModes.h"

namespace quindra {

class Alert;
class AudioProbe;
class DevicePlatform;
class SessionAutostart;
class Clock;
class DocumentViewer;
class FileOperations;
class FolderWatch;
class IdleSource;
class KeyringClient;
class MessageBoxes;
class PasswordKeeper;
class Registry;
class StatusView;
class SysInfo;
class TrayIcon;

// The platform services of the window's side.
struct PlatformPorts {
    EventLoop& loop;     // the window's
    Registry& registry;  // the window's own connection to the store
    const Clock& clock;
    LocaleFormats formats;
    Paths paths;
    MessageBoxes& boxes;
    SessionAutostart& autostart;
    const FileOperations& files;  // what the folder chooser looks at
    HotKeyRegistrar& hotKeys;
    std::function<void(const QString&)> echo;  // each status line, to standard output
    // The desktop's keyring for the SMTP password; none: the store keeps it.
    KeyringClient* passwords = nullptr;
    // Shows the manual; none: the program runs without a display.
    DocumentViewer* viewer = nullptr;
};

// Where the status panel's figures come from, and the idle moment it is
// refreshed in.
struct StatusPorts {
    SysInfo& sysInfo;
    IdleSource& idle;
};

// The platform services the shell runs on, grouped by the subsystem that
// uses them, and where the line's engine runs.
struct ShellPorts {
    PlatformPorts platform;
    StatusPorts status;
    LineHost& line;
};

// The window's side of the program: the settings page, the window modes,
// the hot-key, the status log and panel, and the start-up sequence and the
// ways out. The line's engine decides everything about the line on a loop
// of its own; the shell hands it the operator's commands and shows what it
// tells.
class Shell final : public WindowCommands {
public:
    // How long the keyring may take at start before a line says so; the
    // password is used whenever it answers.
    static constexpr int kKeyringLimitMs = 5000;
    // How long the end waits for the engine and the office to finish.
    static constexpr int kEngineStopMs = 3000;

    Shell(ShellPorts ports, ProgramWindow& window);
    ~Shell() override;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Runs once, before the window is first shown. `lineTaken`, when not
    // empty, says that another program already plays into the hold hardware:
    // it is written where the hardware would be looked for, and this program
    // never opens the hold channel.
    void start(const QString& lineTaken = {});
    // Orderly release at the end of the run loop; the destructor runs it
    // when nobody did.
    void finish();

    // The power button and the tray's "Fechar": a confirmed shutdown.
    void confirmShutdown() override;
    // Every other way out (the close box, a stop signal): always allowed.
    void closeRequested() override;
    void showPlayerOnViews() override;
    void minimizeBoxPressed() override;
    void openManual() override;
    void onAirPreviewPressed() override;
    void previewFile(const QString& path, std::function<void(bool playing)> shown) override;
    void stopPreview() override;

    // Whether the run loop shows the window (the start mode).
    bool showOnRun() const { return modes_.showOnRun(); }

    // The drop folder as the settings page last set it.
    const QString& dropFolder() const { return copies_.dropFolder; }
    ProgramSettings& settings() { return settings_; }
    ErrorHandler& errors() { return errors_; }
    StatusLog& log() { return log_; }
    GlobalHotKey& globalHotKey() { return hotKey_; }
    WindowModes& modes() { return modes_; }
    StatusPanel& statusPanel() { return statusPanel_; }
    CpuUsageGauge& cpuGauge() { return cpuGauge_; }
    const Paths& paths() const { return ports_.platform.paths; }
    LineHost& host() { return ports_.line; }

    // The engine's and the office's parts, where they share this thread
    // (tests); a logic_error otherwise.
    Engine& engine();
    const RuntimeState& state() { return engine().state(); }
    MailNotices& mail();
    MailOffice& office();
    Timer& checkTimer() { return engine().rotation().checkTimer(); }
    MessageRotation& rotation() { return engine().rotation(); }
    HoldChannel& channel() { return engine().channel(); }
    LineStatus& line() { return engine().line(); }
    HardwarePresence& presence() { return engine().presence(); }

private:
    class StartupReader;
    EngineOutputs outputs();
    void toWindow(std::function<void()> fn);
    void showLine(const LineState& line);
    // known runs once the folder is known, before it is stored.
    void loadDropFolder(StartupReader& read, const std::function<void()>& known);
    PageSettings loadSettingsPage(StartupReader& read, const QString& password);
    QString settlePassword(StartupReader& read);
    void keyringAnswered(const std::optional<QString>& kept, const QString& stored);
    void loadMailOptions(StartupReader& read, const QString& password);

    ShellPorts ports_;
    ProgramWindow& window_;
    ErrorHandler errors_;
    SettingCopies copies_;  // the window's: the drop folder as last set
    StatusLog log_;
    GlobalHotKey hotKey_;
    WindowModes modes_;
    ProgramSettings settings_;
    StatusPanel statusPanel_;
    CpuUsageGauge cpuGauge_;
    // What the engine reaches of the window when it runs on a thread of
    // its own.
    std::shared_ptr<char> alive_ = std::make_shared<char>();  // for the keyring's answers
    LifeGuard toWindow_{ports_.platform.loop};
    std::unique_ptr<PostedBoxes> engineBoxes_;
    std::unique_ptr<PostedBoxes> officeBoxes_;
    std::unique_ptr<PostedAlert> engineAlert_;
    std::unique_ptr<SampleRelay> views_;
    // "Ouvir como no telefone"; its thread ends with the shell at the latest.
    CallerPreview preview_;
    QString knownPassword_;  // the SMTP password as the start last learnt it
    bool finished_ = false;
};

}  // namespace quindra
