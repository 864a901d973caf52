# Shared by the scripts: where things are, and how to configure and build.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# build PRESET [TARGET...]: configure (once) and build.
build() {
  local preset=$1; shift
  cmake --preset "$preset" -S "$top" >/dev/null
  cmake --build "$top/build/$preset" -j "$jobs" ${1:+--target "$@"}
}
