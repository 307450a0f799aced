# Shared by the scripts in this folder: paths and a loud, prefixed way to report.
set -euo pipefail
VELUNORA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VELUNORA_CACHE=${VELUNORA_CACHE:-$VELUNORA_ROOT/.cache}
VELUNORA_DATA=${VELUNORA_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/velunora}
say() { printf '[%s] %s\n' "$(basename "$0")" "$*"; }
die() { printf '[%s] error: %s\n' "$(basename "$0")" "$*" >&2; exit 1; }
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
