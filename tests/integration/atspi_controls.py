#!/usr/bin/python3
"""Finds and works the program's controls through the accessibility tree
(AT-SPI), as a screen reader's user does.

usage: atspi_controls.py press NAME       press the push button called NAME
       atspi_controls.py tab NAME         open the page whose tab is called NAME
       atspi_controls.py has NAME         prints "yes" when a push button called NAME shows
       atspi_controls.py enabled NAME     prints "yes" when it is also enabled
       atspi_controls.py filename TEXT    types TEXT into the file dialog's file name field
Prints nothing when the control is not there (yet).
"""
import re
import sys

import pyatspi


def nodes():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app.name not in ("quindra", "espera"):
            continue
        stack = [app]
        while stack:
            node = stack.pop()
            try:
                children = list(node)
                yield node
            except Exception:
                continue
            stack.extend(c for c in children if c is not None)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def button(name, role="push button"):
    for node in nodes():
        try:
            if node.getRoleName() == role and node.name == name and showing(node):
                return node
        except Exception:
            continue
    return None


def main():
    what, arg = sys.argv[1], sys.argv[2]
    if what == "press":
        b = button(arg)
        if b is not None:
            b.queryAction().doAction(0)
            print("pressed")
    elif what == "tab":
        t = button(arg, "page tab")
        if t is not None:
            t.queryAction().doAction(0)
            print("pressed")
    elif what == "has":
        if button(arg) is not None:
            print("yes")
    elif what == "enabled":
        b = button(arg)
        if b is not None and b.getState().contains(pyatspi.STATE_ENABLED):
            print("yes")
    elif what == "filename":
        label = re.compile(r"(?i)^(nome do arquivo|file name)")
        for node in nodes():
            try:
                if node.getRoleName() == "text" and label.match(node.name or "") and showing(node):
                    node.queryEditableText().setTextContents(arg)
                    print("typed")
                    return
            except Exception:
                continue


if __name__ == "__main__":
    try:
        main()
    except Exception as e:  # not there yet: the caller asks again
        print(f"unreadable: {e}", file=sys.stderr)
