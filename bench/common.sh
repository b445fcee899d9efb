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
