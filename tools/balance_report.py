#!/usr/bin/env python3
"""Balance pictures: the built-in player on a world, over several seeds, drawn as one PNG.

Runs digsim's built-in player (digsim --autoplay) on each world for a given time once per
seed, and writes a PNG of money and stones over time, the shovel level's steps and each
island bought, with the times to the first sale, upgrade and island and their spread over
the seeds; beside it an HTML page with the picture and a table of those figures. Given two
worlds it draws them side by side, so a change to tools/make_default_world.py shows as
moved curves.

    python3 tools/balance_report.py --seconds 1800 --seeds 5 --out report.png
    python3 tools/balance_report.py default /tmp/cheap.json --seconds 900 --out compare.png

A world is "default" (the world built into digsim) or a scene file. Needs matplotlib
(Debian's python3-matplotlib; scripts/setup.sh installs it).
"""
import argparse
import html
import json
import os
import statistics
import subprocess
import sys
import time

MILESTONES = [("sale", "first sale"), ("upgrade", "first upgrade"), ("island", "first island")]


def parse_options(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    p = argparse.ArgumentParser(description="Draws the built-in player's progress on one or two worlds.")
    p.add_argument("worlds", nargs="*", default=["default"],
                   help='one or two worlds: "default" or a scene file (default: the default world)')
    p.add_argument("--seconds", type=float, default=1800, help="simulated seconds per run (default 1800)")
    p.add_argument("--seeds", type=int, default=5, help="runs per world, seeds 1..N (default 5)")
    p.add_argument("--every", type=float, default=5, help="seconds between samples of money and stones (default 5)")
    p.add_argument("--out", default="balance_report.png", help="the PNG to write; the HTML page goes beside it")
    p.add_argument("--digsim", default=os.path.join(root, "build", "digsim"), help="the digsim program (default build/digsim)")
    a = p.parse_args(argv)
    if not 1 <= len(a.worlds) <= 2:
        p.error("give one or two worlds")
    if not 1 <= a.seeds <= 100:
        p.error("--seeds must be from 1 to 100")
    if not 1 <= a.seconds <= 1e6:
        p.error("--seconds must be from 1 to 1000000")
    if not 0.1 <= a.every <= a.seconds:
        p.error("--every must be from 0.1 to --seconds")
    if not os.access(a.digsim, os.X_OK):
        p.error(f"no digsim at {a.digsim} (build it: bash scripts/build.sh, or name it with --digsim)")
    for w in a.worlds:
        if w != "default" and not os.path.isfile(w):
            p.error(f"no world file {w}")
    if not a.out.lower().endswith(".png"):
        p.error("--out names a .png file")
    if not os.path.isdir(os.path.dirname(os.path.abspath(a.out))):
        p.error(f"no folder for {a.out}")
    return a


def run_seed(options, world, seed):
    """One digsim run: its samples, events and summary."""
    command = [options.digsim, "--memory-store", "--autoplay", "--seconds", repr(options.seconds),
               "--seed", str(seed), "--report-every", repr(options.every)]
    command[1:1] = ["--default-world"] if world == "default" else [world]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(f"balance_report: digsim failed on {world} (seed {seed}): {done.stderr.strip()}")
    run = {"seed": seed, "samples": [], "events": [], "summary": None}
    for line in done.stdout.splitlines():
        if '"autoplay"' not in line:
            continue
        a = json.loads(line)["autoplay"]
        if a["kind"] == "money":
            run["samples"].append((a["time"], a["money"], a["stones"], a["level"]))
        elif a["kind"] == "summary":
            run["summary"] = a
        else:
            run["events"].append(a)
    return run


def first(run, kind):
    for e in run["events"]:
        if e["kind"] == kind:
            return e["time"]
    return None


def spread(values):
    """(median, lowest, highest) of the values that are there, and how many are missing."""
    there = [v for v in values if v is not None]
    if not there:
        return None, None, None, len(values)
    return statistics.median(there), min(there), max(there), len(values) - len(there)


def play_world(options, world, label):
    runs = []
    for seed in range(1, options.seeds + 1):
        started = time.monotonic()
        print(f"balance_report: {label}: seed {seed}/{options.seeds} ...", end="", file=sys.stderr, flush=True)
        run = run_seed(options, world, seed)
        figures = ", ".join(f"{name} {first(run, kind):.1f} s" if first(run, kind) is not None else f"no {name}"
                            for kind, name in MILESTONES)
        print(f" {time.monotonic() - started:.1f} s: {figures}", file=sys.stderr, flush=True)
        runs.append(run)
    return runs


def draw(options, worlds):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import matplotlib.ticker

    columns = len(worlds)
    fig, axes = plt.subplots(4, columns, figsize=(7.5 * columns, 13), squeeze=False,
                             gridspec_kw={"height_ratios": [3, 2, 2, 1.6]})
    colors = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    for c, (label, runs) in enumerate(worlds):
        money, stones, level, marks = axes[0][c], axes[1][c], axes[2][c], axes[3][c]
        for k, run in enumerate(runs):
            color = colors[k % len(colors)]
            t = [s[0] for s in run["samples"]]
            money.plot(t, [s[1] for s in run["samples"]], color=color, lw=1.2, label=f"seed {run['seed']}")
            stones.plot(t, [s[2] for s in run["samples"]], color=color, lw=1.0)
            steps = [(0.0, 1)] + [(e["time"], e["level"]) for e in run["events"] if e["kind"] == "upgrade"]
            level.step([s[0] for s in steps] + [options.seconds], [s[1] for s in steps] + [steps[-1][1]],
                       where="post", color=color, lw=1.2)
            bought = [e for e in run["events"] if e["kind"] == "island"]
            money.scatter([e["time"] for e in bought], [e["money"] for e in bought], marker="^", s=28,
                          color=color, edgecolor="black", linewidths=0.4, zorder=3)
        money.scatter([], [], marker="^", color="grey", edgecolor="black", label="island bought")
        money.set_title(f"{label}: {len(runs)} seeds, {options.seconds:g} s each", fontsize=11)
        money.set_ylabel("money")
        money.legend(fontsize=7, ncol=3, loc="upper left")
        stones.set_ylabel("stones carried")
        level.set_ylabel("shovel level")
        level.set_xlabel("time (s)")
        for ax in (money, stones, level):
            ax.set_xlim(0, options.seconds)
            ax.grid(alpha=0.3)
        # Time to each milestone: median with the range over the seeds.
        for row, (kind, name) in enumerate(MILESTONES):
            med, lo, hi, missing = spread([first(r, kind) for r in runs])
            if med is None:
                marks.text(0.01, row, f"  never within {options.seconds:g} s", va="center", fontsize=8,
                           transform=marks.get_yaxis_transform())
                continue
            marks.errorbar([med], [row], xerr=[[med - lo], [hi - med]], fmt="o", color=colors[row], capsize=4)
            note = f"{med:.0f} s ({lo:.0f}-{hi:.0f})" + (f", {missing} never" if missing else "")
            marks.annotate(note, (hi, row), xytext=(6, 0), textcoords="offset points", va="center", fontsize=8)
        ends = [t for r in runs for t in (first(r, k) for k, _ in MILESTONES) if t is not None]
        marks.set_xlim(0, max(ends + [1.0]) * 1.3)
        level.yaxis.set_major_locator(matplotlib.ticker.MaxNLocator(integer=True))
        marks.set_yticks(range(len(MILESTONES)), [name for _, name in MILESTONES])
        marks.set_ylim(-0.6, len(MILESTONES) - 0.4)
        marks.invert_yaxis()
        marks.set_xlabel("time to ... (s): median, range over the seeds")
        marks.grid(alpha=0.3, axis="x")
    # Side by side worlds share their scales, so the curves compare at a glance.
    if columns == 2:
        for row in range(4):
            lo = min(axes[row][c].get_ylim()[0] for c in range(2))
            hi = max(axes[row][c].get_ylim()[1] for c in range(2))
            for c in range(2):
                axes[row][c].set_ylim(lo, hi)
        lo = min(axes[3][c].get_xlim()[0] for c in range(2))
        hi = max(axes[3][c].get_xlim()[1] for c in range(2))
        for c in range(2):
            axes[3][c].set_xlim(lo, hi)
    fig.tight_layout()
    fig.savefig(options.out, dpi=100)
    plt.close(fig)


def table_rows(runs):
    rows = []
    for kind, name in MILESTONES:
        med, lo, hi, missing = spread([first(r, kind) for r in runs])
        rows.append((name, "never" if med is None else f"{med:.1f} s ({lo:.1f} to {hi:.1f})"
                     + (f", {missing} of {len(runs)} never" if med is not None and missing else "")))
    finals = [r["samples"][-1] if r["samples"] else (0, 0, 0, 1) for r in runs]
    rows.append(("money at the end", ", ".join(f"{f[1]:.0f}" for f in finals)))
    rows.append(("shovel level at the end", ", ".join(str(f[3]) for f in finals)))
    rows.append(("islands bought", ", ".join(str(r["summary"]["islands"]) if r["summary"] else "?" for r in runs)))
    for r in runs:
        times = [f"{t:.1f}" if t is not None else "never" for t in (first(r, k) for k, _ in MILESTONES)]
        rows.append((f"seed {r['seed']}: first sale, upgrade, island (s)", ", ".join(times)))
    return rows


def write_html(options, worlds):
    page = os.path.splitext(options.out)[0] + ".html"
    parts = ["<!doctype html><html><head><meta charset='utf-8'><title>Balance report</title>",
             "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse;margin:1em 0}"
             "td,th{border:1px solid #bbb;padding:4px 10px;text-align:left}</style></head><body>",
             "<h1>Balance report</h1>",
             f"<p>The built-in player, {options.seeds} seeds, {options.seconds:g} simulated seconds each.</p>",
             f"<img src='{html.escape(os.path.basename(options.out))}' alt='money, stones and shovel level over time'"
             " style='max-width:100%'>"]
    for label, runs in worlds:
        parts.append(f"<h2>{html.escape(label)}</h2><table>")
        for name, value in table_rows(runs):
            parts.append(f"<tr><th>{html.escape(name)}</th><td>{html.escape(value)}</td></tr>")
        parts.append("</table>")
    parts.append("</body></html>\n")
    with open(page, "w") as f:
        f.write("\n".join(parts))
    return page


def main(argv):
    options = parse_options(argv)
    try:
        import matplotlib  # noqa: F401  (checked before the long runs)
    except ImportError:
        raise SystemExit("balance_report: needs matplotlib: Debian's python3-matplotlib (scripts/setup.sh "
                         "installs it), for the python3 in /usr/bin")
    labels = ["default world" if w == "default" else os.path.basename(w) for w in options.worlds]
    if len(labels) == 2 and labels[0] == labels[1]:
        labels = [f"{labels[0]} (1)", f"{labels[1]} (2)"]
    worlds = [(label, play_world(options, w, label)) for w, label in zip(options.worlds, labels)]
    draw(options, worlds)
    page = write_html(options, worlds)
    print(f"balance_report: wrote {options.out} and {page}", file=sys.stderr)
    for label, runs in worlds:
        print(json.dumps({"world": label, "firstSale": [first(r, "sale") for r in runs],
                          "firstUpgrade": [first(r, "upgrade") for r in runs],
                          "firstIsland": [first(r, "island") for r in runs]}))


if __name__ == "__main__":
    main(sys.argv[1:])
