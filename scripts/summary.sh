# The closing lines of a test run: how many cases passed, failed and were skipped, and why they were skipped,
# since a case that did not run has tested nothing. Source it.

# skip_reasons LOG...: the reasons that the skipped GoogleTest cases in the logs gave, each with the number of
# cases that gave it.
skip_reasons() {
  awk '/: Skipped$/ {
         getline reason
         if (reason == "" || reason ~ /^\[  SKIPPED \]/) reason = "(no reason given)"
         print reason
       }' "$@" | LC_ALL=C sort | uniq -c | LC_ALL=C sort -k1,1nr -k2 | sed 's/^ *\([0-9]*\) /  \1 /'
}

# report WHAT WORD PASSED FAILED SKIPPED LOG...: the closing lines, with the reasons found in the logs.
report() {
  local what=$1 word=$2 passed=$3 failed=$4 skipped=$5
  shift 5
  if ((skipped > 0)); then
    echo "$what; skipped, and why:"
    skip_reasons "$@"
  else
    echo "$what:"
  fi
  echo "$word: $passed passed, $failed failed, $skipped skipped"
}

# report_cases WHAT OUTPUT LOG: counts what CTest printed in OUTPUT, whose cases wrote into LOG. CTest counts
# a skipped case as passed, and lists it only among those that did not run. Nothing when CTest did not get as
# far as its count.
report_cases() {
  local what=$1 output=$2 log=$3 total failed skipped
  total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$output")
  failed=$(sed -n 's/.*, \([0-9]*\) tests failed out of .*/\1/p' "$output")
  skipped=$(grep -cE '^\s+[0-9]+ - .* \((Skipped|Disabled)\)$' "$output" || true)
  [[ -z $total ]] || report "$what" cases $((total - failed - skipped)) "$failed" "$skipped" "$log"
}

# report_programs WHAT FOLDER: counts the cases of the GoogleTest programs whose output is in FOLDER/*.log; a
# program that failed has FOLDER/NAME.failed beside its log, which is shown with the log's end. A program that
# fails without naming a failed case counts as one. Fails when a program failed.
report_programs() {
  local what=$1 folder=$2 passed=0 failed=0 skipped=0 broken=0 log counts p s f
  for log in "$folder"/*.log; do
    [[ -e $log ]] || continue
    counts=$(awk '/^\[  PASSED  \] [0-9]+ tests?\.$/ { p = $4 }
                  /^\[  SKIPPED \] [0-9]+ tests?, listed below:$/ { s = $4 }
                  /^\[  FAILED  \] [0-9]+ tests?, listed below:$/ { f = $4 }
                  END { print p + 0, s + 0, f + 0 }' "$log")
    read -r p s f <<<"$counts"
    if [[ -e ${log%.log}.failed ]]; then
      broken=$((broken + 1))
      ((f > 0)) || f=1
      cat "${log%.log}.failed"
      tail -n 40 "$log"
    fi
    passed=$((passed + p)) skipped=$((skipped + s)) failed=$((failed + f))
  done
  report "$what" whole "$passed" "$failed" "$skipped" "$folder"/*.log
  ((broken == 0))
}
