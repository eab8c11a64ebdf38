#!/usr/bin/env python3
"""Checks a shipped Windows program: machine, subsystem and its version, the
DLLs it imports, and the security flags of its header.

    pe_check.py EXE [--console] [--machine i386|x86-64]

A DLL that is not on the system's list of known DLLs is looked for beside the
program first, where anyone may have put a file of that name (a Downloads
folder): the programs import only known DLLs and load any other system DLL
themselves, from the system folder.
"""
import struct
import sys

# On the list of known DLLs (HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session
# Manager\\KnownDLLs) of every Windows the programs run on, so always taken from
# the system folder. Not comctl32, oleacc, version, uxtheme, shcore (only from
# Windows 8.1), combase or sechost (not on every one of them).
KNOWN_DLLS = {
    "advapi32.dll", "comdlg32.dll", "gdi32.dll", "imagehlp.dll", "kernel32.dll", "msvcrt.dll",
    "normaliz.dll", "nsi.dll", "ole32.dll", "oleaut32.dll", "psapi.dll", "rpcrt4.dll",
    "setupapi.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "wldap32.dll", "ws2_32.dll",
}

MACHINES = {"i386": (0x14C, 0x10B), "x86-64": (0x8664, 0x20B)}

DYNAMIC_BASE = 0x0040  # ASLR
NX_COMPAT = 0x0100  # DEP
NO_SEH = 0x0400
TERMINAL_SERVER_AWARE = 0x8000

# 32-bit code that reads or writes the head of the exception handler chain
# (fs:[0]), as registering an SEH handler does: mov eax,fs:[0]; mov fs:[0],eax;
# push fs:[0]; pop fs:[0]; and mov r32,fs:[0] / mov fs:[0],r32 for any register.
SEH_CHAIN_CODE = [b"\x64\xa1\0\0\0\0", b"\x64\xa3\0\0\0\0", b"\x64\xff\x35\0\0\0\0",
                  b"\x64\x8f\x05\0\0\0\0"]
SEH_CHAIN_CODE += [bytes([0x64, op, 0x05 | reg << 3]) + b"\0\0\0\0"
                   for op in (0x8B, 0x89) for reg in range(8)]
IMAGE_SCN_MEM_EXECUTE = 0x20000000


def check(path, machine_name="i386", want_gui=True):
    """The problems found in the program at `path`, and the DLLs it imports."""
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return ["no PE signature"], []
    machine, nsections = struct.unpack_from("<HH", data, pe + 4)
    opt_size = struct.unpack_from("<H", data, pe + 20)[0]
    opt = pe + 24
    magic = struct.unpack_from("<H", data, opt)[0]
    want_machine, want_magic = MACHINES[machine_name]
    if (machine, magic) != (want_machine, want_magic):
        return [f"not a {machine_name} program (machine {machine:#x}, magic {magic:#x})"], []
    subsystem_version = struct.unpack_from("<HH", data, opt + 48)
    subsystem, flags = struct.unpack_from("<HH", data, opt + 68)
    # The data directories follow the fields whose size differs in PE32+.
    directories = opt + (96 if magic == 0x10B else 112)
    import_rva = struct.unpack_from("<I", data, directories + 8)[0]

    errors = []
    if want_gui and subsystem != 2:
        errors.append(f"subsystem {subsystem}, want 2 (GUI)")
    # Vista, the oldest system of the manifest: older versions also opt into
    # compatibility behaviour of the window manager.
    if subsystem_version < (6, 0):
        errors.append("subsystem version %d.%d, want 6.0 or later" % subsystem_version)
    wanted = {DYNAMIC_BASE: "DYNAMIC_BASE (ASLR)", NX_COMPAT: "NX_COMPAT (DEP)",
              TERMINAL_SERVER_AWARE: "TERMINAL_SERVER_AWARE"}
    if machine_name == "i386":
        wanted[NO_SEH] = "NO_SEH"
    for flag, name in wanted.items():
        if not flags & flag:
            errors.append(f"DllCharacteristics {flags:#06x} lacks {name}")

    sections = []
    for i in range(nsections):
        off = opt + opt_size + 40 * i
        vsize, va, rsize, raw = struct.unpack_from("<IIII", data, off + 8)
        characteristics = struct.unpack_from("<I", data, off + 36)[0]
        sections.append((va, max(vsize, rsize), raw, rsize, characteristics))

    # NO_SEH promises that no handler of this image is on the chain: the
    # system would end the process rather than call one.
    if machine_name == "i386" and flags & NO_SEH:
        for _, _, raw, rsize, characteristics in sections:
            if not characteristics & IMAGE_SCN_MEM_EXECUTE:
                continue
            code = data[raw:raw + rsize]
            for pattern in SEH_CHAIN_CODE:
                at = code.find(pattern)
                if at >= 0:
                    errors.append(f"NO_SEH is set, but the code at file offset {raw + at:#x} "
                                  f"uses the SEH handler chain ({pattern.hex(' ')})")

    def to_off(rva):
        for va, size, raw, _, _ in sections:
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
        if dll not in KNOWN_DLLS:
            errors.append(f"imports {dll}, which is not a known DLL: a file of that name beside "
                          "the program would be loaded")
    return errors, dlls


def main(argv):
    path = argv[1]
    machine = argv[argv.index("--machine") + 1] if "--machine" in argv else "i386"
    errors, dlls = check(path, machine, "--console" not in argv)
    print(f"{path}: imports {', '.join(dlls)}")
    for e in errors:
        print("error:", e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
