#!/usr/bin/python3
"""A Secret Service that takes the name on the session bus and never answers
a call, as a keyring daemon that hangs does.

usage: hung_secret_service.py
Prints "ready" once the name is owned.
"""
import sys

import dbus
import dbus.lowlevel
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib


def swallow(_bus, message):
    # Method calls are taken and left unanswered; the bus's own signals go
    # through.
    if message.get_type() == dbus.lowlevel.MESSAGE_TYPE_METHOD_CALL:
        return dbus.lowlevel.HANDLER_RESULT_HANDLED
    return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    bus.add_message_filter(swallow)
    name = bus.request_name("org.freedesktop.secrets", dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    if name != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        print("name taken", file=sys.stderr)
        return 1
    print("ready", flush=True)
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
