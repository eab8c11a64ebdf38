#!/usr/bin/env python3
"""Builds a self-contained setup on a real Setup.exe with `zipsetup build
--icon` and reads the result back with pefile, a reader that is not ours:
the version strings and numbers, the icon's pictures, the program manifest
and every other section as in the stub, the moved relocations, the image
size and the checksum.

    branded_setup_check.py STUB OUT_DIR TITLE VERSION PUBLISHER -- ZIPSETUP...
    branded_setup_check.py --built STUB SETUP TITLE VERSION

ZIPSETUP... is the command that runs zipsetup (for zipsetup.exe, Wine's
runner and the program). The setup is left at OUT_DIR/Branded-Setup.exe and
its icon at OUT_DIR/branded.ico; the icon is solid ICON_RGB, so that a test
can tell it from the stub's. With --built, SETUP was built on STUB without
an icon and without a Publisher line: the stub's icon and publisher stay.

pefile is Debian's python3-pefile, installed for Debian's own interpreter.
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib

try:
    import pefile
except ImportError:
    sys.exit("pefile is missing: scripts/deps installs python3-pefile")

ICON_RGB = (0x20, 0x90, 0x40)
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def png(size):
    """A solid square in ICON_RGB, opaque."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    row = b"\0" + bytes(ICON_RGB + (0xFF,)) * size
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(row * size, 9)) + chunk(b"IEND", b""))


def dib(size):
    """The same square as a 32-bit bitmap with its (all clear) AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    b, g, r = ICON_RGB[2], ICON_RGB[1], ICON_RGB[0]
    pixels = bytes((b, g, r, 0xFF)) * size * size
    return header + pixels + bytes(((size + 31) // 32) * 4 * size)


def ico(pictures):
    """An .ico file of (size, bytes) pictures; PNG entries leave planes and bits 0."""
    out = struct.pack("<HHH", 0, 1, len(pictures))
    at = 6 + 16 * len(pictures)
    for size, data in pictures:
        bits = 0 if data.startswith(b"\x89PNG") else 32
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 0 if bits == 0 else 1,
                           bits, len(data), at)
        at += len(data)
    return out + b"".join(data for _, data in pictures)


def resources(pe):
    """(type, name, language) -> bytes of every resource with a number for a name."""
    found = {}
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for n in t.directory.entries:
            for lang in n.directory.entries:
                s = lang.data.struct
                found[(t.id, n.id, lang.id)] = pe.get_data(s.OffsetToData, s.Size)
    return found


def first_group_pictures(found):
    group_key = min(k for k in found if k[0] == RT_GROUP_ICON)
    group = found[group_key]
    count = struct.unpack_from("<H", group, 4)[0]
    pictures = []
    for i in range(count):
        number = struct.unpack_from("<H", group, 6 + 14 * i + 12)[0]
        pictures.append(next(v for k, v in sorted(found.items()) if k[:2] == (RT_ICON, number)))
    return pictures


def build(argv):
    """Builds the setup with an icon of ours; its path and the icon's pictures."""
    split = argv.index("--")
    stub_path, out_dir, title, version, publisher = argv[1:split]
    zipsetup = argv[split + 1:]
    source = os.path.join(out_dir, "source")
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(source)
    with open(os.path.join(source, "Info.txt"), "w", newline="") as f:
        f.write(f"Title={title}\r\nVersion={version}\r\nPublisher={publisher}\r\n"
                "Win32=app.exe\r\n")
    with open(os.path.join(source, "readme.txt"), "w") as f:
        f.write("the application\n")
    # The application: no program with an icon, so the build takes ours.
    with open(os.path.join(source, "app.exe"), "wb") as f:
        f.write(b"not a program, so it holds no icon\n")
    pictures = [(16, dib(16)), (32, png(32)), (48, png(48))]
    icon_path = os.path.join(out_dir, "branded.ico")
    with open(icon_path, "wb") as f:
        f.write(ico(pictures))
    setup_path = os.path.join(out_dir, "Branded-Setup.exe")
    run = subprocess.run(zipsetup + ["build", "--stub", stub_path, "--icon", icon_path,
                                     "--no-uninstaller", source, "-o", setup_path],
                         capture_output=True, text=True)
    if run.returncode != 0 or run.stderr:
        sys.exit(f"zipsetup build: status {run.returncode}\n{run.stdout}{run.stderr}")
    return setup_path, [data for _, data in pictures]


