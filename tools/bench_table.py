#!/usr/bin/env python3
"""Measures the speed and memory table of docs/benchmarks.md again and prints it (Markdown).

Each row is one benchmark command, run several times; the table gives min / median / max over
the runs and, with --before DIR (a build folder of another commit, with its benchmarks), the
ratio now / before measured in the same run, the two builds alternating run by run. The machine
and its load are printed with it: figures from a shared machine say so.

  tools/bench_table.py [--build build] [--before DIR] [--runs N] [--long-runs N] [--only REGEX]
                       [--no-performous]

A row's own command is in its last column. The window rows need a display: without one they run
under xvfb-run. The whole table takes about 25 minutes (the window's memory row plays the longest
song in real time, --long-runs times; the comparison with Performous about 3 minutes a round).
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
XVFB = ['xvfb-run', '-a', '-s', '-screen 0 1280x1024x24']


class Row:
    def __init__(self, key, measure, goal, bench_filter, figures, env=None, window=False,
                 long=False):
        self.key, self.measure, self.goal = key, measure, goal
        self.filter, self.figures = bench_filter, figures  # figures: [(label, field, format)]
        self.env, self.window, self.long = env or {}, window, long


ROWS = [
    Row('window', 'Window 480 × 800, Mesa llvmpipe, song 6\'s densest passage (held): frames the '
        'renderer can make, 2 threads', '≥ 60 fps', '^BM_WindowFrames',
        [('fps', 'fps', '%.0f')], {'LP_NUM_THREADS': '2'}, window=True),
    Row('window1', 'The same, 1 thread', '≥ 40 fps', '^BM_WindowFrames',
        [('fps', 'fps', '%.0f')], {'LP_NUM_THREADS': '1'}, window=True),
    Row('offscreen', 'The same offscreen, 2 threads', '', '^BM_LlvmpipeFramesAt',
        [('fps', 'fps', '%.0f')], {'LP_NUM_THREADS': '2'}),
    Row('offscreen1', 'The same offscreen, 1 thread', '', '^BM_LlvmpipeFramesAt',
        [('fps', 'fps', '%.0f')], {'LP_NUM_THREADS': '1'}),
    Row('peak', 'Offscreen (`--screenshot`) peak memory over the longest song (7)', 'flat',
        '^BM_OffscreenPeak', [('MiB', 'peak_MiB', '%.1f')], long=True),
    Row('window_memory', 'Private memory (not in any mapped file) of the window over the longest '
        'song, and its CPU (480 × 800, no sound device, 2 threads)', '≤ 40 MB',
        '^BM_WindowMemory', [('MiB', 'private_MiB', '%.1f'), ('% CPU', 'cpu_percent', '%.1f')],
        window=True, long=True),
    Row('headless', 'Headless whole play of song 6 with autoplay, whole process', '≥ 3000× real time',
        '^BM_WholeAutoplayed', [('× real time', 'x_real_time', '%.0f'),
                                ('× against its CPU time', 'x_real_time_cpu', '%.0f')]),
    Row('crowd', 'Headless whole play of a 50 000-note chart (the import bound: expert, a note '
        'every 50 ms for 42 minutes) with autoplay, whole process', '≥ 1000× real time',
        '^BM_HeadlessPlayOf50000Notes/now', [('× real time', 'x_real_time', '%.0f')], long=True),
    Row('start', 'Window: the longest frame of the first song start of a run (song 6 from song '
        'select), and of the title and song select before it, 2 threads', '≤ 50 ms at the start',
        '^BM_WindowFirstSongStart/now', [('ms at the start', 'song_start_ms', '%.0f'),
                                         ('ms before it', 'menus_ms', '%.0f')],
        {'LP_NUM_THREADS': '2'}, window=True),
    Row('smooth', 'Window at its display\'s rate (Xvfb: 60 Hz), 2 threads, song 6\'s densest 10 s as '
        'a 60 Hz display shows it: how far a disc\'s step from refresh to refresh is off its speed '
        'times the refresh (p99; between new pictures only; the worst of the display\'s phases), refreshes with no new '
        'picture, pictures a second, a press to its picture (median)', '≤ 1 unit',
        '^BM_WindowSmoothMotionAtSong6Densest/now',
        [('units', 'step_off_p99_units', '%.2f'),
         ('units between new pictures', 'step_off_p99_units_new_pictures', '%.2f'),
         ('units at the worst phase', 'step_off_p99_units_worst_phase', '%.2f'),
         ('refreshes without a new picture (of 599)', 'repeated_refreshes', '%.0f'),
         ('pictures a second', 'pictures_a_second', '%.1f'),
         ('ms press to picture', 'press_to_picture_ms_median', '%.1f')],
        {'LP_NUM_THREADS': '2'}, window=True, long=True),
    Row('between', 'Offscreen, 2 threads: a frame of a play moving through song 6\'s densest passage '
        'and one picture of it between frames, alternately', '≥ 60 pictures a second',
        '^BM_LlvmpipeFrameAndPictureBetween', [('pictures a second', 'pictures_a_second', '%.0f'),
                                              ('ms a picture between', 'picture_between_ms', '%.1f')],
        {'LP_NUM_THREADS': '2'}),
    Row('frame', 'One headless frame of an autoplayed play of song 6, moving (the frame loop\'s step)',
        '', '^BM_PlayFrame', [('µs', 'cpu_time', '%.2f')]),
    Row('submission', 'One frame of an autoplayed play moving through song 6\'s densest passage, '
        'GL renderer offscreen: the game thread\'s CPU for the whole frame; the update and '
        'draw submission alone', '≤ 0.2 ms (update and submission)',
        '^BM_GlPlayFrameSubmissionAtSong6', [('µs', 'cpu_time', '%.0f'),
                                              ('µs alone', 'update_submission_us', '%.0f')]),
]


def have_display():
    return bool(os.environ.get('DISPLAY') or os.environ.get('WAYLAND_DISPLAY'))


def row_command(row, bench, runs):
    env = ' '.join(f'{k}={v}' for k, v in row.env.items())
    wrap = "xvfb-run -a -s '-screen 0 1280x1024x24' " if row.window else ''
    reps = f' --benchmark_repetitions={runs}' if runs > 1 else ''
    return f"`{env + ' ' if env else ''}{wrap}{bench} --benchmark_filter='{row.filter}'{reps}`"


def run_bench(bench, row):
    """One run of the row's benchmark: its JSON entry (the first benchmark the filter matches)."""
    with tempfile.NamedTemporaryFile(suffix='.json') as out:
        cmd = [bench, f'--benchmark_filter={row.filter}', f'--benchmark_out={out.name}',
               '--benchmark_out_format=json']
        if row.window and not have_display():
            cmd = XVFB + cmd
        env = dict(os.environ, **row.env)
        done = subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            sys.exit(f'{" ".join(cmd)} failed:\n{done.stderr}')
        runs = [b for b in json.load(open(out.name))['benchmarks']
                if b.get('run_type', 'iteration') == 'iteration']
    if not runs or runs[0].get('error_occurred'):
        sys.exit(f'{row.filter}: {runs[0].get("error_message") if runs else "no benchmark matched"}')
    return runs[0]


