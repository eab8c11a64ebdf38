"""The Windows programs under Wine: how long a large self-contained setup
takes to show its ready window against a plain copy of its file, and an
install through the setup's window against `zipsetup.exe extract`."""
import os
import shutil
import signal
import statistics
import subprocess
import tempfile
import time

from measure import measured
from package import make_incompressible, tree_size, write_info

# Windows count for the driver only when their program's path holds this.
TAG = "zs-bench-wine"


def windows_path(path):
    """The path as Wine's Z: drive (the whole file system) shows it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Wine:
    """The checkout's Wine prefix, a persistent wineserver and an X server of
    its own, from scripts/wine-env (sourced in a subshell: it changes HOME)."""

    def __init__(self, repo):
        script = os.path.join(repo, "scripts", "wine-env")
        shell = ('source "$1" && wine_env_start xvfb >&2 && '
                 'printf "BENCH_XVFB_PID=%s\\0" "$_wine_env_xvfb_pid" && env -0')
        got = subprocess.run(["bash", "-c", shell, "bash", script], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, check=True)
        self.env = dict(v.split("=", 1) for v in got.stdout.decode().split("\0") if "=" in v)
        self.loader = self.env["ZIPSETUP_WINE"]

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        xvfb = self.env.get("BENCH_XVFB_PID")
        if xvfb:
            try:
                os.kill(int(xvfb), signal.SIGTERM)
            except ProcessLookupError:
                pass

    def start(self, *cmd, out=subprocess.DEVNULL):
        # Output to files, never pipes: Wine's helper processes would hold them open.
        return subprocess.Popen([self.loader, *cmd], env=self.env, stdin=subprocess.DEVNULL,
                                stdout=out, stderr=subprocess.STDOUT)

    def run(self, *cmd, timeout):
        """Exit status and wall time of one program; ends it after `timeout` s."""
        t = time.perf_counter()
        child = self.start(*cmd)
        try:
            status = child.wait(timeout)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
            raise SystemExit(f"bench: {os.path.basename(cmd[0])} did not end within {timeout} s "
                             f"under Wine: {' '.join(cmd)}")
        return status, time.perf_counter() - t

    def drive(self, driver, *steps, timeout=180):
        """Runs the end-to-end driver on windows of the benchmark's programs."""
        with tempfile.TemporaryFile() as out:
            child = self.start(driver, "only-from", TAG, *steps, out=out)
            status = child.wait(timeout)
            out.seek(0)
            return status, out.read().decode(errors="replace")


def build_setup(zipsetup, stub, src, out):
    uninstaller = os.path.join(os.path.dirname(stub), "uninstall.exe")
    extra = ["--uninstaller", uninstaller] if os.path.isfile(uninstaller) else ["--no-uninstaller"]
    subprocess.run([zipsetup, "build", "--stub", stub, *extra, src, "-o", out], check=True,
                   stdout=subprocess.DEVNULL)


def time_to_window(wine, driver, setup):
    """Seconds from starting `setup` until its window shows "Browse ...".
    The driver starts first and is polling when the setup starts (2 s is
    ample with the wineserver running), so its own start-up under Wine is not
    counted."""
    with tempfile.TemporaryFile() as log:
        watcher = wine.start(driver, "only-from", TAG, "wait-window", "ZipSetupForm", "120000",
                             "wait-text-start", "Browse ...", "120000", out=log)
        time.sleep(2)
        t = time.perf_counter()
        setup_child = wine.start(setup)
        status = watcher.wait(180)
        elapsed = time.perf_counter() - t
        log.seek(0)
        said = log.read().decode(errors="replace")
    wine.drive(driver, "wait-window", "ZipSetupForm", "5000", "terminate")
    try:
        setup_child.wait(60)
    except subprocess.TimeoutExpired:  # no window to end (a message box, say)
        setup_child.kill()
        setup_child.wait()
    if status != 0:
        raise SystemExit(f"bench: {setup} showed no ready window:\n{said}")
    return elapsed


