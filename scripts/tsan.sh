#!/bin/sh
# The tests of the worker threads, the pointer output and the side keys built
# with ThreadSanitizer (clang) into build-tsan/ (or $TSAN_BUILD_DIR) and run.
# Every report of any program of the run goes to $build/tsan-reports; one
# report fails the run. Only races inside the toolkit's and the system's own
# libraries are suppressed (tests/hardening/tsan.supp).
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TSAN_BUILD_DIR:-$top/build-tsan}
reports=$build/tsan-reports
# Only these programs are built.
targets="test_worker_base test_zez_worker test_ir_worker test_mouse_state test_conversion test_tracker
         test_orient test_sidekey test_sidekey_app test_engine test_boards test_app test_dvt test_pen test_ui test_irx test_lt
         test_camera_vision"

"$top/scripts/setup.sh"
mkdir -p "$build"
rm -rf "$reports"
mkdir -p "$reports"

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DZT_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      $CMAKE_ARGS >/dev/null
known=$(cmake --build "$build" --target help | sed -n 's/^\.\.\. //p')
labels=""
for t in $targets; do
  # A folder of tests that does not exist in this tree is not an error.
  echo "$known" | grep -qx "$t" || continue
  cmake --build "$build" -j2 --target "$t"
  labels="$labels|$t"
done

export TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:log_path=$reports/report:suppressions=$top/tests/hardening/tsan.supp"
cd "$build"
status=0
# Only the tests of the programs built (each test is labelled with its program).
ctest -j2 --output-on-failure --timeout 600 -L "^(${labels#|})\$" || status=$?

found=$(find "$reports" -type f | sort)
if [ -n "$found" ]; then
  for f in $found; do
    echo "==== ThreadSanitizer report $(basename "$f")"
    cat "$f"
  done
  echo "tsan.sh: $(echo "$found" | wc -l) report(s)"
  exit 1
fi
[ "$status" = 0 ] || { echo "tsan.sh: tests failed"; exit "$status"; }
echo "tsan.sh: no ThreadSanitizer reports"
