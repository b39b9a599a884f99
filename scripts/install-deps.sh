#!/usr/bin/env bash
# The Debian packages each kind of build needs, by group:
#   install-deps.sh GROUP...          installs the missing ones with apt-get, without a
#                                     question (through sudo when not root); where it cannot
#                                     (no root and no sudo, or sudo refused) it names them
#                                     and fails
#   install-deps.sh --check GROUP...  installs nothing: names the missing ones and fails
#   install-deps.sh --list GROUP...   names every package of the groups, one a line
# Groups: build (the programs), test, lint, bench, all.
set -euo pipefail

mode=install
case "${1:-}" in
  --check) mode=check; shift ;;
  --list) mode=list; shift ;;
esac
[ $# -gt 0 ] || set -- all

# binutils: strip, which make install runs.
build=(cmake make g++ libncurses-dev binutils)
# The fuzz tree is built with clang; its runtime package is added below, for the installed
# clang's version. man-db and groff-base render the manual pages in the install test;
# strace counts a bulk import's syncs; taskset (util-linux) pins the station and race
# tests to one CPU.
test=("${build[@]}" clang libgtest-dev tmux python3 python3-dbfread python3-dbf dbview
  man-db groff-base strace util-linux)
# The lint configures a tree and reads every source as the compiler does: the curses header
# too.
lint=(cmake make clang clang-format clang-tidy python3 libncurses-dev)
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

# The sanitizer and fuzzer runtimes of the clang that is installed (libclang-rt-14-dev for
# clang 14); empty while clang itself is missing.
clang_runtime() {
  local major
  command -v clang >/dev/null || return 0
  major=$(clang -dumpversion | cut -d. -f1)
  echo "libclang-rt-$major-dev"
}

if [ "$mode" = list ]; then
  printf '%s\n' "${wanted[@]}" | sort -u
  if $needs_clang_runtime && [ -n "$(clang_runtime)" ]; then clang_runtime; fi
  exit 0
fi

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

# Names what is missing and how to get it, and fails.
cannot_install() {
  echo "Missing Debian package(s): $*" >&2
  echo "Install them as root with: apt-get install $*" >&2
  echo "(or with 'make deps' as root or as a user who may use sudo)" >&2
  exit 1
}

install() {
  local sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || cannot_install "$@"
    # sudo may ask for the user's password on a terminal; without one it must not wait.
    if [ -t 0 ]; then sudo_cmd=(sudo); else sudo_cmd=(sudo -n); fi
  fi
  echo "Installing: $*"
  # sudo does not pass the environment on: env sets it for apt-get.
  local apt=("${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
  if ! "${apt[@]}" install -y --no-install-recommends "$@"; then
    "${apt[@]}" update || cannot_install "$@"
    "${apt[@]}" install -y --no-install-recommends "$@" || cannot_install "$@"
  fi
}

mapfile -t missing < <(missing_of "${wanted[@]}")
if [ "$mode" = check ]; then
  if $needs_clang_runtime && [ -n "$(clang_runtime)" ] && ! installed "$(clang_runtime)"; then
    missing+=("$(clang_runtime)")
  fi
  [ ${#missing[@]} -eq 0 ] && exit 0
  cannot_install "${missing[@]}"
fi

[ ${#missing[@]} -eq 0 ] || install "${missing[@]}"
if $needs_clang_runtime; then
  runtime=$(clang_runtime)
  installed "$runtime" || install "$runtime"
fi
