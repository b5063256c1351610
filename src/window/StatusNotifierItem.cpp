/*
 * Publishes the program's tray icon and its menu on the session bus and tracks the panel's watcher
 * service. The constructor connects to the bus on a detached thread and hands the connection back
 * to the item's thread through a queued call. connected() then watches who owns the watcher,
 * listens for host registrations, and publishes if setVisible asked for it. Publishing is a chain
 * of asynchronous calls, each made from the previous one's reply: register both objects, request a
 * name, check that a watcher exists, register with it, then ask whether a host is registered.
 * withdraw() bumps generation_ so that replies still on their way are ignored, and shown_ and
 * settled_ are reported through onShownChanged.
 */
#include "window/StatusNotifierItem.h"

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QMenu>
#include <QTimer>
#include <mutex>
#include <thread>
#include <utility>

#include "window/DBusMenuExporter.h"

namespace quindra {

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuPath = QStringLiteral("/MenuBar");
const QString kBus = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
// RequestName: fail rather than wait in the queue for a name held.
constexpr uint kDoNotQueue = 4;
// The RequestName reply that means the name is now this connection's; any other reply, or an
// error, makes publish fall back to the connection's base service.
constexpr uint kPrimaryOwner = 1;

// A method call to the bus daemon itself, on its own interface and path.
QDBusMessage busCall(const QString& method) {
    return QDBusMessage::createMethodCall(kBus, kBusPath, kBus, method);
}

}  // namespace

// Between the thread that connects to the bus and the item, which may be
// gone by the time the connection is made.
struct StatusNotifierItem::Connector {
    std::mutex mutex;
    // Set by the constructor and cleared by the destructor under the mutex; the connecting thread
    // reads it only under the same mutex.
    StatusNotifierItem* item = nullptr;
};

StatusNotifierItem::StatusNotifierItem(QMenu& menu, QObject* parent)
    : QObject(parent),
      name_(QStringLiteral("org.kde.StatusNotifierItem-%1-quindra").arg(::getpid())),
      connector_(std::make_shared<Connector>()),
      menu_(new DBusMenuExporter(menu, this)) {
    RegisterStatusNotifierTypes();
    auto* adaptor = new StatusNotifierItemAdaptor(this);
    connect(this, &StatusNotifierItem::newIcon, adaptor, &StatusNotifierItemAdaptor::NewIcon);
    connect(this, &StatusNotifierItem::newAttentionIcon, adaptor,
            &StatusNotifierItemAdaptor::NewAttentionIcon);
    connect(this, &StatusNotifierItem::newToolTip, adaptor, &StatusNotifierItemAdaptor::NewToolTip);
    connect(this, &StatusNotifierItem::newStatus, adaptor, &StatusNotifierItemAdaptor::NewStatus);

    // Connecting waits for the bus daemon's answer; a bus that does not
    // answer keeps only this thread, which is left to end by itself.
    connector_->item = this;
    // The thread holds its own share of the connector, so the connector outlives the item even
    // when the connection is slow.
    std::thread([connector = connector_] {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        // The lock is held through invokeMethod, so the destructor cannot clear item between the
        // check and the post. Because item is the call's context object, Qt drops the queued call
        // if the item is destroyed before it runs.
        const std::lock_guard lock(connector->mutex);
        if (!connector->item)
            return;
        QMetaObject::invokeMethod(
            connector->item,
            [item = connector->item, bus] {
                // A bus that failed to connect still settles, so settled() turns true while
                // shown() stays false.
                if (bus.isConnected())
                    item->connected(bus);
                else
                    item->settle();
            },
            Qt::QueuedConnection);
    }).detach();
}

StatusNotifierItem::~StatusNotifierItem() {
    {
        // Once item is null, the connecting thread posts nothing more to this object.
        const std::lock_guard lock(connector_->mutex);
        connector_->item = nullptr;
    }
    if (bus_ && published_) {
        bus_->unregisterObject(kItemPath);
        bus_->unregisterObject(kMenuPath);
    }
}

