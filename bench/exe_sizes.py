"""The sizes of the shipped 32-bit programs against their limits."""
import os

LIMITS = {"Setup.exe": 458_752, "uninstall.exe": 307_200}


def print_exe_sizes(tree):
    if not os.path.isdir(tree):
        print(f"bench: exe sizes not measured: no 32-bit Windows build in {tree}")
        return
    for name, limit in LIMITS.items():
        path = os.path.join(tree, name)
        if not os.path.isfile(path):
            print(f"bench: {name:13s} not built in {tree}")
            continue
        size = os.path.getsize(path)
        verdict = "within" if size <= limit else f"{size - limit:,} bytes over"
        print(f"bench: {name:13s} {size:9,} bytes (limit {limit:,}: {verdict})")
