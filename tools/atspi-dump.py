#!/usr/bin/env python3
"""Prints what a screen reader reads of the client's sign-in and compose pages through the
desktop's accessibility bus (AT-SPI): each control a user can act on, with its role, name,
description and states. Signs in through the same interface (the fields' focus, the button's
action) and the display's keyboard to reach the compose page.

Usage: atspi-dump.py <client process id> <e-mail> <password>
Run by tools/atspi-dump.sh, which starts the display, the buses, the service and the client."""
import sys
import time

import pyatspi

ACTIONABLE_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_LINK, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT,
    pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_LIST, pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_DATE_EDITOR,
}


def wait_for(condition, seconds=30):
    end = time.time() + seconds
    while time.time() < end:
        found = condition()
        if found:
            return found
        time.sleep(0.2)
    return None


def application(pid):
    def find():
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                pass
        return None
    return wait_for(find)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def walk(node):
    """The showing nodes under `node`, depth first."""
    for child in node:
        if child is not None and showing(child):
            yield child
            yield from walk(child)


def actionable(node):
    states = node.getState()
    try:
        actions = node.queryAction().nActions
    except NotImplementedError:
        actions = 0
    # A scroll bar belongs to its box (the keyboard scrolls the box itself), not to the page.
    if node.getRole() == pyatspi.ROLE_SCROLL_BAR:
        return False
    return node.getRole() in ACTIONABLE_ROLES or actions > 0 or states.contains(
        pyatspi.STATE_FOCUSABLE)


def describe(node):
    states = node.getState()
    flags = [name for name, state in (("focusable", pyatspi.STATE_FOCUSABLE),
                                      ("focused", pyatspi.STATE_FOCUSED),
                                      ("enabled", pyatspi.STATE_ENABLED),
                                      ("editable", pyatspi.STATE_EDITABLE),
                                      ("checked", pyatspi.STATE_CHECKED)) if states.contains(state)]
    labelled = [target.name for relation in node.getRelationSet()
                if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
                for target in (relation.getTarget(i) for i in range(relation.getNTargets()))]
    line = f"{node.getRoleName():<14} {node.name!r:<40} [{', '.join(flags)}]"
    if node.description:
        line += f" description={node.description!r}"
    if labelled:
        line += f" labelled-by={labelled!r}"
    return line


def dump(app, title):
    print(f"== {title}")
    unnamed = 0
    for window in app:
        if window is None or not showing(window):
            continue
        for node in walk(window):
            if actionable(node):
                print("  " + describe(node))
                unnamed += not node.name.strip()
    print(f"   actionable controls without a name: {unnamed}")
    return unnamed


def named(app, role, name, seconds=30):
    def find():
        for window in app:
            if window is None:
                continue
            for node in walk(window):
                if node.getRole() in role and node.name == name:
                    return node
        return None
    return wait_for(find, seconds)


def main():
    pid, email, password = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    app = application(pid)
    if app is None:
        sys.exit("the client did not appear on the accessibility bus")
    text_roles = {pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT}
    if named(app, text_roles, "Heslo:") is None:
        sys.exit("the sign-in page did not show")
    problems = dump(app, "Sign-in page")
    # Typed as a user would: the fields take the focus through AT-SPI, the keys come from the
    # display's keyboard (XTest).
    for name, text in (("E-mail:", email), ("Heslo:", password)):
        field = named(app, text_roles, name)
        field.queryEditableText().setTextContents("")
        field.queryComponent().grabFocus()
        time.sleep(0.3)
        pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)
        time.sleep(0.3)
    button = named(app, {pyatspi.ROLE_PUSH_BUTTON}, "Přihlásit")
    if not wait_for(lambda: button.getState().contains(pyatspi.STATE_ENABLED), 10):
        sys.exit("the sign-in button stayed disabled")
    button.queryAction().doAction(0)
    if named(app, {pyatspi.ROLE_PUSH_BUTTON}, "Odeslat zprávu", 60) is None:
        sys.exit("the compose page did not show")
    time.sleep(1)
    problems += dump(app, "Compose page")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
