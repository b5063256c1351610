/*
 * Turns icons into the pixmap lists a StatusNotifierItem sends and marshals the header's D-Bus
 * structures. Each operator<< writes a struct's fields in its signature's order, and the matching
 * operator>> reads them back in that same order. RegisterStatusNotifierTypes has to run before any
 * of these types passes through QtDBus; the item's constructor calls it first.
 */
#include "window/StatusNotifierTypes.h"

#include <QDBusMetaType>
#include <QIcon>
#include <QImage>
#include <QtEndian>

namespace quindra {

SniPixmaps SniPixmapsOf(const QIcon& icon) {
    SniPixmaps out;
    // Five sizes are produced, one pixmap each, in this order. A size the icon cannot reach yields
    // a smaller image, and width and height are taken from the image itself.
    for (int size : {16, 22, 24, 32, 48}) {
        const QImage image =
            icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
        SniPixmap p{image.width(), image.height(), {}};
        // Four bytes per pixel; for example, a 16 by 16 image takes 1024 bytes.
        p.argb.resize(static_cast<qsizetype>(image.width()) * image.height() * 4);
        auto* to = reinterpret_cast<uchar*>(p.argb.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x, to += 4)
                qToBigEndian(line[x], to);
        }
        // Empty images are appended too, as zero-sized entries.
        out << p;
    }
    return out;
}

void RegisterStatusNotifierTypes() {
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
    // MenuLayout must be registered before its children are wrapped in variants, because
    // operator<< stores them through QVariant::fromValue.
    qDBusRegisterMetaType<MenuLayout>();
    qDBusRegisterMetaType<MenuItemProperties>();
    qDBusRegisterMetaType<MenuItemPropertiesList>();
    qDBusRegisterMetaType<MenuItemRemoved>();
    qDBusRegisterMetaType<MenuItemRemovedList>();
    qDBusRegisterMetaType<MenuEvent>();
    qDBusRegisterMetaType<MenuEvents>();
}

QDBusArgument& operator<<(QDBusArgument& a, const SniPixmap& p) {
    a.beginStructure();
    a << p.width << p.height << p.argb;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, SniPixmap& p) {
    a.beginStructure();
    a >> p.width >> p.height >> p.argb;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const SniToolTip& t) {
    a.beginStructure();
    a << t.iconName << t.icon << t.title << t.text;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, SniToolTip& t) {
    a.beginStructure();
    a >> t.iconName >> t.icon >> t.title >> t.text;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const MenuLayout& m) {
    a.beginStructure();
    a << m.id << m.properties;
    // The children array has element type variant ("av"), declared before any element is written,
    // so an item with no children still gives a typed empty array.
    a.beginArray(qMetaTypeId<QDBusVariant>());
    for (const MenuLayout& child : m.children)
        a << QDBusVariant(QVariant::fromValue(child));
    a.endArray();
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, MenuLayout& m) {
    a.beginStructure();
    a >> m.id >> m.properties;
    // Cleared first, so reading into a reused MenuLayout does not append to its old children.
    m.children.clear();
    a.beginArray();
    while (!a.atEnd()) {
        QDBusVariant child;
        a >> child;
        // qdbus_cast extracts the nested structure from the variant, recursing through this
        // operator.
        m.children << qdbus_cast<MenuLayout>(child.variant());
    }
    a.endArray();
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const MenuItemProperties& m) {
    a.beginStructure();
    a << m.id << m.properties;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, MenuItemProperties& m) {
    a.beginStructure();
    a >> m.id >> m.properties;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const MenuItemRemoved& m) {
    a.beginStructure();
    a << m.id << m.names;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, MenuItemRemoved& m) {
    a.beginStructure();
    a >> m.id >> m.names;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const MenuEvent& e) {
    a.beginStructure();
    a << e.id << e.eventId << e.data << e.timestamp;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, MenuEvent& e) {
    a.beginStructure();
    a >> e.id >> e.eventId >> e.data >> e.timestamp;
    a.endStructure();
    return a;
}

}  // namespace quindra
