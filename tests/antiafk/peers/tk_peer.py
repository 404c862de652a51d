"""A Tk text box that reports its text: "bereit" once it has the keyboard focus, then the whole text
as a JSON string after every change. Tk pastes through a nested event loop, in which it goes on
handling keys until the clipboard's owner has answered."""
import json
import tkinter

root = tkinter.Tk()
root.title("Anti-AFK Tk")
text = tkinter.Text(root, width=40, height=5)
text.pack()
focused = False


def report(_event):
    if text.edit_modified():
        print(json.dumps(text.get("1.0", "end-1c")), flush=True)
        text.edit_modified(False)


def on_focus(_event):
    global focused
    if not focused:
        focused = True
        print("bereit", flush=True)


def take_focus():
    # Without a window manager nobody gives the window the focus; it takes it once it is mapped.
    if not focused:
        text.focus_force()
        root.after(200, take_focus)


text.bind("<<Modified>>", report)
text.bind("<FocusIn>", on_focus)
root.after(100, take_focus)
root.mainloop()