def field(entry, name):
    value = entry[name]
    if name == 'cpu_time':  # in the benchmark's own unit: make it microseconds
        value *= {'ns': 1e-3, 'us': 1, 'ms': 1e3, 's': 1e6}[entry.get('time_unit', 'ns')]
    return value


def mmm(values, fmt):
    return ' / '.join(fmt % v for v in (min(values), statistics.median(values), max(values)))


def machine():
    model = ''
    with open('/proc/cpuinfo') as f:
        for line in f:
            if line.startswith('model name'):
                model = line.split(':', 1)[1].strip()
                break
    return f'{os.cpu_count()} cores ({model})'


def load():
    with open('/proc/loadavg') as f:
        return ' '.join(f.read().split()[:3])


def others():
    """Processes of others that take CPU: compilers, linkers, browsers, test runners."""
    counts = {}
    for pid in os.listdir('/proc'):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            name = open(f'/proc/{pid}/comm').read().strip()
        except OSError:
            continue
        for kind, pattern in [('compilers', r'^(cc1plus|cc1|clang|clang\+\+|ld|ld\.lld|em\+\+)$'),
                              ('browsers', r'^(chromium|chrome)$'),
                              ('test runners', r'^(ctest|node|trifret_tests|trifret)$')]:
            if re.match(pattern, name):
                counts[kind] = counts.get(kind, 0) + 1
    return ', '.join(f'{n} {k}' for k, n in sorted(counts.items())) or 'none'


