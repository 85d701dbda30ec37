#!/bin/sh
# Runs every fuzz target of a fuzz build (cmake -DZANKIT_FUZZ=ON) on a working copy of its seed
# corpus, so that what the fuzzers add stays under the build directory. Each line of the report
# gives the executions, the coverage and the corpus; a crash, a leak, a timeout or a broken
# invariant leaves its input in BUILD/artifacts and fails the run.
#   scripts/fuzz.sh BUILD -max_total_time=60     (make fuzz)
#   scripts/fuzz.sh BUILD -runs=20000            (make test-fuzz)
# FUZZ_TARGETS, when set, names the targets to run (the others are passed over); a run in fork mode
# (-fork=N) reports the executions and coverage of all its processes.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
shift
mkdir -p "$build/artifacts" "$build/logs"
rm -f "$build/logs/failed"
grep -v '^#' "$root/tests/fuzz/targets.txt" | while read -r target options; do
  [ -n "$target" ] || continue
  case " ${FUZZ_TARGETS:-$target} " in *" $target "*) ;; *) continue ;; esac
  work="$build/corpus/$target"
  mkdir -p "$work"
  cp "$root/tests/fuzz/corpus/$target"/* "$work"/
  log="$build/logs/$target.log"
  # A target's dictionary, where it has one, gives libFuzzer the words of its input's grammar.
  dict="$root/tests/fuzz/dictionaries/$target.dict"
  if [ -f "$dict" ]; then options="$options -dict=$dict"; fi
  # shellcheck disable=SC2086 # the options are words of their own
  if UBSAN_OPTIONS=print_stacktrace=1 "$build/bin/$target" -timeout=20 -rss_limit_mb=2048 \
      $options -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" "$@" "$work" \
      </dev/null >"$log" 2>&1; then
    result=ok
  else
    result=FOUND
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  if [ -z "$execs" ]; then  # fork mode: its own status lines, "#N: cov: ... exec/s E ..."
    execs=$(printf '%s\n' "$last" | sed -n 's/^#\([0-9]*\):.*/\1/p')
    speed=$(printf '%s\n' "$last" | sed -n 's/.* exec\/s \([0-9]*\).*/\1/p')
  fi
  coverage=$(printf '%s\n' "$last" | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+(/[0-9a-zA-Z]+)?' || true)
  printf '%-20s %-5s %10s execs %7s/s  %s\n' "$target" "$result" "${execs:-?}" "${speed:-?}" "$coverage"
  if [ "$result" != ok ]; then
    tail -n 40 "$log"
    echo "$target" >>"$build/logs/failed"
  fi
done
if [ -s "$build/logs/failed" ]; then
  echo "Fuzzing found faults in: $(tr '\n' ' ' <"$build/logs/failed")(inputs in $build/artifacts)"
  rm -f "$build/logs/failed"
  exit 1
fi
