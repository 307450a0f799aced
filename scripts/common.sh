# Shared by the scripts in this folder: paths and a loud, prefixed way to report.
set -euo pipefail
VELUNORA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VELUNORA_CACHE=${VELUNORA_CACHE:-$VELUNORA_ROOT/.cache}
VELUNORA_DATA=${VELUNORA_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/velunora}
say() { printf '[%s] %s\n' "$(basename "$0")" "$*"; }
die() { printf '[%s] error: %s\n' "$(basename "$0")" "$*" >&2; exit 1; }
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# fetch_npm NAME VERSION: unpacks the package once into $VELUNORA_CACHE/npm/NAME@VERSION and prints that path.
fetch_npm() {
  local name=$1 version=$2 dir="$VELUNORA_CACHE/npm/${1//\//_}@$2"
  if [ ! -f "$dir/.done" ]; then
    say "npm: fetching $name@$version" >&2
    rm -rf "$dir" && mkdir -p "$dir"
    (cd "$dir" && npm pack --silent "$name@$version" >/dev/null) || die "npm pack $name@$version failed"
    tar -xzf "$dir"/*.tgz -C "$dir" || die "cannot unpack $name@$version"
    touch "$dir/.done"
  fi
  printf '%s\n' "$dir/package"
}