void StatusNotifierItem::connected(const QDBusConnection& bus) {
    bus_ = bus;
    // With WatchForOwnerChange, an empty new owner means the watcher left. Any other owner is a
    // watcher that came or restarted, and the item registers with it again.
    watcher_ =
        new QDBusServiceWatcher(kWatcher, *bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                if (owner.isEmpty())
                    watcherLeft();
                else
                    watcherCame();
            });
    // From any sender: naming the watcher's service here would make the
    // connection look its owner up, and wait for the answer.
    bus_->connect(QString(), kWatcherPath, kWatcher, QStringLiteral("StatusNotifierHostRegistered"),
                  this, SLOT(askHost()));
    // Calls to setVisible made before the connection existed only set wanted_; they take effect
    // here.
    if (wanted_)
        publish();
    else
        settle();
}

void StatusNotifierItem::setVisible(bool on) {
    // Repeating the current value does nothing, so publish and withdraw are never called twice in
    // a row from here.
    if (wanted_ == on)
        return;
    wanted_ = on;
    // Without a bus, the wish is only stored; connected() acts on it later.
    if (!bus_)
        return;
    if (on)
        publish();
    else
        withdraw();
}

void StatusNotifierItem::publish() {
    if (published_)
        return;
    // The && means the menu is registered only after the item's object has been registered.
    published_ = bus_->registerObject(kItemPath, this, QDBusConnection::ExportAdaptors) &&
                 bus_->registerObject(kMenuPath, menu_, QDBusConnection::ExportAdaptors);
    if (!published_) {
        settle();
        return;
    }
    // A snapshot of generation_; each reply handler compares it and drops replies that arrive
    // after a withdraw.
    const int generation = generation_;
    QDBusMessage request = busCall(QStringLiteral("RequestName"));
    request << name_ << kDoNotQueue;
    // The call does not block. The watcher is parented to this object and freed with deleteLater
    // in its handler.
    auto* asked = new QDBusPendingCallWatcher(bus_->asyncCall(request), this);
    connect(asked, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                if (generation != generation_)
                    return;
                // A name held by someone else: the connection's own name
                // serves as well.
                const QDBusPendingReply<uint> named = *w;
                service_ =
                    named.isError() || named.value() != kPrimaryOwner ? bus_->baseService() : name_;
                // Asks whether anyone owns the watcher's name. If no one does, the item settles
                // unshown, and the service watcher calls watcherCame when a watcher appears.
                QDBusMessage has = busCall(QStringLiteral("NameHasOwner"));
                has << kWatcher;
                auto* looked = new QDBusPendingCallWatcher(bus_->asyncCall(has), this);
                connect(looked, &QDBusPendingCallWatcher::finished, this,
                        [this, generation](QDBusPendingCallWatcher* l) {
                            l->deleteLater();
                            const QDBusPendingReply<bool> there = *l;
                            if (generation != generation_)
                                return;
                            if (!there.isError() && there.value())
                                watcherCame();
                            else
                                settle();
                        });
            });
}

void StatusNotifierItem::withdraw() {
    // Any reply still pending from publish, watcherCame or askHost now fails its generation check.
    ++generation_;
    if (published_) {
        bus_->unregisterObject(kItemPath);
        bus_->unregisterObject(kMenuPath);
        QDBusMessage release = busCall(QStringLiteral("ReleaseName"));
        release << name_;
        // NoBlock sends the call without waiting for the daemon's answer.
        bus_->call(release, QDBus::NoBlock);
        published_ = false;
    }
    // withdraw does not settle; settled_ keeps whatever value it already had.
    setShown(false);
}

