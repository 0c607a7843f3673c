#!/usr/bin/env python3
"""The layer rule of the native core (src/) and the page (ui/).

Each folder belongs to one layer; a file may include or import files of its
own layer and of lower ones, never of a higher one, and no two modules (a
.hpp with its .cpp, or one page file) and no two folders depend on each
other, directly or around a longer loop. A subsystem's Linux backend
(`<subsystem>/linux/`) implements its seam and is private to it: only the
backend's own files include it. Product files of the page never import the
test helpers, and no page file but the port (`ui/bridge/nativeBridge.ts`)
takes the transport's `invoke`: every native call goes through the port.
docs/architecture.md points here for the table.

Reads `#include "..."` lines and `import ... from '...'` lines only, so it
runs in a fraction of a second. Prints each finding and exits 1 if there is
any.
"""

import re
import sys
from pathlib import Path

# Lowest first. Every folder directly under src/ and ui/ with source files
# is named here.
NATIVE_LAYERS = [
    ("base", ["base"]),
    ("subsystems", ["autostart", "calendar", "camera", "media", "network", "notifications", "quiet", "remote_actions", "shortcut", "store", "tray", "url_opener"]),
    ("commands", ["commands"]),
    ("shell", ["shell"]),
    ("app", ["app"]),
    # Loaded by WebKit into the web process, apart from the program.
    ("web_process", ["web_process"]),
]
PAGE_LAYERS = [
    ("bridge", ["bridge"]),
    ("model", ["model"]),
    ("checks", ["checks"]),
    ("views", ["views"]),
    ("entry", ["main.tsx"]),
]
# Page folders outside the layers: test helpers and styles/images.
PAGE_OUTSIDE = {"test", "assets"}

ROOT = Path(__file__).resolve().parent.parent
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
IMPORT = re.compile(r"""^\s*(?:import|export)\s+(?:[^'";]*?\s+from\s+)?['"](\.[^'"]+)['"]""", re.M)
NAMED_IMPORT = re.compile(r"""^\s*import\s+(?:type\s+)?\{([^}]*)\}\s*from\s+['"](\.[^'"]+)['"]""", re.M)
NAMESPACE_IMPORT = re.compile(r"""^\s*import\s+\*\s+as\s+\w+\s+from\s+['"](\.[^'"]+)['"]""", re.M)
DYNAMIC_IMPORT = re.compile(r"""import\(\s*['"](\.[^'"]+)['"]\s*\)""")

problems = []


def rank_of(table, folder):
    for rank, (_, folders) in enumerate(table):
        if folder in folders:
            return rank
    return None


def find_cycles(graph, what):
    """Reports each loop of `graph` (node -> set of nodes) once."""
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for target in sorted(graph.get(node, ())):
            if state.get(target) == "open":
                loop = stack[stack.index(target) :] + [target]
                problems.append(f"{what} cycle: " + " -> ".join(loop))
            elif target not in state:
                visit(target)
        stack.pop()
        state[node] = "done"

    for node in sorted(graph):
        if node not in state:
            visit(node)


def check_native():
    src = ROOT / "src"
    modules = {}
    folders = {}
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".hpp", ".cpp"):
            continue
        rel = path.relative_to(src)
        folder = rel.parts[0]
        if len(rel.parts) < 2 or rank_of(NATIVE_LAYERS, folder) is None:
            problems.append(f"src/{rel}: folder {folder!r} has no layer in tools/check_layers.py")
            continue
        module = str(rel.with_suffix(""))
        for target in INCLUDE.findall(path.read_text()):
            if not (src / target).exists():
                if (path.parent / target).exists():
                    problems.append(f"src/{rel}: include \"{target}\" by its path from src/")
                continue
            target_rel = Path(target)
            target_folder = target_rel.parts[0]
            target_module = str(target_rel.with_suffix(""))
            if target_module == module:
                continue
            here, there = rank_of(NATIVE_LAYERS, folder), rank_of(NATIVE_LAYERS, target_folder)
            if there is None:
                continue
            if there > here:
                problems.append(
                    f"src/{rel}: includes {target} of the higher layer {NATIVE_LAYERS[there][0]!r}"
                )
            if len(target_rel.parts) > 2 and target_rel.parts[1] == "linux":
                if rel.parts[:2] != (target_folder, "linux"):
                    problems.append(f"src/{rel}: includes {target}, a backend private to {target_folder}/linux/")
            modules.setdefault(module, set()).add(target_module)
            if target_folder != folder:
                folders.setdefault(folder, set()).add(target_folder)
    find_cycles(modules, "native include")
    find_cycles(folders, "native folder")


