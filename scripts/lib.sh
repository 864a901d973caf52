# Shared by the scripts: where things are, and how to configure and build.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# JOBS sets how many compilers and tests run at once (default: every core).
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# build PRESET [TARGET...]: configure (once) and build, with the presets of
# CMakePresets.json (read from the top folder).
build() {
  local preset=$1; shift
  (cd "$top" && cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j "$jobs" ${1:+--target "$@"})
}
