#!/usr/bin/env bash
# Every benchmark of BENCH (build/bench/trifret_bench) run once in its short mode, for as little
# time as gives a figure: fails when a benchmark reports an error or no figure. How fast says
# nothing here. The window benchmarks get a virtual display (xvfb-run) when there is no display;
# without either they are left out, each with a line saying so.
#   tools/bench_check.sh BENCH [FILTER]
set -euo pipefail
bench=${1:?usage: tools/bench_check.sh BENCH [FILTER]}
filter=${2:-.}
out=$(mktemp --suffix=.json)
trap 'rm -f "$out" "$out.list"' EXIT

run=("$bench" --benchmark_filter="$filter" --benchmark_min_time=0.01 --benchmark_format=console
  --benchmark_out="$out" --benchmark_out_format=json)
display=1
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  if command -v xvfb-run >/dev/null; then
    run=(xvfb-run -a -s '-screen 0 1280x1024x24' "${run[@]}")
  else
    display=0
  fi
fi
"$bench" --benchmark_filter="$filter" --benchmark_list_tests >"$out.list"
TRIFRET_BENCH_SHORT=1 "${run[@]}"

python3 - "$out" "$out.list" "$display" <<'EOF'
import json, math, sys
results, listed, display = sys.argv[1], sys.argv[2], sys.argv[3] == '1'
with open(listed) as f:
    names = [line.strip() for line in f if line.strip()]
with open(results) as f:
    runs = {b['name']: b for b in json.load(f)['benchmarks']}
bad, skipped = [], 0
for name in names:
    b = runs.get(name)
    if b is None:
        bad.append(f'{name}: did not run')
    elif b.get('error_occurred'):
        why = b.get('error_message', '')
        if not display and why.startswith('no display'):
            print(f'skipped (no display and no xvfb-run): {name}')
            skipped += 1
        else:
            bad.append(f'{name}: {why}')
    elif not (b.get('iterations', 0) > 0 and math.isfinite(b.get('real_time', math.nan))
              and b['real_time'] > 0):
        bad.append(f'{name}: no figure')
    else:
        figures = {k: v for k, v in b.items() if isinstance(v, (int, float)) and k not in
                   ('family_index', 'per_family_instance_index', 'repetitions', 'repetition_index',
                    'threads', 'iterations')}
        broken = [k for k, v in figures.items() if not math.isfinite(v)]
        if broken:
            bad.append(f'{name}: {", ".join(broken)} not a number')
for line in bad:
    print(f'FAILED {line}', file=sys.stderr)
print(f'benchmarks with a figure: {len(names) - len(bad) - skipped}; left out for want of a display: '
      f'{skipped}; without a figure: {len(bad)}')
sys.exit(1 if bad else 0)
EOF
