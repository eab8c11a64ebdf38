#!/usr/bin/env python3
"""Checks that an exe is PE32 (i386), GUI subsystem, and imports system DLLs only."""
import struct
import sys

SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "ole32.dll",
    "oleaut32.dll", "comctl32.dll", "comdlg32.dll", "msvcrt.dll", "shlwapi.dll", "uxtheme.dll",
    "msimg32.dll", "version.dll", "rpcrt4.dll", "bcrypt.dll", "gdiplus.dll", "uuid.dll",
    "ws2_32.dll", "userenv.dll", "dwmapi.dll", "oleacc.dll",
}
# MinGW's static CRT still imports a few api-ms-win-crt sets on newer toolchains.
ALLOWED_PREFIXES = ("api-ms-win-",)


def main(path, want_gui=True):
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0", "no PE signature"
    machine, nsections = struct.unpack_from("<HH", data, pe + 4)
    opt_size = struct.unpack_from("<H", data, pe + 20)[0]
    opt = pe + 24
    magic = struct.unpack_from("<H", data, opt)[0]
    subsystem = struct.unpack_from("<H", data, opt + 68)[0]
    errors = []
    if machine != 0x14C or magic != 0x10B:
        errors.append(f"not PE32 i386 (machine {machine:#x}, magic {magic:#x})")
    if want_gui and subsystem != 2:
        errors.append(f"subsystem {subsystem}, want 2 (GUI)")
    import_rva = struct.unpack_from("<I", data, opt + 104)[0]
    sections = []
    for i in range(nsections):
        off = opt + opt_size + 40 * i
        vsize, va, rsize, raw = struct.unpack_from("<IIII", data, off + 8)
        sections.append((va, max(vsize, rsize), raw))

    def to_off(rva):
        for va, size, raw in sections:
            if va <= rva < va + size:
                return rva - va + raw
        raise ValueError(f"rva {rva:#x} outside sections")

    dlls = []
    at = to_off(import_rva)
    while True:
        name_rva = struct.unpack_from("<I", data, at + 12)[0]
        if name_rva == 0:
            break
        off = to_off(name_rva)
        dlls.append(data[off:data.index(b"\0", off)].decode().lower())
        at += 20
    for dll in dlls:
        if dll not in SYSTEM_DLLS and not dll.startswith(ALLOWED_PREFIXES):
            errors.append(f"imports non-system DLL {dll}")
    print(f"{path}: imports {', '.join(dlls)}")
    for e in errors:
        print("error:", e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], "--console" not in sys.argv))