def resolve_page(importer, module_path):
    base = (importer.parent / module_path).resolve()
    for candidate in (base, *(base.with_name(base.name + ext) for ext in (".ts", ".tsx"))):
        if candidate.is_file():
            return candidate
    for ext in (".ts", ".tsx"):
        if (base / f"index{ext}").is_file():
            return base / f"index{ext}"
    return None


def page_place(ui, path):
    return path.relative_to(ui).parts[0]


def check_page():
    ui = ROOT / "ui"
    modules = {}
    folders = {}
    files = [ui / "main.tsx"]
    for layer_folder in ("bridge", "model", "checks", "views"):
        files += sorted((ui / layer_folder).rglob("*.ts")) + sorted((ui / layer_folder).rglob("*.tsx"))
    for path in files:
        rel = path.relative_to(ui)
        if ".test." in path.name:
            continue  # tests may reach for anything they stand in for
        folder = page_place(ui, path)
        here = rank_of(PAGE_LAYERS, folder)
        text = path.read_text()
        for module_path in IMPORT.findall(text) + DYNAMIC_IMPORT.findall(text):
            target = resolve_page(path, module_path)
            if target is None:
                continue  # styles and other assets
            target_folder = page_place(ui, target)
            if target_folder in PAGE_OUTSIDE:
                if target_folder == "test":
                    problems.append(f"ui/{rel}: imports the test helper {target.relative_to(ui)}")
                continue
            there = rank_of(PAGE_LAYERS, target_folder)
            if there is None:
                problems.append(f"ui/{rel}: imports {target.relative_to(ui)}, which has no layer")
                continue
            if there > here:
                problems.append(
                    f"ui/{rel}: imports {target.relative_to(ui)} of the higher layer {PAGE_LAYERS[there][0]!r}"
                )
            modules.setdefault(str(rel), set()).add(str(target.relative_to(ui)))
            if target_folder != folder:
                folders.setdefault(folder, set()).add(target_folder)
    find_cycles(modules, "page import")
    find_cycles(folders, "page folder")


def check_one_door():
    """Only the port takes `invoke` from the transport, tests and helpers included."""
    ui = ROOT / "ui"
    transport = ui / "bridge" / "transport.ts"
    port = ui / "bridge" / "nativeBridge.ts"
    for path in sorted(ui.rglob("*.ts*")):
        if path.suffix not in (".ts", ".tsx") or {"node_modules", "dist"} & set(path.relative_to(ui).parts):
            continue
        if path in (transport, port):
            continue
        text = path.read_text()
        takes_invoke = [
            module_path
            for names, module_path in NAMED_IMPORT.findall(text)
            if "invoke" in re.split(r"[\s,]+", names)
        ] + NAMESPACE_IMPORT.findall(text)
        for module_path in takes_invoke:
            if resolve_page(path, module_path) == transport:
                problems.append(
                    f"ui/{path.relative_to(ui)}: calls the native core past the port (ui/bridge/nativeBridge.ts)"
                )


check_native()
check_page()
check_one_door()
for problem in problems:
    print(f"layers: {problem}", file=sys.stderr)
sys.exit(1 if problems else 0)
