#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusVariant>
#include <QObject>
#include <QPointer>
#include <functional>

#include "window/StatusNotifierTypes.h"

class QAction;
class QMenu;

namespace quindra {

// A menu of the program's, offered on the session bus as
// com.canonical.dbusmenu, so that a panel draws it in its own style: the
// same items, texts and glyphs the menu shows when the program opens it
// itself. Flat: one level of items and separators. A click arrives as an
// event and triggers the item once the bus has its answer, so an item that
// opens a box never keeps the panel waiting.
class DBusMenuExporter final : public QObject {
    Q_OBJECT
public:
    DBusMenuExporter(QMenu& menu, QObject* parent);

    // The items changed (the menu disabled at exit): panels read them again.
    void refresh();

    // A panel is about to open the menu.
    std::function<void()> onAboutToShow;

    // What a panel reads and sends, in the interface's own terms.
    uint revision() const { return revision_; }
    MenuLayout layout(int parentId, int depth, const QStringList& names) const;
    QVariantMap properties(int id, const QStringList& names) const;
    bool hasItem(int id) const;
    void event(int id, const QString& eventId);
    void aboutToShow();

signals:
    void layoutUpdated(uint revision, int parent);

private:
    QAction* item(int id) const;

    QPointer<QMenu> menu_;
    uint revision_ = 1;
};

// The interface itself, on the exporter's object.
class DBusMenuAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    explicit DBusMenuAdaptor(DBusMenuExporter* menu);

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   quindra::MenuLayout& layout);
    quindra::MenuItemPropertiesList GetGroupProperties(const QList<int>& ids,
                                                       const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const quindra::MenuEvents& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

signals:
    void ItemsPropertiesUpdated(const quindra::MenuItemPropertiesList& updatedProps,
                                const quindra::MenuItemRemovedList& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    DBusMenuExporter* menu_;
};

}  // namespace quindra