def version_strings(pe):
    strings = {}
    for info in getattr(pe, "FileInfo", [[]])[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    return strings


def check(stub_path, setup_path, title, version, publisher, pictures):
    """The problems of the setup at `setup_path`; `pictures` of its icon, or
    None for the stub's."""
    errors = []
    stub = pefile.PE(stub_path)
    setup_bytes = open(setup_path, "rb").read()
    setup = pefile.PE(data=setup_bytes)
    image_end = setup.get_overlay_data_start_offset()
    image = pefile.PE(data=setup_bytes[:image_end])
    if image.get_warnings():
        errors.append(f"pefile warns: {image.get_warnings()}")

    strings = version_strings(setup)
    if publisher is None:
        publisher = version_strings(stub).get("CompanyName")
    want = {"CompanyName": publisher, "FileDescription": f"{title} Setup", "FileVersion": version,
            "ProductName": title, "ProductVersion": version}
    if strings != want:
        errors.append(f"version strings {strings}, want {want}")
    fixed = setup.VS_FIXEDFILEINFO[0]
    numbers = [int(n) for n in version.split(".")] + [0] * 4
    want_ms, want_ls = numbers[0] << 16 | numbers[1], numbers[2] << 16 | numbers[3]
    for name in ("FileVersion", "ProductVersion"):
        got = (getattr(fixed, name + "MS"), getattr(fixed, name + "LS"))
        if got != (want_ms, want_ls):
            errors.append(f"fixed {name} {got}, want {(want_ms, want_ls)}")

    old, new = resources(stub), resources(setup)
    if pictures is None:
        pictures = first_group_pictures(old)
    if first_group_pictures(new) != pictures:
        errors.append("the first icon group does not hold the pictures it should")
    for key, data in old.items():
        if key[0] not in (RT_ICON, RT_GROUP_ICON, RT_VERSION) and new.get(key) != data:
            errors.append(f"resource {key} differs from the stub's")
    if (RT_MANIFEST, 1, 1033) not in new:
        errors.append("the program manifest is gone")

    for s, t in zip(stub.sections, setup.sections):
        name = s.Name.rstrip(b"\0").decode()
        if name == ".rsrc":
            continue
        if s.get_data() != t.get_data():
            errors.append(f"section {name} differs from the stub's")
        if name != ".reloc" and s.VirtualAddress != t.VirtualAddress:
            errors.append(f"section {name} moved")
    reloc = next(t for t in setup.sections if t.Name.startswith(b".reloc"))
    reloc_dir = setup.OPTIONAL_HEADER.DATA_DIRECTORY[5]
    if reloc_dir.VirtualAddress != reloc.VirtualAddress:
        errors.append("the relocation directory does not name the moved .reloc section")
    last = setup.sections[-1]
    align = setup.OPTIONAL_HEADER.SectionAlignment
    want_size = (last.VirtualAddress + last.Misc_VirtualSize + align - 1) // align * align
    if setup.OPTIONAL_HEADER.SizeOfImage != want_size:
        errors.append(f"SizeOfImage {setup.OPTIONAL_HEADER.SizeOfImage:#x}, want {want_size:#x}")
    if not image.verify_checksum():
        errors.append("the checksum does not match the program's bytes")
    if image_end != last.PointerToRawData + last.SizeOfRawData:
        errors.append("the package does not follow the last section")

    for e in errors:
        print("FAIL:", e)
    print(f"{setup_path}: {len(errors)} problems; version strings {strings}")
    return errors


def main(argv):
    if len(argv) > 1 and argv[1] == "--built":
        stub_path, setup_path, title, version = argv[2:6]
        return 1 if check(stub_path, setup_path, title, version, None, None) else 0
    setup_path, pictures = build(argv)
    publisher = argv[5]
    return 1 if check(argv[1], setup_path, argv[3], argv[4], publisher, pictures) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
