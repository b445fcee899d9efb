# Shared by the benchmark scripts: sourced, not run.

# Installs what the suite needs and the Debian packages named that are
# missing (through sudo when not run as root).
install_missing_packages() {
  "$(dirname "${BASH_SOURCE[0]}")/../scripts/install-dependencies" "$@"
}

time_once() {  # prints elapsed seconds of the command
  local start end
  start=$(date +%s.%N); "$@" > /dev/null 2>&1; end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f\n", b - a}'
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# Prints the elapsed and the CPU (user + system, children included) seconds
# of the command, a shell function or a program, run pinned to one core
# ($BENCH_CORE, default 2) so that a peer that would spread over threads
# is measured single-threaded like the program.
time_pinned() {
  local out TIMEFORMAT='%R %U %S'
  out=$( { time ( taskset -cp "${BENCH_CORE:-2}" "$BASHPID" > /dev/null; "$@" > /dev/null 2>&1 ); } 2>&1 | tail -1)
  awk '{printf "%.3f %.3f\n", $1, $2 + $3}' <<< "$out"
}

# Runs each named command (a shell function taking no arguments) the given
# number of rounds, one after another within a round (A B A B ...), so that
# a noisy machine affects all alike; fills the associative arrays wall and
# cpu, declared by the caller, with each command's median seconds.
interleaved_medians() {  # rounds command...
  local rounds="$1" command e c
  shift
  declare -A wall_samples cpu_samples
  for _ in $(seq "$rounds"); do
    for command in "$@"; do
      read -r e c < <(time_pinned "$command")
      wall_samples[$command]+="$e "
      cpu_samples[$command]+="$c "
    done
  done
  for command in "$@"; do
    wall[$command]=$(tr ' ' '\n' <<< "${wall_samples[$command]}" | grep . | median)
    cpu[$command]=$(tr ' ' '\n' <<< "${cpu_samples[$command]}" | grep . | median)
  done
}
