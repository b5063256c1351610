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
       sni_host.py ITEMS_FILE png SIZE FILE the icon as the panel draws it at SIZE pixels
Prints nothing and exits 1 when the item cannot be reached yet.
"""
import struct
import sys
import zlib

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


def write_png(path, width, height, argb):
    """ARGB32 in network byte order, as the item sends it, to an RGBA PNG."""
    rows = b""
    for y in range(height):
        row = bytearray()
        for x in range(width):
            a, r, g, b = argb[(y * width + x) * 4:(y * width + x) * 4 + 4]
            row += bytes((r, g, b, a))
        rows += b"\0" + bytes(row)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows)))
        f.write(chunk(b"IEND", b""))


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
    elif command == "png":
        size = int(sys.argv[3])
        for w, h, data in prop(obj, "IconPixmap"):
            if int(w) == size:
                write_png(sys.argv[4], int(w), int(h), bytes(bytearray(data)))
                return
        sys.exit(1)


if __name__ == "__main__":
    try:
        main()
    except Exception as e:  # not there yet: the caller asks again
        print(f"unreachable: {e}", file=sys.stderr)
        sys.exit(1)