def performous(runs):
    """The Performous comparison's min/median/max lines, from its own script."""
    script = os.path.join(ROOT, 'tools', 'cpu_against_performous.sh')
    done = subprocess.run([script, '20', str(runs)], cwd=ROOT, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f'{script} failed:\n{done.stdout}\n{done.stderr}')
    lines = done.stdout.splitlines()
    ratio = next(l for l in lines if 'ratio trifret / Performous' in l)
    ours = next(l for l in lines if l.strip().startswith('trifret:'))
    theirs = next(l for l in lines if l.strip().startswith('Performous:'))
    cpu, per_frame = re.search(r'CPU ([\d./]+); CPU a frame ([\d./]+)', ratio).groups()
    return (f'CPU {cpu.replace("/", " / ")}; CPU per frame drawn {per_frame.replace("/", " / ")} '
            f'({ours.strip()}; {theirs.strip()})')


def main():
    p = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    p.add_argument('--build', default='build', help='build folder whose benchmarks are measured')
    p.add_argument('--before', help='build folder of another commit: ratios now / before')
    p.add_argument('--runs', type=int, default=5, help='runs of each short row')
    p.add_argument('--long-runs', type=int, default=3, help='runs of each whole-song row')
    p.add_argument('--only', default='.', help='rows whose key matches (window, peak, ...)')
    p.add_argument('--no-performous', action='store_true', help='leave out the Performous row')
    a = p.parse_args()
    bench = os.path.join(a.build, 'bench', 'trifret_bench')
    before = os.path.join(a.before, 'bench', 'trifret_bench') if a.before else None
    for b in [bench] + ([before] if before else []):
        if not os.access(b, os.X_OK):
            sys.exit(f'{b}: not built (cmake --build {os.path.dirname(os.path.dirname(b))})')
    if not have_display() and not shutil.which('xvfb-run'):
        sys.exit('no display and no xvfb-run (apt-get install xvfb)')

    start_load, start_others = load(), others()
    lines = []
    head = '| Measure | Goal | min / median / max |' + (' now / before |' if before else '') + ' Command |'
    lines += [head, '|' + '---|' * head.count(' |')]
    for row in ROWS:
        if not re.search(a.only, row.key):
            continue
        n = a.long_runs if row.long else a.runs
        print(f'measuring {row.key} ({n} runs)...', file=sys.stderr)
        now, then = [], []
        for _ in range(n):
            now.append(run_bench(bench, row))
            if before:
                then.append(run_bench(before, row))
        cells = []
        for label, name, fmt in row.figures:
            cells.append(f'{mmm([field(e, name) for e in now], fmt)} {label}')
        cell = '; '.join(cells)
        ratio = ''
        if before:
            rs = []
            for label, name, _ in row.figures:
                r = [field(x, name) / field(y, name) for x, y in zip(now, then)]
                rs.append(f'{mmm(r, "%.2f")} ({label})')
            ratio = ' ' + '; '.join(rs) + ' |'
        lines.append(f'| {row.measure} | {row.goal} | {cell} |{ratio} {row_command(row, bench, n)} |')
    if not a.no_performous and re.search(a.only, 'performous'):
        print(f'measuring performous ({a.long_runs} rounds)...', file=sys.stderr)
        cell = performous(a.long_runs)
        lines.append('| CPU while playing against Performous (Debian\'s package), the same picture area, '
                     'llvmpipe with 2 threads, null sound sink: trifret / Performous | ≤ ½ | '
                     f'{cell} |' + (' |' if before else '') +
                     f' `tools/cpu_against_performous.sh 20 {a.long_runs}` |')
    print(f'Machine: {machine()}. Load average {start_load} at the start, {load()} at the end; '
          f'other work at the start: {start_others}, at the end: {others()}.')
    print(f'Runs: {a.runs} of each row ({a.long_runs} of the whole-song rows), {bench}' +
          (f' against {before}, alternating' if before else '') + '.')
    print()
    print('\n'.join(lines))


if __name__ == '__main__':
    main()
