"""Prints the accessible tree of one running program, as assistive
technology reads it over AT-SPI, one JSON object per line:
{"role", "name", "depth", "attributes", "states", "extents": [x, y, w, h],
"text"} (the text a live region or heading holds, else null).

    /usr/bin/python3 atspi_tree.py PID
"""
import json
import sys

import pyatspi


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def walk(node, depth, out, seen):
    if node is None or len(out) > 5000:
        return
    key = hash(node)
    if key in seen:
        return
    seen.add(key)
    try:
        role = node.getRoleName()
        name = node.name or ""
        attributes = node.getAttributes() or []
        states = [pyatspi.stateToString(s) for s in node.getState().getStates()]
        try:
            box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            extents = [box.x, box.y, box.width, box.height]
        except NotImplementedError:
            extents = None
        try:
            text = node.queryText().getText(0, -1) if role in ("status bar", "heading") else None
        except NotImplementedError:
            text = None
        out.append({"role": role, "name": name, "depth": depth, "attributes": attributes,
                    "states": states, "extents": extents, "text": text})
        for index in range(node.childCount):
            walk(node.getChildAtIndex(index), depth + 1, out, seen)
    except Exception as error:  # a node that went away while read
        out.append({"role": "gone", "name": str(error), "depth": depth})


def main():
    pid = int(sys.argv[1])
    app = application(pid)
    if app is None:
        print(f"no accessible application with pid {pid}", file=sys.stderr)
        return 1
    out = []
    walk(app, 0, out, set())
    for node in out:
        print(json.dumps(node))
    return 0


if __name__ == "__main__":
    sys.exit(main())
