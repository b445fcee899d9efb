# Shared by the benchmark scripts: sourced, not run.
#
# Every bench times its commands through interleaved_medians: the program's
# runs interleaved with its peers' (A B A B ...), each run pinned to one core
# (or to the cores named for it in bench_cores), medians of the CPU time
# (user + system, children included). The load average is read before and
# after the runs: a ratio measured while other work ran is not a figure, as
# the peers' CPU time grows under load more than ours does, so a bench whose
# 1-minute load average went above 1.5 says NOT COUNTING, in the
# run's output and on each of its summary lines. The reading after the runs
# includes the bench's own last minute: about 1 for runs pinned to one core,
# more for gaugepick, whose program runs on two.
#
# BENCH_SIZE=small runs a bench on the generators' small sample instead of
# the national one, to check in seconds that the script works end to end;
# its figures mean nothing and are marked as not counting.

load_limit=1.5
bench_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# The interpreter the Debian python3-* packages install into: a python3
# found first on PATH (pyenv, a virtual environment) lacks them.
python=/usr/bin/python3

case "${BENCH_SIZE:-national}" in
  national) sample_option=--national bench_size=national ;;
  small) sample_option="" bench_size=small ;;
  *) echo "BENCH_SIZE must be national or small, not '$BENCH_SIZE'" >&2; exit 2 ;;
esac

# Where a bench keeps its generated data: national and small samples apart,
# so that checking a script on the small one leaves the national data of an
# earlier run (gaugepick keeps its 2 GB input) in place.
bench_work() {  # name
  if [ "$bench_size" = national ]; then echo "$bench_dir/work/$1"; else echo "$bench_dir/work/$1-small"; fi
}

# Installs what the suite needs and the Debian packages named that are
# missing (through sudo when not run as root), then checks that $python
# imports the modules of the python3-* packages named.
install_missing_packages() {
  "$bench_dir/../scripts/install-dependencies" "$@"
  local package modules=()
  for package in "$@"; do
    case "$package" in
      python3-netcdf4) modules+=(netCDF4) ;;
      python3-numpy) modules+=(numpy) ;;
      python3-pandas) modules+=(pandas) ;;
    esac
  done
  [ ${#modules[@]} -eq 0 ] && return 0
  local imports
  imports=$(IFS=,; echo "${modules[*]}")
  if ! "$python" -c "import $imports" 2> /dev/null; then
    echo "$python cannot import $imports; the peers need the Debian packages $*" >&2
    return 1
  fi
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# Prints the elapsed and the CPU (user + system, children included) seconds
# of the command, a shell function or a program, run pinned to the cores
# given (a taskset list), so that a peer that would spread over threads is
# measured with the same cores as the program. A command that fails stops
# the bench with its last lines of output: a failed run is no time.
time_pinned_to() {  # cores command...
  local cores="$1" timing log status=0 TIMEFORMAT='%R %U %S'
  shift
  timing=$(mktemp) log=$(mktemp)
  { time ( taskset -cp "$cores" "$BASHPID" > /dev/null; "$@" > "$log" 2>&1 ); } 2> "$timing" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$* failed (exit $status):" >&2
    tail -20 "$log" >&2
    rm -f "$timing" "$log"
    return 1
  fi
  awk '{printf "%.3f %.3f\n", $1, $2 + $3}' "$timing"
  rm -f "$timing" "$log"
}

# The same on one core, $BENCH_CORE (default 2).
time_pinned() { time_pinned_to "${BENCH_CORE:-2}" "$@"; }

# Commands (by name) that run more than one thread, with the cores they are
# pinned to instead of $BENCH_CORE; set by the bench before its runs.
declare -A bench_cores=()

# Commands (by name) with a command to run, untimed, before each of their
# runs; set by the bench before its runs.
declare -A bench_before=()

# The 1-minute load average, read before and after a bench's runs.
bench_load_before="" bench_load_after="" bench_load_highest=0 bench_verdict=""
read_load() {  # before|after
  local one five fifteen
  read -r one five fifteen _ < /proc/loadavg
  echo "== Load average $1 the runs: $one (1 min), $five (5 min), $fifteen (15 min)"
  if [ "$1" = before ]; then
    [ -n "$bench_load_before" ] || bench_load_before=$one
  else
    bench_load_after=$one
  fi
  bench_load_highest=$(awk -v a="$bench_load_highest" -v b="$one" 'BEGIN {print (b > a) ? b : a}')
  if awk -v l="$bench_load_highest" -v m="$load_limit" 'BEGIN {exit !(l > m)}'; then
    bench_verdict="NOT COUNTING: load average $bench_load_highest above $load_limit"
  elif [ "$bench_size" != national ]; then
    bench_verdict="NOT COUNTING: small sample"
  else
    bench_verdict="counting"
  fi
}

# Runs each named command (a shell function taking no arguments) the given
# number of rounds, one after another within a round (A B A B ...), so that
# a noisy machine affects all alike; fills the associative arrays wall and
# cpu, declared by the caller, with each command's median seconds. Prints
# the load average before and after, and whether the figures count.
interleaved_medians() {  # rounds command...
  local rounds="$1" command timing e c
  shift
  declare -A wall_samples cpu_samples
  read_load before
  for _ in $(seq "$rounds"); do
    for command in "$@"; do
      [ -z "${bench_before[$command]:-}" ] || ${bench_before[$command]}
      timing=$(time_pinned_to "${bench_cores[$command]:-${BENCH_CORE:-2}}" "$command")
      read -r e c <<< "$timing"
      wall_samples[$command]+="$e "
      cpu_samples[$command]+="$c "
    done
  done
  read_load after
  [ "$bench_verdict" = counting ] || echo "== $bench_verdict"
  # The machine's speed drifts even when it is quiet (the same run's CPU
  # time moved by a quarter within minutes): each run's figure, round by
  # round, shows how far a median can be trusted.
  echo "== CPU seconds of each run, round by round"
  for command in "$@"; do
    printf '  %-26s %s\n' "$command" "${cpu_samples[$command]}"
  done
  for command in "$@"; do
    wall[$command]=$(tr ' ' '\n' <<< "${wall_samples[$command]}" | grep . | median)
    cpu[$command]=$(tr ' ' '\n' <<< "${cpu_samples[$command]}" | grep . | median)
  done
}

# The first time over the second, as "0.87x".
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2fx", a / b}'; }

# One line per measured comparison, in one form for every bench so that
# bench/run-all can gather them: program, work, peer, ratio (the program's
# CPU time over the peer's unless the work says otherwise), the 1-minute
# load average before and after the runs, and whether it counts.
summary() {  # program work peer ratio
  printf 'summary | %s | %s | %s | %s | %s / %s | %s\n' "$1" "$2" "$3" "$4" \
    "$bench_load_before" "$bench_load_after" "$bench_verdict"
}
