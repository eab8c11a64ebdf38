"""A stand-in for a Windows application's programs: Wine's own 32-bit PE
files (DLLs and EXEs), stripped of their symbols as shipped programs are."""
import glob
import os
import shutil
import subprocess

_WINE_PE_FOLDERS = ["/usr/lib/i386-linux-gnu/wine/i386-windows", "/usr/lib/wine/i386-windows"]


def make_windows_payload(dest):
    """Fills `dest` with the stripped PE files; False when Wine's 32-bit
    files are not installed."""
    folder = next((f for f in _WINE_PE_FOLDERS if os.path.isdir(f)), None)
    if folder is None:
        return False
    os.makedirs(dest)
    for path in sorted(glob.glob(os.path.join(folder, "*.dll")) +
                       glob.glob(os.path.join(folder, "*.exe"))):
        shutil.copyfile(path, os.path.join(dest, os.path.basename(path)))
    strip = shutil.which("i686-w64-mingw32-strip")
    if strip:
        files = sorted(glob.glob(os.path.join(dest, "*")))
        # Files that are not PE images (a few stubs) are left as they are.
        subprocess.run([strip, *files], stderr=subprocess.DEVNULL, check=False)
    with open(os.path.join(dest, "Info.txt"), "w") as f:
        f.write("Title=Windows Programs\r\nVersion=8.0\r\n")
    return True
