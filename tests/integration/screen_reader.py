#!/usr/bin/python3
"""What a screen reader gets of the program's window through AT-SPI.

usage: screen_reader.py names
         Prints "role|name" of every label and text field of the program.
       screen_reader.py listen SECONDS
         Listens to name changes for SECONDS and prints, for each object
         that changed, "subject<TAB>changes<TAB>repeats": the subject is its
         first name up to ": ", repeats are changes to the name it already
         had.
"""
import sys


def program_nodes():
    import pyatspi

    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app.name not in ("quindra", "espera"):
            continue
        stack = [app]
        while stack:
            node = stack.pop()
            try:
                yield node, node.getRoleName(), node.name or ""
                stack.extend(c for c in node if c is not None)
            except Exception:
                continue


def names():
    for _, role, name in program_nodes():
        if role in ("label", "text", "password text", "entry"):
            print(f"{role}|{name}")


def listen(seconds):
    import pyatspi
    from gi.repository import GLib

    changes, repeats, last, subjects = {}, {}, {}, {}

    def heard(event):
        try:
            name = event.source.name or ""
            # The object's path on the bus: the same label whatever it says.
            key = event.source.path
        except Exception:
            return
        subjects.setdefault(key, name.split(": ", 1)[0])
        changes[key] = changes.get(key, 0) + 1
        if last.get(key) == name:
            repeats[key] = repeats.get(key, 0) + 1
        last[key] = name

    pyatspi.Registry.registerEventListener(heard, "object:property-change:accessible-name")
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()
    for key in sorted(changes, key=lambda k: subjects[k]):
        print(f"{subjects[key]}\t{changes[key]}\t{repeats.get(key, 0)}")


if __name__ == "__main__":
    if sys.argv[1:2] == ["names"]:
        names()
    elif sys.argv[1:2] == ["listen"] and len(sys.argv) == 3:
        listen(float(sys.argv[2]))
    else:
        sys.exit(__doc__)
