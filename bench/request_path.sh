#!/usr/bin/env bash
# Whole-process timings of the program's own request path against the loopback fakes, in a
# private namespace whose system CA bundle is the machine's real one with the test CA added,
# so that reading the bundle costs what it costs on a user's machine. Needs root.
#
#   bench/request_path.sh BUILD_DIR [BASELINE_BUILD_DIR] [RUNS]    (default 7 runs)
#
# Each run of each command is timed with /usr/bin/time; the medians of wall and CPU (user +
# system) seconds are printed.
#   snapshot  `quorvane --snapshot` over 50 followed items (15 GitHub repositories, 15 npm
#             packages, 10 PyPI projects, 10 crates: 124 requests), from the same
#             following.json each run. With a baseline build, its pass runs in turn with this
#             one's and the ratios are printed.
#   fetch     `qv-fetch Npm Package left-pad`, in turn with `npm view left-pad` on the same
#             fake registry, and the ratio npm / qv-fetch of the wall times.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:?usage: request_path.sh BUILD_DIR [BASELINE_BUILD_DIR] [RUNS]}")
baseline=${2:-}
[[ -n $baseline ]] && baseline=$(realpath "$baseline")
runs=${3:-7}
if [[ $(id -u) -ne 0 ]]; then
  echo "request_path.sh: needs root for a private network namespace" >&2
  exit 1
fi

