#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# check_accessible_names.py SCENE
# Runs accessibility_scene in each interface language with Qt's accessibility on, reads every
# window it shows through the AT-SPI bus as a screen reader would, and fails on any control a
# user has to find by name that has none: buttons, check boxes, radio buttons, sliders, spin
# boxes, combo boxes, lists, trees and tables. Run on an X server inside a D-Bus session
# (run-on-x-server.sh dbus-run-session -- ...); exits 77 when the AT-SPI bindings are missing.
import os
import subprocess
import sys
import time

try:
    import gi

    gi.require_version('Atspi', '2.0')
    from gi.repository import Atspi, Gio, GLib
except (ImportError, ValueError) as error:
    print(f'check_accessible_names: AT-SPI bindings missing ({error}); skipped')
    sys.exit(77)

NAMED_ROLES = {
    Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON, Atspi.Role.CHECK_BOX, Atspi.Role.RADIO_BUTTON,
    Atspi.Role.SLIDER, Atspi.Role.SPIN_BUTTON, Atspi.Role.COMBO_BOX, Atspi.Role.LIST, Atspi.Role.LIST_BOX,
    Atspi.Role.TREE, Atspi.Role.TREE_TABLE, Atspi.Role.TABLE,
}
# Their rows and cells are named by their text; a combo box's own list is the combo box's.
ITEM_HOLDERS = {Atspi.Role.LIST, Atspi.Role.LIST_BOX, Atspi.Role.TREE, Atspi.Role.TREE_TABLE, Atspi.Role.TABLE,
                Atspi.Role.COMBO_BOX}


def enable_accessibility():
    """Tells the session's accessibility bus that an assistive technology listens."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync('org.a11y.Bus', '/org/a11y/bus', 'org.freedesktop.DBus.Properties', 'Set',
                  GLib.Variant('(ssv)', ('org.a11y.Status', 'IsEnabled', GLib.Variant('b', True))),
                  None, Gio.DBusCallFlags.NONE, 5000, None)


def find_application(pid, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            application = desktop.get_child_at_index(i)
            if application is not None and application.get_process_id() == pid:
                return application
        time.sleep(0.2)
    return None


def unnamed(node, path, found):
    role = node.get_role()
    name = node.get_name() or ''
    here = f'{path}/{node.get_role_name()}'
    if role in NAMED_ROLES and not name.strip():
        found.append(here)
    if role in ITEM_HOLDERS:
        return
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            unnamed(child, f'{here}[{name}]' if name else here, found)


def check_language(scene, language):
    environment = dict(os.environ, QT_ACCESSIBILITY='1', QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1')
    environment.pop('QT_QPA_PLATFORM', None)
    process = subprocess.Popen([scene, language], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                               env=environment)
    problems = []
    try:
        application = None
        while True:
            line = process.stdout.readline()
            if not line:
                break
            window = line.strip().removeprefix('shown ')
            application = application or find_application(process.pid)
            if application is None:
                problems.append(f'{language}: the scene did not appear on the accessibility bus')
                break
            found = []
            for i in range(application.get_child_count()):
                child = application.get_child_at_index(i)
                if child is not None and child.get_state_set().contains(Atspi.StateType.SHOWING):
                    unnamed(child, '', found)
            problems += [f'{language}: {window}: unnamed {control}' for control in found]
            print(f'{language}: {window}: {len(found)} unnamed', flush=True)
            process.stdin.write('\n')
            process.stdin.flush()
        process.stdin.close()
        if process.wait(timeout=20) != 0:
            problems.append(f'{language}: the scene ended with {process.returncode}')
    finally:
        if process.poll() is None:
            process.kill()
    return problems


def main():
    scene = sys.argv[1]
    Atspi.init()
    enable_accessibility()
    problems = []
    for language in ('zh_TW', 'zh_CN', 'en'):
        problems += check_language(scene, language)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
