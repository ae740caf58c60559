#!/usr/bin/env bash
# Installs what is needed, builds the program, prepares its data folder and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ "${TESSARO_SKIP_SETUP:-}" = 1 ] || bash "$root/tools/setup.sh"
# Only what the program needs: the program, the skin it opens with and the plug-in libraries. The
# test command builds the rest of the same tree with the same flags.
bash "$root/tools/build.sh" "$root/build/release" -- tessaro default_skin tessaro_vst_instrument tessaro_vst_effect
data="${XDG_DATA_HOME:-$HOME/.local/share}/Tessaro"
mkdir -p "$data/GUI"
# The build draws the program's own skin into its data folder; copying it over keeps "Default"
# current and leaves any other file there alone.
mkdir -p "$data/GUI/Default"
cp -R "$root/build/release/data/GUI/Default/." "$data/GUI/Default/"
# The program finds its data folder through Tessaro.ini beside it.
printf '%s\n' "$data" > "$root/build/release/Tessaro.ini"
exec "$root/build/release/tessaro" "$@"