scratch=$(mktemp -d /tmp/quorvane-request-path.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# The replies of 50 items; numbers vary a little so that no two reports are alike.
{
  echo "{"
  sep=""
  for i in $(seq 1 15); do
    printf '%s"https://api.github.com/repos/o/r%d": {"full_name": "o/r%d", "description": "Repository %d", "html_url": "https://github.com/o/r%d", "stargazers_count": %d, "forks_count": %d, "subscribers_count": 7, "open_issues_count": 8, "language": "C++", "license": {"spdx_id": "MIT"}, "created_at": "2011-01-26T19:01:12Z", "pushed_at": "2026-12-01T00:00:00Z"}' \
      "$sep" "$i" "$i" "$i" "$i" $((1000 + i)) $((50 + i))
    sep=","
    printf ',\n"https://api.github.com/repos/o/r%d/languages": {"C++": %d, "CMake": 1000, "Python": 300}' "$i" $((9000 + i))
    if ((i % 2)); then
      printf ',\n"https://api.github.com/repos/o/r%d/releases/latest": {"tag_name": "v1.%d"}' "$i" "$i"
    fi
    echo
  done
  days() {
    local d sep2=""
    for d in $(seq 0 $(($1 - 1))); do
      printf '%s{"day": "%s", "downloads": %d}' "$sep2" "$(date -u -d "2026-01-01 + $d days" +%F)" $((100 + d % 37))
      sep2=","
    done
  }
  year=$(days 365)
  for i in $(seq 1 15); do
    printf ',"https://registry.npmjs.org/pkg%d/latest": {"name": "pkg%d", "version": "1.%d.0", "description": "Package %d", "license": "MIT", "dependencies": {"a": "1"}, "maintainers": [{"name": "m"}]}' "$i" "$i" "$i" "$i"
    printf ',\n"https://api.npmjs.org/downloads/range/last-year/pkg%d": {"start": "2026-01-01", "end": "2026-12-31", "package": "pkg%d", "downloads": [%s]}\n' "$i" "$i" "$year"
  done
  half=$(days 180 | sed 's/"day"/"category": "without_mirrors", "date"/g')
  for i in $(seq 1 10); do
    printf ',"https://pypi.org/pypi/proj%d/json": {"info": {"name": "proj%d", "version": "2.%d", "summary": "Project %d", "package_url": "https://pypi.org/project/proj%d/", "license_expression": "MIT", "requires_python": ">=3.8", "author": "A"}, "releases": {"2.0": [], "2.1": []}}' "$i" "$i" "$i" "$i" "$i"
    printf ',\n"https://pypistats.org/api/packages/proj%d/recent": {"data": {"last_day": %d, "last_week": 700, "last_month": 3000}}' "$i" $((100 + i))
    printf ',\n"https://pypistats.org/api/packages/proj%d/overall?mirrors=false": {"data": [%s]}\n' "$i" "$half"
  done
  for i in $(seq 1 10); do
    printf ',"https://crates.io/api/v1/crates/crate%d": {"crate": {"name": "crate%d", "description": "Crate %d", "downloads": %d, "recent_downloads": 500, "default_version": "0.%d.0", "created_at": "2020-01-01T00:00:00Z", "updated_at": "2026-12-01T00:00:00Z"}, "versions": [{}, {}]}' "$i" "$i" "$i" $((90000 + i)) "$i"
    printf ',\n"https://crates.io/api/v1/crates/crate%d/downloads": {"version_downloads": [%s], "meta": {"extra_downloads": []}}\n' "$i" "$(days 90 | sed 's/"day"/"version": 1, "date"/g')"
  done
  # What `npm view left-pad` and `qv-fetch Npm Package left-pad` ask for, served uncompressed
  # to both. The fake compresses bare "application/json" replies itself, with brotli at its top
  # quality for a client that offers br (28 ms for the year of days) and with gzip for one that
  # offers gzip only, as npm does: a cost of the fake, not of either client, that real
  # services pay once in their caches. It leaves this content type alone.
  plain() { printf '{"status": 200, "content_type": "application/json; charset=utf-8", "body": %s}' "$1"; }
  printf ',"https://registry.npmjs.org/left-pad": %s' "$(plain '{"_id": "left-pad", "name": "left-pad", "description": "String left pad", "dist-tags": {"latest": "1.3.0"}, "versions": {"1.3.0": {"name": "left-pad", "version": "1.3.0", "description": "String left pad", "license": "WTFPL", "main": "index.js", "dist": {"tarball": "https://registry.npmjs.org/left-pad/-/left-pad-1.3.0.tgz", "shasum": "5b8a3a7765dfe001261dde915589e782f8c94d1e"}, "maintainers": [{"name": "stevemao", "email": "s@example.com"}]}}, "maintainers": [{"name": "stevemao", "email": "s@example.com"}], "time": {"created": "2014-03-12T00:00:00.000Z", "modified": "2018-04-09T00:00:00.000Z", "1.3.0": "2018-04-09T00:00:00.000Z"}, "license": "WTFPL"}')"
  printf ',\n"https://registry.npmjs.org/left-pad/latest": %s' "$(plain '{"name": "left-pad", "version": "1.3.0", "description": "String left pad", "license": "WTFPL", "maintainers": [{"name": "stevemao"}]}')"
  printf ',\n"https://api.npmjs.org/downloads/range/last-year/left-pad": %s\n' "$(plain '{"start": "2026-01-01", "end": "2026-12-31", "package": "left-pad", "downloads": ['"$year"']}')"
  echo "}"
} > "$scratch/replies.json"

# The store: every item followed and none with today's snapshot.
{
  printf '{\n  "my_username": "",\n  "followed": ['
  sep=""
  item() {
    printf '%s\n    {\n      "source": "%s",\n      "kind": "Package",\n      "query": "%s",\n      "title": "%s",\n      "url": "",\n      "history": {},\n      "last_error": null\n    }' \
      "$sep" "$1" "$2" "$2"
    sep=","
  }
  for i in $(seq 1 15); do item GitHub "o/r$i"; done
  for i in $(seq 1 15); do item Npm "pkg$i"; done
  for i in $(seq 1 10); do item PyPI "proj$i"; done
  for i in $(seq 1 10); do item Crates "crate$i"; done
  printf '\n  ]\n}'
} > "$scratch/following.json"

cat /etc/ssl/certs/ca-certificates.crt "$build/test-ca/ca.pem" > "$scratch/bundle.pem"

cat > "$scratch/inner.sh" <<'INNER'
set -euo pipefail
scratch=$1 build=$2 baseline=$3 runs=$4
export HOME=$scratch/home DBUS_SESSION_BUS_ADDRESS=unix:path=$scratch/no-bus
export npm_config_cache=$scratch/npm-cache npm_config_update_notifier=false
export npm_config_fund=false npm_config_audit=false NODE_EXTRA_CA_CERTS=$build/test-ca/ca.pem
unset GITHUB_TOKEN
mkdir -p "$HOME"

# timed NAME COMMAND...: one run, "wall cpu" appended to $scratch/NAME.
timed() {
  local name=$1
  shift
  /usr/bin/time -f '%e %U %S' -o "$scratch/t" "$@" > "$scratch/out.$name" 2>&1 || {
    echo "request_path.sh: $name failed:" >&2
    cat "$scratch/out.$name" >&2
    exit 1
  }
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$scratch/t" >> "$scratch/$name"
}
snapshot() {  # snapshot NAME BUILD
  mkdir -p "$scratch/data.$1/Quorvane"
  cp "$scratch/following.json" "$scratch/data.$1/Quorvane/following.json"
  XDG_DATA_HOME=$scratch/data.$1 timed "$1" "$2/quorvane" --snapshot
}
median() {  # median FILE COLUMN
  sort -n -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratios() {  # ratios SLOWER FASTER COLUMN: the median of the paired ratios
  paste -d' ' "$scratch/$1" "$scratch/$2" | awk -v c="$3" '{ print $c / $(c + 2) }' | sort -n |
    awk '{ v[NR] = $1 } END { printf "%.2f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# One warm-up of each, not counted; the pass must have recorded every item.
snapshot warm "$build"
rm -f "$scratch/warm"
grep -c '"last_error": null' "$scratch/data.warm/Quorvane/following.json" | grep -qx 50 || {
  echo "request_path.sh: the pass did not record all 50 items" >&2
  exit 1
}
for i in $(seq "$runs"); do
  snapshot after "$build"
  [[ -n $baseline ]] && snapshot before "$baseline"
done
timed warm "$build/tests/qv-fetch" Npm Package left-pad
timed warm npm view left-pad
for i in $(seq "$runs"); do
  timed fetch "$build/tests/qv-fetch" Npm Package left-pad
  timed npm npm view left-pad
done
grep -q '"title": "left-pad @ 1.3.0"' "$scratch/out.fetch"
grep -q 'left-pad@1.3.0' "$scratch/out.npm"

echo "medians over $runs runs (wall s, cpu s):"
echo "  snapshot pass, 50 items:    $(median "$scratch/after" 1) $(median "$scratch/after" 2)"
if [[ -n $baseline ]]; then
  echo "  the same, baseline build:   $(median "$scratch/before" 1) $(median "$scratch/before" 2)"
  echo "  baseline / this, paired:    wall $(ratios before after 1)x, cpu $(ratios before after 2)x"
fi
echo "  qv-fetch Npm Package:       $(median "$scratch/fetch" 1) $(median "$scratch/fetch" 2)"
echo "  npm view:                   $(median "$scratch/npm" 1) $(median "$scratch/npm" 2)"
echo "  npm / qv-fetch, paired:     wall $(ratios npm fetch 1)x"
INNER

# The fake lists every request it served on standard error: kept apart, shown on a failure.
QV_CA_BUNDLE=$scratch/bundle.pem "$here/../tests/gui/with-fake-services.sh" "$build" \
  "$scratch/replies.json" bash "$scratch/inner.sh" "$scratch" "$build" "$baseline" "$runs" \
  2> "$scratch/log" || {
  cat "$scratch/log" >&2
  exit 1
}
grep -v '^GET ' "$scratch/log" >&2 || true
