#!/usr/bin/env bash
# Times quorvane-cli on regedit exports against a plain copy of the same file
# with a sync, as whole processes: `show`, and `add` then `remove` of one
# resolution (which gives back the file byte for byte, checked), at about
# 5 MB (Wine's HKEY_LOCAL_MACHINE exported by regedit) and about 100 MB (that
# export repeated under renamed keys). Prints, for each size, the medians of
# the rounds, the ratios to the copy (median of each round's ratio: show to
# one copy, add and remove to two), the highest peak memory (/usr/bin/time
# %M) against the file's size beyond the fixed part (the same command on the
# 2 KB demo file), and the time per MB at both sizes (a ratio of
# 1.0 between them means linear growth); the processor time of the tool,
# which the load of other work disturbs less; the load average before and
# after.
#   bash scripts/bench-regfile.sh [ROUNDS] [EXPORT.reg]
# Without EXPORT.reg the export is made under Wine in a throwaway prefix.
# Uses the native build (built if missing) and build/bench-regfile/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
rounds=${1:-5}
export_file=${2:-}
work="$root/build/bench-regfile"
cli="$root/build/native/cli/quorvane-cli"
mkdir -p "$work"
if [ ! -x "$cli" ]; then
  cmake --preset native >/dev/null
  cmake --build --preset native --target quorvane-cli >/dev/null
fi

if [ -z "$export_file" ]; then
  export_file="$work/hklm.reg"
  if [ ! -s "$export_file" ]; then
    source scripts/wine-env.sh
    prefix="$work/wineprefix"
    wine_start_fresh "$prefix"
    # regedit is a window program: wine waits for it when started directly.
    "$WINE64" regedit /e "Z:${export_file//\//\\}" HKEY_LOCAL_MACHINE >"$work/regedit.log" 2>&1 </dev/null
    wine_stop
    trap - EXIT
  fi
fi

# The small file: the export with two resolutions stored for its first
# adapter, so that an add and a remove give back the same bytes.
small="$work/small.reg"
cp "$export_file" "$small"
if ! "$cli" --registry "$small" add "1280x1024 60Hz" "1920x1080 60Hz" >"$work/seed.log" 2>&1; then
  echo "bench-regfile: the export has no adapter key to store resolutions in (see $work/seed.log)" >&2
  exit 1
fi
# The large one: the small one, then copies of its keys under HKEY_LOCAL_MACHINE\CopyN, to about 100 MB.
large="$work/large.reg"
python3 - "$small" "$large" <<'PY'
import sys
small, large = sys.argv[1], sys.argv[2]
data = open(small, 'rb').read()
assert data[:2] == b'\xff\xfe', 'a regedit export (UTF-16LE with its byte-order mark)'
text = data[2:].decode('utf-16-le')
header, _, body = text.partition('\r\n')
copies = max(1, -(-100_000_000 // len(data)))
parts = [header + '\r\n', body]
for n in range(1, copies):
    prefix = 'HKEY_LOCAL_MACHINE\\Copy%d' % n
    parts.append(body.replace('[HKEY_LOCAL_MACHINE]', '[' + prefix + ']')
                     .replace('[HKEY_LOCAL_MACHINE\\', '[' + prefix + '\\'))
open(large, 'wb').write(b'\xff\xfe' + ''.join(parts).encode('utf-16-le'))
PY

now() { date +%s%N; }
# Runs a command, appending "seconds peak-KB" to the file $1.
timed() {
  local out=$1
  shift
  local start end
  start=$(now)
  /usr/bin/time -f '%M %U %S' -o "$work/peak" "$@" >/dev/null
  end=$(now)
  echo "$(( (end - start) / 1000 )) $(cat "$work/peak")" >>"$out"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
for file in "$small" "$large"; do
  name=$(basename "$file" .reg)
  rm -f "$work/$name".*.times
  cp "$file" "$work/$name.original"
  for round in $(seq 0 "$rounds"); do
    # Round 0 warms the page cache and is not counted.
    suffix=$([ "$round" = 0 ] && echo warm || echo times)
    timed "$work/$name.copy.$suffix" sh -c 'cp "$1" "$2" && sync "$2"' sh "$file" "$work/copy.reg"
    rm -f "$work/copy.reg"
    timed "$work/$name.show.$suffix" "$cli" --registry "$file" show
    timed "$work/$name.add.$suffix" "$cli" --registry "$file" add "1000x600 60Hz"
    timed "$work/$name.remove.$suffix" "$cli" --registry "$file" remove "1000x600 60Hz"
    if ! cmp -s "$file" "$work/$name.original"; then
      echo "bench-regfile: add then remove changed $file" >&2
      exit 1
    fi
  done
  rm -f "$work/$name".*.warm
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
# The fixed part of the memory: the same show on the 2 KB demo file.
/usr/bin/time -f %M -o "$work/fixed" "$cli" --registry examples/demo.reg show >/dev/null

python3 - "$work" "$small" "$large" <<'PY'
import os, statistics, sys
work, files = sys.argv[1], sys.argv[2:]
def rows(name, what):
    return [tuple(map(float, line.split())) for line in open(os.path.join(work, '%s.%s.times' % (name, what)))]
perMb = {}
for file in files:
    name = os.path.basename(file)[:-4]
    size = os.path.getsize(file)
    copy, show, add, remove = (rows(name, w) for w in ('copy', 'show', 'add', 'remove'))
    edit = [a[0] + r[0] for a, r in zip(add, remove)]
    median = lambda values: statistics.median(values) / 1e6
    showRatio = statistics.median(s[0] / c[0] for s, c in zip(show, copy))
    editRatio = statistics.median(e / (2 * c[0]) for e, c in zip(edit, copy))
    peak = max(int(row[1]) for row in show + add + remove)
    fixed = int(open(os.path.join(work, 'fixed')).read())
    print('%s: %.1f MB, %d rounds' % (name, size / 1e6, len(copy)))
    print('  copy+sync %.3f s   show %.3f s   add+remove %.3f s' % (median(c[0] for c in copy), median(s[0] for s in show), median(edit)))
    print('  ratio: show / copy %.2f   add+remove / two copies %.2f' % (showRatio, editRatio))
    print('  processor time of show %.3f s (user and system), of add+remove %.3f s' % (
        statistics.median(s[2] + s[3] for s in show), statistics.median(a[2] + a[3] + r[2] + r[3] for a, r in zip(add, remove))))
    print('  peak memory %.1f MB = %.1f MB fixed (the demo file\'s) + %.2f x the file' % (
        peak / 1024, fixed / 1024, (peak - fixed) * 1024 / size))
    perMb[name] = (median(s[0] for s in show) / (size / 1e6), median(edit) / (size / 1e6))
small, large = (os.path.basename(f)[:-4] for f in files)
print('time per MB, %s / %s: show %.2f, add+remove %.2f (1.0: linear)' % (
    large, small, perMb[large][0] / perMb[small][0], perMb[large][1] / perMb[small][1]))
PY
