#!/usr/bin/env bash
# The Debian packages each kind of build needs, by group:
#   install-deps.sh GROUP...          installs the missing ones (with sudo when not root)
#   install-deps.sh --check GROUP...  installs nothing: names the missing ones and fails
# Groups: build (the programs), test, lint, bench, all.
set -euo pipefail

check_only=false
if [ "${1:-}" = --check ]; then
  check_only=true
  shift
fi
[ $# -gt 0 ] || set -- all

build=(cmake make g++ libncurses-dev)
# The fuzz tree is built with clang; its runtime package is added below, for the installed
# clang's version. man-db and groff-base render the manual pages in the install test.
test=("${build[@]}" clang libgtest-dev tmux python3 binutils python3-dbfread python3-dbf dbview
  man-db groff-base)
lint=(cmake make clang clang-format clang-tidy python3)
bench=("${build[@]}" libbenchmark-dev sqlite3)

wanted=()
for group in "$@"; do
  case $group in
    build) wanted+=("${build[@]}") ;;
    test) wanted+=("${test[@]}") ;;
    lint) wanted+=("${lint[@]}") ;;
    bench) wanted+=("${bench[@]}") ;;
    all) wanted+=("${test[@]}" "${lint[@]}" "${bench[@]}") ;;
    *) echo "install-deps.sh: unknown group '$group'" >&2; exit 2 ;;
  esac
done
needs_clang_runtime=false
case " $* " in *" test "* | *" all "*) needs_clang_runtime=true ;; esac

# Without dpkg this is not a Debian system: CMake names what it cannot find.
command -v dpkg-query >/dev/null || exit 0

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

missing_of() {
  local p
  for p in "$@"; do
    installed "$p" || echo "$p"
  done | sort -u
}

install() {
  echo "Installing: $*"
  local sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  if ! "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "$@"; then
    "${sudo_cmd[@]}" apt-get update
    "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "$@"
  fi
}

# The sanitizer and fuzzer runtimes of the clang that is installed (libclang-rt-14-dev for
# clang 14); empty while clang itself is missing.
clang_runtime() {
  local major
  command -v clang >/dev/null || return 0
  major=$(clang -dumpversion | cut -d. -f1)
  echo "libclang-rt-$major-dev"
}

mapfile -t missing < <(missing_of "${wanted[@]}")
if $check_only; then
  if $needs_clang_runtime && [ -n "$(clang_runtime)" ] && ! installed "$(clang_runtime)"; then
    missing+=("$(clang_runtime)")
  fi
  [ ${#missing[@]} -eq 0 ] && exit 0
  echo "Missing Debian package(s): ${missing[*]}" >&2
  echo "Install them with 'make deps' (as root or through sudo)," \
       "or with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi

[ ${#missing[@]} -eq 0 ] || install "${missing[@]}"
if $needs_clang_runtime; then
  runtime=$(clang_runtime)
  installed "$runtime" || install "$runtime"
fi
