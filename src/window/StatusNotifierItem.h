#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "window/StatusNotifierTypes.h"

class QDBusServiceWatcher;
class QIcon;
class QMenu;

namespace quindra {

class DBusMenuExporter;

// The program's icon as a StatusNotifierItem on the session bus, the tray of
// most of today's panels (Xfce, KDE Plasma, GNOME with AppIndicator
// support), with its menu exported beside it.
//
// Nothing here waits for the bus: the connection is made on a thread of its
// own, and every call to the bus is answered by a reply read when it comes.
// The item registers with the panel's watcher whenever one is there, again
// when the watcher restarts, and says whether a panel shows it now.
class StatusNotifierItem final : public QObject {
    Q_OBJECT
public:
    StatusNotifierItem(QMenu& menu, QObject* parent);
    ~StatusNotifierItem() override;
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // On the bus or off it: off, panels drop the item.
    void setVisible(bool on);
    void setIcon(const SniPixmaps& icon);
    // Off air: the item asks for attention, with this look.
    void setNeedsAttention(bool on, const SniPixmaps& look);
    void setToolTip(const QString& title, const QString& text);
    // Disabled at exit: clicks do nothing and the menu's items are greyed.
    void setEnabled(bool on);

    // A panel shows the item now.
    bool shown() const { return shown_; }
    // The first look at the bus is over: shown() says what it found.
    bool settled() const { return settled_; }

    // A left click (Activate), and the menu asked for by a panel that draws
    // none of its own (ContextMenu at a screen position). On the window's
    // thread, after the bus has had its answer.
    std::function<void()> onActivate;
    std::function<void(int x, int y)> onContextMenu;
    // shown() or settled() changed.
    std::function<void()> onShownChanged;

    // The properties as panels read them.
    QString title() const { return QStringLiteral("Quindra"); }
    QString status() const;
    const SniPixmaps& icon() const { return icon_; }
    const SniPixmaps& attentionIcon() const { return attention_; }
    SniToolTip toolTip() const;
    DBusMenuExporter& menu() { return *menu_; }
    bool enabled() const { return enabled_; }

signals:
    void newIcon();
    void newAttentionIcon();
    void newToolTip();
    void newStatus(const QString& status);

private slots:
    void askHost();

private:
    struct Connector;
    void connected(const QDBusConnection& bus);
    void publish();
    void withdraw();
    void watcherCame();
    void watcherLeft();
    void setShown(bool shown);
    void settle();

    // The name the item asks for, and the one it registers with the
    // watcher: that name, or the connection's own when it is taken.
    const QString name_;
    QString service_;
    std::optional<QDBusConnection> bus_;
    std::shared_ptr<Connector> connector_;
    DBusMenuExporter* menu_;
    QDBusServiceWatcher* watcher_ = nullptr;
    SniPixmaps icon_;
    SniPixmaps attention_;
    QString tipTitle_;
    QString tipText_;
    bool needsAttention_ = false;
    bool wanted_ = false;
    bool published_ = false;
    bool shown_ = false;
    bool settled_ = false;
    bool enabled_ = true;
    // Replies to calls made before the item was withdrawn are for a past
    // registration.
    int generation_ = 0;
};

// org.kde.StatusNotifierItem, on the item's object.
class StatusNotifierItemAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ empty)
    Q_PROPERTY(QString IconName READ empty)
    Q_PROPERTY(quindra::SniPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(quindra::SniPixmaps OverlayIconPixmap READ none)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(quindra::SniPixmaps AttentionIconPixmap READ attentionIconPixmap)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(quindra::SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("quindra"); }
    QString title() const { return item_->title(); }
    QString status() const { return item_->status(); }
    int windowId() const { return 0; }
    QString empty() const { return {}; }
    SniPixmaps none() const { return {}; }
    SniPixmaps iconPixmap() const { return item_->icon(); }
    SniPixmaps attentionIconPixmap() const { return item_->attentionIcon(); }
    SniToolTip toolTip() const { return item_->toolTip(); }
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(QStringLiteral("/MenuBar")); }

public slots:
    void ContextMenu(int x, int y);
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void Scroll(int delta, const QString& orientation);

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    void NewMenu();

private:
    StatusNotifierItem* item_;
};

}  // namespace quindra
