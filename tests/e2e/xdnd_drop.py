#!/usr/bin/env python3
"""Drops files on a window as an X file manager does, through the XDND protocol (version 5), so that Wine hands
the program WM_DROPFILES as Windows would for a drop from Explorer.

drop(paths, x, y): the files or folders at root position (x, y), offered as text/uri-list. The source is a window
of our own that owns XdndSelection and answers the target's requests for the list until the target says it has
finished (XdndFinished), or a time limit passes. Returns True when the target accepted the drop.

Usage as a program: xdnd_drop.py X Y PATH...
"""
import os
import sys
import time
import urllib.parse

from Xlib import X, display, protocol, Xatom


def _uri_list(paths):
    return "".join("file://" + urllib.parse.quote(os.path.abspath(p)) + "\r\n" for p in paths).encode()


def _target_at(d, x, y):
    """The XdndAware window under the root point: the deepest window there that has the property."""
    root = d.screen().root
    aware = d.intern_atom("XdndAware")
    window, found = root, None
    while True:
        if window != root and window.get_full_property(aware, X.AnyPropertyType) is not None:
            found = window
        child = window.translate_coords(root, x, y).child
        if not child or child == X.NONE:
            return found
        window = child


def drop(paths, x, y, seconds=20):
    d = display.Display()
    root = d.screen().root
    atom = d.intern_atom
    XdndSelection, XdndEnter, XdndPosition, XdndStatus, XdndDrop, XdndLeave, XdndFinished = (
        atom("XdndSelection"), atom("XdndEnter"), atom("XdndPosition"), atom("XdndStatus"), atom("XdndDrop"),
        atom("XdndLeave"), atom("XdndFinished"))
    copy, uri_list = atom("XdndActionCopy"), atom("text/uri-list")
    data = _uri_list(paths)

    source = root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
    source.set_selection_owner(XdndSelection, X.CurrentTime)
    d.sync()
    # Move the pointer there too, as a real drag leaves it.
    root.warp_pointer(x, y)
    d.sync()
    target = None
    deadline = time.time() + seconds
    while target is None and time.time() < deadline:
        target = _target_at(d, x, y)
        if target is None:
            time.sleep(0.2)
    if target is None:
        raise RuntimeError("no XdndAware window at %d,%d" % (x, y))

    def send(kind, values):
        event = protocol.event.ClientMessage(window=target, client_type=kind, data=(32, values + [0] * (5 - len(values))))
        target.send_event(event, event_mask=0)
        d.flush()

    def serve(until, want=None):
        """Answers selection requests until `want` (a client message type) arrives or the time is over."""
        while time.time() < until:
            while d.pending_events():
                event = d.next_event()
                if event.type == X.SelectionRequest:
                    prop = event.property if event.property != X.NONE else event.target
                    if event.target == uri_list:
                        event.requestor.change_property(prop, uri_list, 8, data)
                    elif event.target == atom("TARGETS"):
                        event.requestor.change_property(prop, Xatom.ATOM, 32, [uri_list])
                    else:
                        prop = X.NONE
                    notify = protocol.event.SelectionNotify(time=event.time, requestor=event.requestor,
                                                            selection=event.selection, target=event.target,
                                                            property=prop)
                    event.requestor.send_event(notify)
                    d.flush()
                elif event.type == X.ClientMessage and want is not None and event.client_type == want:
                    return event
            time.sleep(0.005)
        return None

    now = X.CurrentTime
    # The target asks for the list when the drag enters (Wine waits half a second for it): on a busy machine that
    # may have passed, and the target refuses; the drag then leaves and enters again.
    accepted = False
    for _ in range(5):
        send(XdndEnter, [source.id, 5 << 24, uri_list, 0, 0])
        serve(time.time() + 1.0)
        send(XdndPosition, [source.id, 0, (x << 16) | y, now, copy])
        status = serve(time.time() + 3.0, XdndStatus)
        accepted = status is not None and bool(status.data[1][1] & 1)
        if accepted:
            break
        send(XdndLeave, [source.id, 0])
        serve(time.time() + 0.5)
    if not accepted:
        d.close()
        return False
    send(XdndDrop, [source.id, 0, now])
    serve(time.time() + seconds, XdndFinished)
    source.destroy()
    d.close()
    return True


if __name__ == "__main__":
    ok = drop(sys.argv[3:], int(sys.argv[1]), int(sys.argv[2]))
    print("accepted" if ok else "refused")
    sys.exit(0 if ok else 1)
