#!/usr/bin/python3
"""What a StatusNotifierItem panel does with the program's item, for tests:
reads its properties and its exported menu (com.canonical.dbusmenu), and
clicks as a panel clicks. The item is the last one registered with the
tests' watcher (desktop_services.py), whose names are in ITEMS_FILE.

usage: sni_host.py ITEMS_FILE props         Title, Status, ToolTip and Menu, one a line
       sni_host.py ITEMS_FILE menu          the menu's items, one a line ("-" a separator)
       sni_host.py ITEMS_FILE click LABEL   the menu item LABEL clicked
       sni_host.py ITEMS_FILE open          the menu about to be shown
       sni_host.py ITEMS_FILE activate      a left click on the item
Prints nothing and exits 1 when the item cannot be reached yet.
"""
import sys

import dbus

ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


def item(items_file):
    bus = dbus.SessionBus()
    with open(items_file, encoding="utf-8") as f:
        names = [l.strip() for l in f if l.strip()]
    service, _, path = names[-1].partition("/")
    return bus, service, bus.get_object(service, "/" + path if path else "/StatusNotifierItem")


def prop(obj, name):
    return obj.Get(ITEM, name, dbus_interface=dbus.PROPERTIES_IFACE)


def menu(bus, service, obj):
    path = str(prop(obj, "Menu"))
    return bus.get_object(service, path)


def items(menu_obj):
    _, (_, _, children) = menu_obj.GetLayout(0, -1, dbus.Array([], signature="s"),
                                             dbus_interface=MENU)
    for child in children:
        cid, props, _ = child
        if props.get("type") == "separator":
            yield cid, "-", props
        else:
            yield cid, str(props.get("label", "")), props


def main():
    items_file, command = sys.argv[1], sys.argv[2]
    bus, service, obj = item(items_file)
    if command == "props":
        tip = prop(obj, "ToolTip")
        print(f"Title={prop(obj, 'Title')}")
        print(f"Status={prop(obj, 'Status')}")
        print("ToolTip=" + "|".join(str(p) for p in (tip[2], tip[3])).replace("\n", "|"))
        print(f"Menu={prop(obj, 'Menu')}")
        print(f"IconSizes={','.join(str(int(p[0])) for p in prop(obj, 'IconPixmap'))}")
    elif command == "menu":
        for _, label, props in items(menu(bus, service, obj)):
            icon = "+icon" if len(props.get("icon-data", b"")) > 0 else ""
            enabled = "" if props.get("enabled", True) else "+disabled"
            print(label + icon + enabled)
    elif command == "click":
        m = menu(bus, service, obj)
        for cid, label, _ in items(m):
            if label == sys.argv[3]:
                m.Event(cid, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                        dbus_interface=MENU)
                return
        sys.exit(1)
    elif command == "open":
        menu(bus, service, obj).AboutToShow(0, dbus_interface=MENU)
    elif command == "activate":
        obj.Activate(0, 0, dbus_interface=ITEM)


if __name__ == "__main__":
    try:
        main()
    except Exception as e:  # not there yet: the caller asks again
        print(f"unreachable: {e}", file=sys.stderr)
        sys.exit(1)
