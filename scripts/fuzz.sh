#!/usr/bin/env bash
# Fuzzes the parsers of outside input: builds the `fuzz` preset (clang with libFuzzer and the
# sanitizers) and runs every fuzz target, or those whose name matches PATTERN (an extended regular
# expression), for SECONDS each, several at a time.
#
#   scripts/fuzz.sh [-j N] [SECONDS] [PATTERN]
#
# SECONDS defaults to 300 and PATTERN to every target. N targets run at once (default 4, or
# FUZZ_JOBS); FUZZ_BUILD_JOBS bounds the build (default 4). Each target starts from a copy of its
# checked-in corpus, so the checked-in seeds never change; what a run finds (crashes, sanitizer
# reports of any kind, time-outs, leaks, out-of-memory inputs; slow units too, which do not count
# as finds) is saved under build/fuzz/finds/<target>/ with the report's log, which that run empties
# first; the log and grown corpus stay under build/fuzz/runs/<target>/. A target whose corpus
# folder is missing, or that gives no result, fails the run. A find that is mended goes back into
# the corpus folder or a test table as a regression case. The exit code is 0 only when every
# target ran clean.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

jobs="${FUZZ_JOBS:-4}"
while getopts "j:h" opt; do
  case "$opt" in
    j) jobs="$OPTARG" ;;
    h) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
seconds="${1:-300}"
pattern="${2:-.}"
case "$seconds" in '' | *[!0-9]*) echo "fuzz.sh: SECONDS must be a whole number" >&2; exit 2 ;; esac
case "$jobs" in '' | *[!0-9]* | 0) echo "fuzz.sh: -j needs a positive number" >&2; exit 2 ;; esac

# Target name and corpus folder of every target, as fuzz/CMakeLists.txt declares them.
mapfile -t table < <(sed -n 's/^hv_fuzz(\([A-Za-z0-9_]*\) .*CORPUS \([^ )]*\).*/\1 \2/p' fuzz/CMakeLists.txt |
  awk -v p="$pattern" '$1 ~ p')
if [ "${#table[@]}" -eq 0 ]; then
  echo "fuzz.sh: no fuzz target matches '$pattern'" >&2
  exit 2
fi
targets=()
for row in "${table[@]}"; do targets+=("${row%% *}"); done

. scripts/ccache-env.sh "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-4}" --target "${targets[@]}"

bin="$root/build/fuzz/fuzz"
runs="$root/build/fuzz/runs"
finds="$root/build/fuzz/finds"
mkdir -p "$runs" "$finds"

# Every sanitizer report stops its target (the fuzz preset builds UndefinedBehaviorSanitizer without
# recovery; the options cover any code built otherwise), so libFuzzer saves the input that caused
# it and the log ends with the report and its stack.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export ASAN_OPTIONS="halt_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
# What a sanitizer or libFuzzer writes when it reports a fault.
# (libFuzzer's own, for time-outs, deadly signals and memory, put a space after the process id.)
report_pattern='^==[0-9]+== ?ERROR: |^SUMMARY: [A-Za-z]+Sanitizer|: runtime error: |^ERROR: libFuzzer'
# A target that has not ended this long after its fuzzing time (a hang outside any input, at its
# exit say, which libFuzzer's own time-out does not see) is stopped and counts as a find.
grace=$((seconds / 2 + 120))

run_one() {
  local name="$1" corpus="$2"
  local dir="$runs/$name" out="$finds/$name"
  rm -rf "$dir" "$out"
  if [ ! -d "$root/fuzz/$corpus" ]; then
    echo "FAILED $name (its corpus folder fuzz/$corpus is missing)"
    return
  fi
  mkdir -p "$dir/corpus" "$out"
  cp -R "$root/fuzz/$corpus/." "$dir/corpus/"
  # Each target runs in its own folder, since some write scratch files beside them.
  local status=0
  (cd "$dir" && timeout --kill-after=30 $((seconds + grace)) "$bin/$name" -max_total_time="$seconds" \
    -timeout=30 -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$out/" corpus >"$dir/log" 2>&1) ||
    status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "fuzz.sh: $name still ran ${grace} s after its ${seconds} s and was stopped" >>"$dir/log"
  fi
  # Slow units (past libFuzzer's report threshold, not its time-out) are kept for a look but are
  # no fault: on a busy machine any target has them.
  local faults reports
  faults=$(find "$out" -type f ! -name 'slow-unit-*' | wc -l)
  reports=$(grep -cE "$report_pattern" "$dir/log" || true)
  if [ "$status" -eq 0 ] && [ "$faults" -eq 0 ] && [ "$reports" -eq 0 ]; then
    if [ -z "$(ls -A "$out")" ]; then
      rmdir "$out"
      echo "clean  $name"
    else
      echo "clean  $name (slow units kept in build/fuzz/finds/$name)"
    fi
  else
    cp "$dir/log" "$out/log"
    echo "FOUND  $name (exit $status, $reports report lines; inputs and log in build/fuzz/finds/$name)"
  fi
}

echo "Fuzzing ${#table[@]} targets for ${seconds} s each, $jobs at a time"
results="$runs/results.txt"
: >"$results"
running=0
for row in "${table[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one ${row} | tee -a "$results" &
  running=$((running + 1))
done
wait || true

# A target that gave no result line (its run ended before it could say) fails the run too.
for name in "${targets[@]}"; do
  grep -qE "^[A-Za-z]+ +$name( |\$)" "$results" || echo "FAILED $name (no result)" | tee -a "$results"
done
sort -o "$results" "$results"
found=$(grep -c '^FOUND' "$results" || true)
failed=$(grep -c '^FAILED' "$results" || true)
echo "$(grep -c '^clean' "$results" || true) clean, $found with finds, $failed failed (summary in build/fuzz/runs/results.txt)"
[ "$found" -eq 0 ] && [ "$failed" -eq 0 ]