def startup(wine, zipsetup, stub, driver, gib, work, rounds):
    """A self-contained setup of `gib` GiB against `cp` of its file and a
    small self-contained setup, paired rounds."""
    folder = os.path.join(work, TAG)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    large, small = os.path.join(folder, "LargeSetup.exe"), os.path.join(folder, "SmallSetup.exe")
    for setup, size in ((large, int(gib * (1 << 30))), (small, 1 << 20)):
        src = os.path.join(folder, "src")
        make_incompressible(src, size, "Bench Large" if setup == large else "Bench Small")
        build_setup(zipsetup, stub, src, setup)
        shutil.rmtree(src)
    print(f"bench: self-contained setup {os.path.getsize(large) / 1e6:.0f} MB, "
          f"small one {os.path.getsize(small) / 1e6:.1f} MB", flush=True)
    copy = os.path.join(folder, "copy.exe")

    def cp():
        t = time.perf_counter()
        subprocess.run(["cp", large, copy], check=True)
        elapsed = time.perf_counter() - t
        os.remove(copy)
        return elapsed

    steps = [("cp", cp), ("large setup", lambda: time_to_window(wine, driver, large)),
             ("small setup", lambda: time_to_window(wine, driver, small))]
    times = {name: [] for name, _ in steps}
    for r in range(rounds):
        for name, step in steps[r % 3:] + steps[:r % 3]:
            times[name].append(step())
            print(f"  round {r + 1}: {name:11s} {times[name][-1]:6.2f} s", flush=True)
    med = {name: statistics.median(ts) for name, ts in times.items()}
    print(f"bench: median to the ready window: large setup {med['large setup']:.2f} s, "
          f"small setup {med['small setup']:.2f} s; cp of the large setup {med['cp']:.2f} s")
    print(f"bench: ratio large setup/cp = {med['large setup'] / med['cp']:.2f} (goal <= 1.1)")
    shutil.rmtree(folder, ignore_errors=True)


def install(wine, zipsetup, setup_exe, zipsetup_exe, src, work, rounds):
    """The package installed by Setup.exe /SILENT (its window shows the
    progress) against `zipsetup.exe extract`, both under Wine, paired."""
    folder = os.path.join(work, TAG)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    setup = os.path.join(folder, "Setup.exe")
    pkg = os.path.join(folder, "Setup.dat")
    shutil.copy(setup_exe, setup)
    # The password of the build: the one the setup reads.
    subprocess.run([zipsetup, "build", "--package-only", src, "-o", pkg], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    files = tree_size(src)[1]
    dest = os.path.join(folder, "dest")
    cmds = [("setup window", [setup, "/SILENT", f"/DIR={windows_path(dest)}"]),
            ("zipsetup.exe", [zipsetup_exe, "extract", windows_path(pkg), windows_path(dest)])]
    times = {name: [] for name, _ in cmds}
    peaks = {name: 0 for name, _ in cmds}
    for r in range(rounds):
        for name, cmd in cmds[r % 2:] + cmds[:r % 2]:
            shutil.rmtree(dest, ignore_errors=True)
            os.makedirs(dest)
            run = measured([wine.loader, *cmd], env=wine.env)
            got = tree_size(dest)[1]
            if run.status != 0 or got < files:
                raise SystemExit(f"bench: {name} under Wine: exit status {run.status}, "
                                 f"{got} of {files} files in {dest}")
            times[name].append(run.wall)
            peaks[name] = max(peaks[name], run.peak_kb)
            print(f"  round {r + 1}: {name:12s} {run.wall:6.2f} s", flush=True)
    # What a window install holds whatever the package: the same window
    # installing a package of one small file, from a folder of its own.
    tiny = os.path.join(folder, "tiny")
    tiny_src = os.path.join(tiny, "src")
    os.makedirs(tiny_src)
    write_info(tiny_src, "Bench Studio")
    with open(os.path.join(tiny_src, "readme.txt"), "w") as f:
        f.write("one small file\n")
    shutil.copy(setup_exe, os.path.join(tiny, "Setup.exe"))
    subprocess.run([zipsetup, "build", "--package-only", tiny_src, "-o",
                    os.path.join(tiny, "Setup.dat")], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(dest)
    window_floor = measured([wine.loader, os.path.join(tiny, "Setup.exe"), "/SILENT",
                             f"/DIR={windows_path(dest)}"], env=wine.env)
    if window_floor.status != 0:
        raise SystemExit(f"bench: the one-file install under Wine: exit status {window_floor.status}")
    # What Wine itself holds in a console program that does next to nothing.
    floor = measured([wine.loader, zipsetup_exe, "--version"], env=wine.env).peak_kb
    w, z = (statistics.median(times[name]) for name, _ in cmds)
    print(f"bench: median under Wine: install through the window {w:.2f} s, "
          f"zipsetup.exe extract {z:.2f} s")
    print(f"bench: ratio window/zipsetup.exe = {w / z:.2f} (goal <= 1.10); the same window "
          f"installing one small file took {window_floor.wall:.2f} s (the window, the uninstall "
          f"entry, the shortcut)")
    window, tool = peaks[cmds[0][0]], peaks[cmds[1][0]]
    print(f"bench: peak memory under Wine: the window's install {window / 1024:.1f} MB, the same "
          f"window installing one small file {window_floor.peak_kb / 1024:.1f} MB: "
          f"{(window - window_floor.peak_kb) / 1024:.1f} MB for this package")
    print(f"bench: peak memory under Wine: zipsetup.exe extract {tool / 1024:.1f} MB, "
          f"zipsetup.exe --version {floor / 1024:.1f} MB: {(tool - floor) / 1024:.1f} MB "
          f"for this package")
    shutil.rmtree(folder, ignore_errors=True)
