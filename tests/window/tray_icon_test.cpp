#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include "window/DBusMenuExporter.h"
#include "window/QtTrayIcon.h"
#include "window/StatusNotifierItem.h"

using namespace quindra;

namespace {

// The icon as the desktop drives it: its double-click and right button, and
// the items of its menu. Once the program is closing (the icon disabled), no
// click acts any more and the menu neither opens nor offers its items.
TEST(QtTrayIcon, ClicksActUntilTheIconIsDisabledAtExit) {
    QtTrayIcon tray(nullptr);
    QSystemTrayIcon* icon = tray.xembedIcon();
    ASSERT_NE(icon, nullptr);
    QStringList acted;
    tray.onDoubleClick = [&] { acted << QStringLiteral("double-click"); };
    tray.onMenuRequested = [&] { acted << QStringLiteral("menu"); };
    tray.onClose = [&] { acted << QStringLiteral("Fechar"); };
    QAction* close = tray.menu()->findChild<QAction*>(QStringLiteral("closeItem"));
    ASSERT_NE(close, nullptr);

    emit icon->activated(QSystemTrayIcon::DoubleClick);
    emit icon->activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(tray.menu()->isVisible());
    close->trigger();
    EXPECT_EQ(acted, (QStringList{"double-click", "menu", "Fechar"}));

    tray.setEnabled(false);
    EXPECT_FALSE(tray.menu()->isVisible());
    emit icon->activated(QSystemTrayIcon::DoubleClick);
    emit icon->activated(QSystemTrayIcon::Context);
    emit icon->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(tray.menu()->isVisible());
    EXPECT_FALSE(tray.menu()->isEnabled());
    EXPECT_EQ(acted.size(), 3) << acted.join(' ').toStdString();
}

// The menu as a StatusNotifierItem panel reads and clicks it: the XEmbed
// menu's items in its order, and a click that acts once the panel has its
// answer. Once the program is closing, every item is greyed and a click does
// nothing.
TEST(QtTrayIcon, TheExportedMenuIsTheTrayMenuAndFollowsItsState) {
    QtTrayIcon tray(nullptr);
    QStringList acted;
    tray.onClose = [&] { acted << QStringLiteral("Fechar"); };
    tray.onMenuRequested = [&] { acted << QStringLiteral("menu"); };
    DBusMenuExporter& menu = tray.statusNotifier().menu();

    const auto labels = [&] {
        QStringList out;
        for (const MenuLayout& item : menu.layout(0, -1, {}).children) {
            const QVariantMap& p = item.properties;
            QString text = p.value(QStringLiteral("type")) == QStringLiteral("separator")
                               ? QStringLiteral("-")
                               : p.value(QStringLiteral("label")).toString();
            if (!p.value(QStringLiteral("enabled")).toBool())
                text += QStringLiteral("(off)");
            out << text;
        }
        return out;
    };
    EXPECT_EQ(labels(),
              (QStringList{"Maximizar", "Minimizar", "Ocultar", "-", "Manual", "-", "Fechar"}));
    const int fechar = 7;

    menu.aboutToShow();
    menu.event(fechar, QStringLiteral("clicked"));
    EXPECT_TRUE(acted.isEmpty()) << "acted before the panel had its answer";
    QCoreApplication::processEvents();
    EXPECT_EQ(acted, (QStringList{"menu", "Fechar"}));

    const uint revision = menu.revision();
    tray.setEnabled(false);
    EXPECT_GT(menu.revision(), revision);
    EXPECT_EQ(labels(), (QStringList{"Maximizar(off)", "Minimizar(off)", "Ocultar(off)", "-(off)",
                                     "Manual(off)", "-(off)", "Fechar(off)"}));
    menu.aboutToShow();
    menu.event(fechar, QStringLiteral("clicked"));
    QCoreApplication::processEvents();
    EXPECT_EQ(acted.size(), 2) << acted.join(' ').toStdString();
}

// Off air the item asks for attention and its tooltip names the program,
// then the line.
TEST(QtTrayIcon, OffAirTheItemNeedsAttention) {
    QtTrayIcon tray(nullptr);
    StatusNotifierItem& item = tray.statusNotifier();
    EXPECT_EQ(item.title(), QStringLiteral("Quindra"));
    tray.showLine(false, QStringLiteral("Fora do ar · hardware desconectado"));
    EXPECT_EQ(item.status(), QStringLiteral("NeedsAttention"));
    EXPECT_EQ(item.toolTip().title, QStringLiteral("Quindra"));
    EXPECT_EQ(item.toolTip().text, QStringLiteral("Fora do ar · hardware desconectado"));
    EXPECT_FALSE(item.attentionIcon().isEmpty());
    tray.showLine(true, QStringLiteral("No ar · promo.wav · 1:23"));
    EXPECT_EQ(item.status(), QStringLiteral("Active"));
}

}  // namespace
