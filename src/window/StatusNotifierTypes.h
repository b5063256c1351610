#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QIcon;

namespace quindra {

// The values a StatusNotifierItem and its D-Bus menu (com.canonical.dbusmenu)
// carry on the bus, each with its D-Bus signature.

// One size of an icon: width, height and ARGB32 pixels in network byte order
// ("(iiay)").
struct SniPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
};
using SniPixmaps = QList<SniPixmap>;
// The icon at the sizes panels draw it at.
SniPixmaps SniPixmapsOf(const QIcon& icon);

// "(sa(iiay)ss)": icon name, icon, title, text.
struct SniToolTip {
    QString iconName;
    SniPixmaps icon;
    QString title;
    QString text;
};

// One item of a menu with its children, "(ia{sv}av)": each child is a
// variant holding the same structure.
struct MenuLayout {
    int id = 0;
    QVariantMap properties;
    QList<MenuLayout> children;
};

// "(ia{sv})": an item's properties.
struct MenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
using MenuItemPropertiesList = QList<MenuItemProperties>;

// "(ias)": the names of properties an item no longer has.
struct MenuItemRemoved {
    int id = 0;
    QStringList names;
};
using MenuItemRemovedList = QList<MenuItemRemoved>;

// "(isvu)": an event on an item, "clicked" above all.
struct MenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using MenuEvents = QList<MenuEvent>;

// Makes the types above known to QtDBus; once is enough, more is harmless.
void RegisterStatusNotifierTypes();

QDBusArgument& operator<<(QDBusArgument& a, const SniPixmap& p);
const QDBusArgument& operator>>(const QDBusArgument& a, SniPixmap& p);
QDBusArgument& operator<<(QDBusArgument& a, const SniToolTip& t);
const QDBusArgument& operator>>(const QDBusArgument& a, SniToolTip& t);
QDBusArgument& operator<<(QDBusArgument& a, const MenuLayout& m);
const QDBusArgument& operator>>(const QDBusArgument& a, MenuLayout& m);
QDBusArgument& operator<<(QDBusArgument& a, const MenuItemProperties& m);
const QDBusArgument& operator>>(const QDBusArgument& a, MenuItemProperties& m);
QDBusArgument& operator<<(QDBusArgument& a, const MenuItemRemoved& m);
const QDBusArgument& operator>>(const QDBusArgument& a, MenuItemRemoved& m);
QDBusArgument& operator<<(QDBusArgument& a, const MenuEvent& e);
const QDBusArgument& operator>>(const QDBusArgument& a, MenuEvent& e);

}  // namespace quindra

Q_DECLARE_METATYPE(quindra::SniPixmap)
Q_DECLARE_METATYPE(quindra::SniToolTip)
Q_DECLARE_METATYPE(quindra::MenuLayout)
Q_DECLARE_METATYPE(quindra::MenuItemProperties)
Q_DECLARE_METATYPE(quindra::MenuItemRemoved)
Q_DECLARE_METATYPE(quindra::MenuEvent)
