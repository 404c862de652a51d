"""A GTK 3 entry ("entry") or text view ("textview") that reports its text: "bereit" once it has the
keyboard focus, then the whole text as a JSON string after every change; the entry adds a line
break to the text it holds when Enter activates it. GTK pastes asynchronously: keys typed while
the clipboard's owner has not answered yet are handled before the text arrives."""
import json
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def say(value):
    print(json.dumps(value), flush=True)


window = Gtk.Window(title="Anti-AFK GTK " + sys.argv[1])
window.set_default_size(300, 100)
if sys.argv[1] == "entry":
    widget = Gtk.Entry()
    widget.connect("changed", lambda entry: say(entry.get_text()))
    widget.connect("activate", lambda entry: say(entry.get_text() + "\n"))
else:
    widget = Gtk.TextView()
    buffer = widget.get_buffer()
    buffer.connect("changed", lambda b: say(b.get_text(b.get_start_iter(), b.get_end_iter(), True)))
window.add(widget)
focused = False


def on_focus(*_):
    global focused
    if not focused:
        focused = True
        print("bereit", flush=True)
    return False


def take_focus():
    # Without a window manager nobody gives the window the focus; it takes it itself.
    if focused:
        return False
    window.present()
    widget.grab_focus()
    return True


widget.connect("focus-in-event", on_focus)
window.connect("destroy", Gtk.main_quit)
window.show_all()
GLib.timeout_add(200, take_focus)
Gtk.main()
