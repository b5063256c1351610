#include "window/QtTrayIcon.h"

#include <xcb/xcb.h>

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdlib>
#include <utility>

#include "window/Artwork.h"
#include "window/DBusMenuExporter.h"
#include "window/StatusNotifierItem.h"

namespace quindra {

namespace {

void call(const std::function<void()>& f) {
    if (f)
        f();
}

// Every text that names the icon starts with the program's name.
const QString kName = QStringLiteral("Quindra");

// The screen the program's display names ("host:display.screen"), whose
// XEmbed tray owns the selection "_NET_SYSTEM_TRAY_S<screen>".
int screenNumber() {
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.indexOf('.', colon + 1);
    return colon >= 0 && dot > colon ? std::atoi(display.constData() + dot + 1) : 0;
}

}  // namespace

QtTrayIcon::QtTrayIcon(QObject* parent)
    : QObject(parent),
      frames_{TrayIconFrame(0), TrayIconFrame(1), TrayIconFrame(2)},
      offAirFrames_{OffAirTrayIcon(0), OffAirTrayIcon(1), OffAirTrayIcon(2)},
      busFrames_{SniPixmapsOf(frames_[0]), SniPixmapsOf(frames_[1]), SniPixmapsOf(frames_[2])},
      busOffAirFrames_{SniPixmapsOf(offAirFrames_[0]), SniPixmapsOf(offAirFrames_[1]),
                       SniPixmapsOf(offAirFrames_[2])},
      toolTip_(kName),
      menu_(std::make_unique<QMenu>()),
      areaLook_(new QTimer(this)) {
    menu_->setObjectName(QStringLiteral("trayMenu"));
    menu_->addAction(MenuGlyph(0), QStringLiteral("Maximizar"), this, [this] { call(onShow); })
        ->setObjectName(QStringLiteral("showItem"));
    menu_->addAction(MenuGlyph(1), QStringLiteral("Minimizar"), this, [this] { call(onMinimize); })
        ->setObjectName(QStringLiteral("minimizeItem"));
    menu_->addAction(QStringLiteral("Ocultar"), this, [this] { call(onHide); })
        ->setObjectName(QStringLiteral("hideItem"));
    menu_->addSeparator();
    menu_->addAction(MenuGlyph(3), QStringLiteral("Manual"), this, [this] { call(onManual); })
        ->setObjectName(QStringLiteral("manualItem"));
    menu_->addSeparator();
    menu_->addAction(MenuGlyph(2), QStringLiteral("Fechar"), this, [this] { call(onClose); })
        ->setObjectName(QStringLiteral("closeItem"));

    sni_ = new StatusNotifierItem(*menu_, this);
    sni_->setIcon(busFrames_[0]);
    sni_->setToolTip(kName, {});
    // A click on the panel's item restores the window as a double-click on
    // the XEmbed icon does; a panel opening the exported menu, or asking the
    // program to open its own, brings the window forward first.
    sni_->onActivate = [this] { call(onDoubleClick); };
    sni_->onContextMenu = [this](int x, int y) {
        call(onMenuRequested);
        menu_->popup(QPoint(x, y));
    };
    sni_->menu().onAboutToShow = [this] {
        if (enabled_)
            call(onMenuRequested);
    };
    sni_->onShownChanged = [this] { place(); };
    connect(areaLook_, &QTimer::timeout, this, [this] { place(); });
    areaLook_->start(kAreaLookMs);
}

QtTrayIcon::~QtTrayIcon() = default;

QSystemTrayIcon* QtTrayIcon::xembedIcon() {
    if (icon_)
        return icon_;
    icon_ = new QSystemTrayIcon(onAir_ ? frames_[frame_] : offAirFrames_[frame_], this);
    icon_->setToolTip(toolTip_);
    // The menu is opened here rather than by Qt, so that the window comes
    // forward before it, and not at all once the icon is disabled.
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (!enabled_)
            return;
        if (r == QSystemTrayIcon::DoubleClick) {
            call(onDoubleClick);
        } else if (r == QSystemTrayIcon::Context) {
            call(onMenuRequested);
            menu_->popup(QCursor::pos());
        }
    });
    return icon_;
}

// The bus item when a panel shows it; Qt's icon otherwise, once the bus has
// been looked at. Then whether any notification area shows the icon.
void QtTrayIcon::place() {
    const bool onBus = sni_->shown();
    const bool docked = wanted_ && !onBus && sni_->settled();
    if (docked)
        xembedIcon()->setVisible(true);
    else if (icon_)
        icon_->setVisible(false);
    const bool area = inNotificationArea();
    if (std::exchange(area_, area) != area)
        call(onAreaChanged);
}

bool QtTrayIcon::xembedArea() const {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber());
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (atom == XCB_ATOM_NONE) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.constData()),
            nullptr);
        if (!r)
            return false;
        atom = r->atom;
        std::free(r);
    }
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr);
    const bool there = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return there;
}

void QtTrayIcon::setIconVisible(bool on) {
    wanted_ = on;
    sni_->setVisible(on);
    place();
}

bool QtTrayIcon::iconVisible() const {
    return wanted_;
}

// Only an icon that is there counts: a bus that never answers leaves the
// XEmbed tray without one, and the window must not go where nothing shows.
bool QtTrayIcon::inNotificationArea() const {
    return sni_->shown() || (icon_ && icon_->isVisible() && xembedArea());
}

void QtTrayIcon::setFrame(int frame) {
    frame_ = static_cast<std::size_t>(frame) % frames_.size();
    if (icon_)
        icon_->setIcon(onAir_ ? frames_[frame_] : offAirFrames_[frame_]);
    sni_->setIcon(onAir_ ? busFrames_[frame_] : busOffAirFrames_[frame_]);
}

void QtTrayIcon::showLine(bool onAir, const QString& toolTip) {
    toolTip_ = kName + QLatin1Char('\n') + toolTip;
    if (icon_)
        icon_->setToolTip(toolTip_);
    sni_->setToolTip(kName, toolTip);
    sni_->setNeedsAttention(!onAir, busOffAirFrames_[0]);
    if (std::exchange(onAir_, onAir) != onAir)
        setFrame(static_cast<int>(frame_));
}

void QtTrayIcon::setEnabled(bool on) {
    enabled_ = on;
    menu_->setEnabled(on);
    sni_->setEnabled(on);
    if (!on) {
        menu_->hide();
        areaLook_->stop();
    }
}

}  // namespace quindra
