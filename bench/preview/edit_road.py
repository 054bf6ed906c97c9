#!/usr/bin/env python3
"""Where an edit's time goes: the median and the largest time of each step from the edit to the
repainted preview, over the rounds of one program size, from the standard error of

    VORLEN_EDIT_TRACE=1 VORLEN_LAUNCH_TRACE=1 preview_bench --benchmark_filter=BM_EditToRepaintedPreview/500/ 2> trace.log
    bench/preview/edit_road.py trace.log

The benchmark prints its own and the page's steps on the wall clock ("ROAD <ms> <step>"); the
application's launch trace ("launch +<ms> <step>", milliseconds since the process started) is put
on the same clock through the edit, which both print. Warm-up rounds are counted too."""

import statistics
import sys

# (step, from, to): the names the benchmark, the page ("page-…", "panel-…") and the launch trace print.
STEPS = [
    ('debounce (25 ms)', 'edit', 'compile start'),
    ('compile on the engine', 'compile start', 'compile answered'),
    ('answer read, back on main', 'compile answered', 'compile answer'),
    ('main: transpiler takes the answer', 'compile answer', 'compiled'),
    ('"updateDelay" timer', 'compiled', 'evaluate program'),
    ('evaluate sent -> page resets', 'evaluate program', 'page-resetStart'),
    ('runtime reset', 'page-resetStart', 'page-resetEnd'),
    ('program runs', 'page-resetEnd', 'page-programEnd'),
    ('run end -> first frame', 'page-programEnd', 'page-raf1'),
    ('first frame: style, layout, paint', 'page-raf1', 'page-frameDone'),
    ('first frame -> second frame', 'page-raf1', 'page-raf2'),
    ('second frame -> benchmark hears it', 'page-raf2', 'painted-received'),
    ('run end -> panel gets the layer tree', 'page-programEnd', 'panel-receive'),
    ('panel: redraw until its frame is done', 'panel-receive', 'panel-frameDone'),
    ('after the compile: answer on main -> painted', 'compile answer', 'painted-received'),
    ('TOTAL edit -> painted', 'edit', 'painted-received'),
    ('reference: bare compile', 'bare-start', 'bare-done'),
]


def rounds_of(lines):
    events, sums, offset, last_edit, last_launch = [], [], None, None, None
    for line in lines:
        parts = line.rstrip('\n').split(' ', 2)
        if len(parts) != 3:
            continue
        if parts[0] == 'ROAD':
            at, what = float(parts[1]), parts[2]
            events.append((at, what))
            if what == 'edit':
                last_edit = at
        elif parts[0] == 'launch':
            at, what = float(parts[1].lstrip('+')), parts[2]
            if last_launch is not None and at < last_launch:
                offset = None  # the next run's process: its launch clock starts again
            last_launch = at
            # The benchmark prints the edit on both clocks at once: from there on (in this process,
            # whose launch clock starts at its start) one offset puts the launch trace on the wall clock.
            if what == 'edit':
                offset = last_edit - at if last_edit is not None else None
            elif offset is not None:
                events.append((at + offset, what))
        elif parts[0] == 'ROADSUM':
            # Printed with the page's marks, which come before the benchmark hears of the paint.
            sums.append((events[-1][0] if events else 0.0, parts[1], float(parts[2])))
    edits = [at for at, what in events if what == 'edit']
    # A step belongs to the last edit before it: marks that arrive late (the panel's) still count
    # for their own edit.
    rounds = [{'edit': at, 'sums': {}} for at in edits]
    for at, what in sorted(events):
        owner = None
        for candidate in rounds:
            if candidate['edit'] <= at:
                owner = candidate
        if owner is not None:
            owner.setdefault(what, at)
    for at, what, ms in sums:
        owner = None
        for candidate in rounds:
            if candidate['edit'] <= at:
                owner = candidate
        if owner is not None:
            owner['sums'][what] = owner['sums'].get(what, 0) + ms
    return rounds


def main():
    for path in sys.argv[1:]:
        with open(path) as log:
            rounds = rounds_of(log)
        print(f'{path}: {len(rounds)} rounds')
        for name, start, end in STEPS:
            values = [r[end] - r[start] for r in rounds if start in r and end in r]
            if values:
                print(f'  {name:46} median {statistics.median(values):8.1f}  max {max(values):8.1f}')
        for what in sorted({what for r in rounds for what in r['sums']}):
            values = [r['sums'][what] for r in rounds if what in r['sums']]
            print(f'  in the page: {what:33} median {statistics.median(values):8.1f}  max {max(values):8.1f}')


if __name__ == '__main__':
    main()
