#!/usr/bin/env bash
# Runs a command in a private mount and network namespace where the services' host names lead
# to a loopback fake and the system's CA bundle is the test CA, so the program's own, unaltered
# request path can be tried without the internet. Needs root (unshare).
#   with-fake-services.sh BUILD_DIR REPLIES.json COMMAND...
# QV_CA_BUNDLE names another file to stand as the system's CA bundle (one that holds the test
# CA), for example the real bundle with the test CA added, so that a bundle read costs as much
# as on a user's machine.
set -euo pipefail
# Without root there is no private namespace: status 77 tells CTest the test was skipped.
if [[ $(id -u) -ne 0 ]]; then
  echo "skipped: needs root for a private network namespace" >&2
  exit 77
fi
build=$(realpath "$1")
replies=$(realpath "$2")
shift 2
hosts=$(tr '\n' ' ' < "$(dirname "$0")/../support/fake-hosts")
bundle=$(realpath "${QV_CA_BUNDLE:-$build/test-ca/ca.pem}")
exec unshare -m -n -- bash -s "$build" "$replies" "$hosts" "$bundle" "$@" <<'INNER'
set -euo pipefail
build=$1 replies=$2 hosts=$3 bundle=$4
shift 4
ip link set lo up
scratch=$(mktemp -d)
echo "127.0.0.1 localhost $hosts" > "$scratch/hosts"
mount --bind "$scratch/hosts" /etc/hosts
mount --bind "$bundle" /etc/ssl/certs/ca-certificates.crt
"$build/tests/qv-fake-services" 443 "$replies" > "$scratch/ready" &
fake=$!
for _ in $(seq 100); do
  grep -q ready "$scratch/ready" 2>/dev/null && break
  sleep 0.05
done
status=0
"$@" || status=$?
kill "$fake" 2>/dev/null || true
wait "$fake" 2>/dev/null || true
rm -rf "$scratch"
exit "$status"
INNER