void StatusNotifierItem::watcherCame() {
    // Watcher events for an item that is not published are ignored; publish checks for the watcher
    // itself.
    if (!published_)
        return;
    const int generation = generation_;
    QDBusMessage call = QDBusMessage::createMethodCall(
        kWatcher, kWatcherPath, kWatcher, QStringLiteral("RegisterStatusNotifierItem"));
    // service_ is the name chosen in publish's RequestName reply.
    call << service_;
    auto* registered = new QDBusPendingCallWatcher(bus_->asyncCall(call), this);
    connect(registered, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                if (generation != generation_)
                    return;
                // A refused registration leaves the item unshown but settled.
                if (w->isError()) {
                    setShown(false);
                    settle();
                    return;
                }
                askHost();
            });
}

void StatusNotifierItem::watcherLeft() {
    setShown(false);
}

void StatusNotifierItem::askHost() {
    // Also runs on every StatusNotifierHostRegistered signal from any sender, which may arrive
    // while the item is withdrawn or before the bus is set.
    if (!published_ || !bus_)
        return;
    const int generation = generation_;
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcher, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    // Properties.Get takes the interface name and then the property name.
    get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* asked = new QDBusPendingCallWatcher(bus_->asyncCall(get), this);
    connect(asked, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                if (generation != generation_)
                    return;
                const QDBusPendingReply<QDBusVariant> host = *w;
                // An error, or a value that does not convert to true, counts as not shown.
                setShown(!host.isError() && host.value().variant().toBool());
                settle();
            });
}

void StatusNotifierItem::setShown(bool shown) {
    // exchange returns the old value, so onShownChanged fires only on a real change.
    if (std::exchange(shown_, shown) != shown && onShownChanged)
        onShownChanged();
}

void StatusNotifierItem::settle() {
    // settled_ goes from false to true once; later calls do not notify again.
    if (!std::exchange(settled_, true) && onShownChanged)
        onShownChanged();
}

void StatusNotifierItem::setIcon(const SniPixmaps& icon) {
    // The icon is stored even while unpublished, so a later property read sees it; the signal goes
    // out only while published.
    icon_ = icon;
    if (published_)
        emit newIcon();
}

void StatusNotifierItem::setNeedsAttention(bool on, const SniPixmaps& look) {
    // The look is stored even when the state is unchanged, but then no signal is sent.
    attention_ = look;
    if (std::exchange(needsAttention_, on) == on)
        return;
    if (published_) {
        emit newAttentionIcon();
        emit newStatus(status());
    }
}

void StatusNotifierItem::setToolTip(const QString& title, const QString& text) {
    if (tipTitle_ == title && tipText_ == text)
        return;
    tipTitle_ = title;
    tipText_ = text;
    if (published_)
        emit newToolTip();
}

void StatusNotifierItem::setEnabled(bool on) {
    // The menu is refreshed only when the value actually changes.
    if (std::exchange(enabled_, on) != on)
        menu_->refresh();
}

QString StatusNotifierItem::status() const {
    return needsAttention_ ? QStringLiteral("NeedsAttention") : QStringLiteral("Active");
}

SniToolTip StatusNotifierItem::toolTip() const {
    // The tooltip's icon name and icon are left empty.
    return {{}, {}, tipTitle_, tipText_};
}

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem* item)
    : QDBusAbstractAdaptor(item), item_(item) {
    // With auto-relay off, the item's signals reach the adaptor only through the four connects in
    // the item's constructor.
    setAutoRelaySignals(false);
}

// Each answer goes back to the panel first; what the click does (a box may
// open) comes after.
void StatusNotifierItemAdaptor::Activate(int, int) {
    // A zero-delay timer with the item as context runs after this bus call has returned, and it is
    // dropped if the item is gone.
    QTimer::singleShot(0, item_, [item = item_] {
        if (item->enabled() && item->onActivate)
            item->onActivate();
    });
}

void StatusNotifierItemAdaptor::ContextMenu(int x, int y) {
    QTimer::singleShot(0, item_, [item = item_, x, y] {
        if (item->enabled() && item->onContextMenu)
            item->onContextMenu(x, y);
    });
}

// Accepted on the bus and ignored.
void StatusNotifierItemAdaptor::SecondaryActivate(int, int) {}

void StatusNotifierItemAdaptor::Scroll(int, const QString&) {}

}  // namespace quindra
