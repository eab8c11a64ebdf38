"""The extractors side by side on one package: paired rounds in a rotating
order, medians of wall and CPU time, the peak memory of each."""
import os
import shutil
import statistics

from measure import measured
from package import tree_size


def extractor_commands(zipsetup, password, pkg, out, zstd_pkg=None):
    """(name, command) of every extractor on the deflate package `pkg`; unzip
    first, it is the reference. With `zstd_pkg`, zipsetup on that package of
    the same content too, as "zipsetup-zstd"."""
    tools = [
        ("unzip", ["unzip", "-q", "-o", "-P", password, pkg, "-d", out]),
        ("7z", ["7z", "x", "-y", "-bd", f"-p{password}", f"-o{out}", pkg]),
        ("bsdtar", ["bsdtar", "-x", "-f", pkg, "-C", out, "--passphrase", password]),
        ("zipsetup", [zipsetup, "extract", "--password", password, pkg, out]),
    ]
    if zstd_pkg:
        tools.append(("zipsetup-zstd", [zipsetup, "extract", "--password", password, zstd_pkg,
                                        out]))
    # The same two on two processors, as on the small machines the goals
    # were set on; the extraction's lanes follow the processors it may use.
    if shutil.which("taskset") and (os.cpu_count() or 1) > 2:
        pinned = [("zipsetup@2", tools[3][1])]
        if zstd_pkg:
            pinned.append(("zipsetup-zstd@2", tools[4][1]))
        tools += [(name, ["taskset", "-c", "0,1"] + cmd) for name, cmd in pinned]
    return tools


def run_into(cmd, out):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    return measured(cmd)


def usable(tools, out, expected_files):
    """The tools that are installed and extract every file of the package
    (one run each, which also warms the page cache); the others with why."""
    ready, skipped = [], []
    for name, cmd in tools:
        if not shutil.which(cmd[0]):
            skipped.append((name, "missing"))
            continue
        run = run_into(cmd, out)
        files = tree_size(out)[1]
        if run.status != 0:
            skipped.append((name, f"failed (exit status {run.status})"))
        elif files != expected_files:
            skipped.append((name, f"failed ({files} of {expected_files} files extracted)"))
        else:
            ready.append((name, cmd))
    return ready, skipped


def compare(tools, out, rounds, expected_files):
    """Runs every usable tool once a round, the order rotating from round to
    round so that none always follows the same neighbour; returns
    {name: [Run, ...]} and the skipped tools."""
    ready, skipped = usable(tools, out, expected_files)
    runs = {name: [] for name, _ in ready}
    for r in range(rounds):
        order = ready[r % len(ready):] + ready[:r % len(ready)] if ready else []
        for name, cmd in order:
            run = run_into(cmd, out)
            if run.status != 0:
                raise SystemExit(f"bench: {name} failed in round {r + 1} "
                                 f"(exit status {run.status}): {' '.join(cmd)}")
            runs[name].append(run)
            print(f"  round {r + 1}: {name:13s} {run.wall:6.2f} s (cpu {run.cpu:5.2f} s)", flush=True)
    shutil.rmtree(out, ignore_errors=True)
    return runs, skipped


def print_table(runs, skipped):
    """Median wall and CPU time, peak memory over all rounds, and how many
    times faster than unzip each tool is."""
    reference = statistics.median(r.wall for r in runs["unzip"]) if "unzip" in runs else None
    print(f"{'tool':14s} {'wall s':>8s} {'cpu s':>8s} {'peak MB':>8s} {'unzip/tool':>11s}")
    for name, rs in runs.items():
        wall = statistics.median(r.wall for r in rs)
        cpu = statistics.median(r.cpu for r in rs)
        peak = max(r.peak_kb for r in rs) / 1024
        ratio = f"{reference / wall:11.2f}" if reference else f"{'-':>11s}"
        print(f"{name:14s} {wall:8.2f} {cpu:8.2f} {peak:8.1f} {ratio}")
    for name, why in skipped:
        print(f"{name:14s} {why}")
