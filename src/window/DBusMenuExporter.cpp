/*
 * Serves a QMenu's top-level actions as com.canonical.dbusmenu. The adaptor's slots pass each bus
 * call to the exporter, which maps ids to actions by position: 0 is the root and id n is action
 * n-1. Properties are built fresh on every read, so panels see the menu as it is now. Clicks and
 * about-to-show requests are deferred to the event loop. refresh raises the revision and emits
 * layoutUpdated, which the adaptor relays as LayoutUpdated.
 */
#include "window/DBusMenuExporter.h"

#include <QAction>
#include <QBuffer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMenu>
#include <QTimer>

namespace quindra {

namespace {

// The menu's root; its items are numbered from 1 in the menu's order.
constexpr int kRoot = 0;

// A caption in the interface's notation: "_" marks the access key, so a
// literal one is doubled, and Qt's "&" becomes "_".
QString label(QString text) {
    // Underscores are doubled before any "&" is converted, so an underscore made from "&" is not
    // doubled. Example: "&Sair_x" becomes "_Sair__x", and "a&&b" becomes "a&b". A trailing lone
    // "&" is kept as it is.
    text.replace(QLatin1Char('_'), QStringLiteral("__"));
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            out += text[i + 1] == QLatin1Char('&') ? QStringLiteral("&") : QStringLiteral("_");
            if (text[i + 1] == QLatin1Char('&'))
                ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

QByteArray png(const QIcon& icon) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The item's glyph is sent as 16×16 PNG bytes.
    icon.pixmap(16, 16).save(&buffer, "PNG");
    return bytes;
}

QVariantMap only(const QVariantMap& all, const QStringList& names) {
    // An empty list asks for all properties.
    if (names.isEmpty())
        return all;
    QVariantMap some;
    for (const QString& n : names) {
        if (all.contains(n))
            some.insert(n, all.value(n));
    }
    return some;
}

}  // namespace

DBusMenuExporter::DBusMenuExporter(QMenu& menu, QObject* parent) : QObject(parent), menu_(&menu) {
    RegisterStatusNotifierTypes();
    new DBusMenuAdaptor(this);
}

void DBusMenuExporter::refresh() {
    ++revision_;
    emit layoutUpdated(revision_, kRoot);
}

QAction* DBusMenuExporter::item(int id) const {
    // Null for the root, for a negative id, or once the menu is gone. An id past the last action
    // is also null.
    if (!menu_ || id <= kRoot)
        return nullptr;
    const QList<QAction*> actions = menu_->actions();
    return id <= actions.size() ? actions.at(id - 1) : nullptr;
}

bool DBusMenuExporter::hasItem(int id) const {
    return id == kRoot || item(id) != nullptr;
}

QVariantMap DBusMenuExporter::properties(int id, const QStringList& names) const {
    QVariantMap all;
    if (id == kRoot) {
        all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
        return only(all, names);
    }
    const QAction* a = item(id);
    if (!a)
        return {};
    if (a->isSeparator()) {
        all.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
        all.insert(QStringLiteral("label"), label(a->text()));
        if (!a->icon().isNull())
            all.insert(QStringLiteral("icon-data"), png(a->icon()));
    }
    // An item shows disabled while the whole menu is disabled, as at exit.
    all.insert(QStringLiteral("enabled"), a->isEnabled() && menu_->isEnabled());
    all.insert(QStringLiteral("visible"), a->isVisible());
    return only(all, names);
}

MenuLayout DBusMenuExporter::layout(int parentId, int depth, const QStringList& names) const {
    MenuLayout out{parentId, properties(parentId, names), {}};
    // Only the root has children, and depth 0 asks for none. Any other depth gives the one flat
    // level.
    if (parentId != kRoot || depth == 0 || !menu_)
        return out;
    const auto count = static_cast<int>(menu_->actions().size());
    for (int id = 1; id <= count; ++id)
        out.children << MenuLayout{id, properties(id, names), {}};
    return out;
}

void DBusMenuExporter::event(int id, const QString& eventId) {
    QAction* a = item(id);
    if (!a || eventId != QLatin1String("clicked") || a->isSeparator() || !a->isEnabled() ||
        !menu_->isEnabled())
        return;
    // The action triggers after the bus reply is sent. Using it as the timer's context drops the
    // call if the action is deleted first.
    QTimer::singleShot(0, a, [a] { a->trigger(); });
}

void DBusMenuExporter::aboutToShow() {
    QTimer::singleShot(0, this, [this] {
        if (onAboutToShow)
            onAboutToShow();
    });
}

DBusMenuAdaptor::DBusMenuAdaptor(DBusMenuExporter* menu) : QDBusAbstractAdaptor(menu), menu_(menu) {
    connect(menu, &DBusMenuExporter::layoutUpdated, this, &DBusMenuAdaptor::LayoutUpdated);
}

uint DBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                MenuLayout& layout) {
    layout = menu_->layout(parentId, recursionDepth, propertyNames);
    // The revision lets a panel match this layout against later LayoutUpdated signals.
    return menu_->revision();
}

MenuItemPropertiesList DBusMenuAdaptor::GetGroupProperties(const QList<int>& ids,
                                                           const QStringList& propertyNames) {
    MenuItemPropertiesList out;
    for (int id : ids) {
        if (menu_->hasItem(id))
            out << MenuItemProperties{id, menu_->properties(id, propertyNames)};
    }
    return out;
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString& name) {
    return QDBusVariant(menu_->properties(id, {name}).value(name));
}

// The event's data and timestamp are not used.
void DBusMenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    menu_->event(id, eventId);
}

QList<int> DBusMenuAdaptor::EventGroup(const MenuEvents& events) {
    QList<int> unknown;
    for (const MenuEvent& e : events) {
        if (menu_->hasItem(e.id))
            menu_->event(e.id, e.eventId);
        else
            unknown << e.id;
    }
    // Ids with no item are returned to the caller, and their events are skipped.
    return unknown;
}

bool DBusMenuAdaptor::AboutToShow(int id) {
    if (id == kRoot)
        menu_->aboutToShow();
    // Returning false says the layout need not be fetched again.
    return false;
}

QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    for (int id : ids) {
        if (!menu_->hasItem(id))
            idErrors << id;
        else if (id == kRoot)
            menu_->aboutToShow();
    }
    return {};
}

}  // namespace quindra
