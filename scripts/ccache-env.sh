# Sourced by the build scripts: lets the compiler cache hit across clones in other folders.
# Everything is set through the environment so that no personal ccache configuration is needed.
# $1 is the clone's root.
if command -v ccache >/dev/null 2>&1; then
  # Paths below the root are hashed relative to the build folder, and the build folder itself is
  # not hashed, so that two clones of one tree share every cached object.
  export CCACHE_BASEDIR="$1"
  export CCACHE_NOHASHDIR=1
  # The cache never lives inside the clone, where a fresh clone would start empty.
  case "$(ccache -k cache_dir 2>/dev/null)/" in
    "$1"/*) export CCACHE_DIR="${XDG_CACHE_HOME:-$HOME/.cache}/ccache" ;;
  esac
fi
