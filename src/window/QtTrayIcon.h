#pragma once

#include <QIcon>
#include <QObject>
#include <array>
#include <memory>

#include "window/StatusNotifierTypes.h"
#include "window/TrayIcon.h"

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace quindra {

class StatusNotifierItem;

// The tray icon on the desktop's notification area, with its menu, on both
// kinds of panel: as a StatusNotifierItem on the session bus (with the menu
// exported there) where a panel hosts such items, and otherwise through Qt's
// icon, which docks in an XEmbed tray. Never both at once. Each comes up
// whenever its kind of panel does, so the icon made at start shows even on a
// panel that starts after the program.
class QtTrayIcon final : public QObject, public TrayIcon {
    Q_OBJECT
public:
    // How often the XEmbed tray is looked for, to know when it comes or goes.
    static constexpr int kAreaLookMs = 2000;

    explicit QtTrayIcon(QObject* parent);
    ~QtTrayIcon() override;

    void setIconVisible(bool on) override;
    bool iconVisible() const override;
    bool inNotificationArea() const override;
    void setFrame(int frame) override;
    void setEnabled(bool on) override;
    void showLine(bool onAir, const QString& toolTip) override;

    QMenu* menu() const { return menu_.get(); }
    StatusNotifierItem& statusNotifier() { return *sni_; }
    // Qt's icon, made now if it was not yet.
    QSystemTrayIcon* xembedIcon();

private:
    void place();
    bool xembedArea() const;

    std::array<QIcon, 3> frames_;
    std::array<QIcon, 3> offAirFrames_;
    std::array<SniPixmaps, 3> busFrames_;
    std::array<SniPixmaps, 3> busOffAirFrames_;
    bool onAir_ = true;
    std::size_t frame_ = 0;
    QString toolTip_;
    std::unique_ptr<QMenu> menu_;  // a tray menu is a top-level popup: no widget parent
    StatusNotifierItem* sni_;
    // Made only once the bus has said it has no panel for the item: Qt
    // decides at its first icon whether it docks on the bus or in an XEmbed
    // tray, and the bus is served here.
    QSystemTrayIcon* icon_ = nullptr;
    QTimer* areaLook_;
    bool wanted_ = false;
    bool enabled_ = true;
    bool area_ = false;
};

}  // namespace quindra
