#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time.
#
#   bash fuzz/run.sh [SECONDS]
#
# SECONDS (default 60) is the total fuzzing time, split evenly between the targets:
# fuzz_document and fuzz_partnames. The build goes to $FUZZ_BUILD_DIR
# (default: build-fuzz in the repository, beside the other build folders). The starting
# corpus in fuzz/corpus/ is copied to a scratch folder first, so the repository's copy
# never changes. Exits non-zero when a target finds a fault (its input is kept under
# $FUZZ_BUILD_DIR/artifacts/) or when the build fails. To replay an input:
#   $FUZZ_BUILD_DIR/fuzz_document FILE
#
# Needs the Debian packages: clang libclang-rt-14-dev cmake qt6-base-dev
# This script installs nothing.
set -euo pipefail

usage() {
    echo "usage: bash fuzz/run.sh [SECONDS]   (SECONDS: whole number >= 3, default 60)" >&2
    exit 2
}

[[ $# -le 1 ]] || usage
total=${1:-60}
[[ $total =~ ^[0-9]+$ ]] && ((total >= 3)) || usage

here=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
build=${FUZZ_BUILD_DIR:-$here/../build-fuzz}
targets=(fuzz_document fuzz_partnames)
per=$((total / ${#targets[@]}))

missing() {
    echo "fuzz/run.sh: $1" >&2
    echo "fuzz/run.sh: install the packages with: apt-get install -y clang libclang-rt-14-dev cmake qt6-base-dev" >&2
    exit 1
}
command -v clang >/dev/null 2>&1 || missing "clang is missing"
command -v clang++ >/dev/null 2>&1 || missing "clang++ is missing"
command -v cmake >/dev/null 2>&1 || missing "cmake is missing"
# libFuzzer and the sanitizer runtimes come with libclang-rt-14-dev: link a one-line target.
probe=$(mktemp -d "${TMPDIR:-/tmp}/lintrel-fuzz-probe.XXXXXX")
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }' >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >"$probe/log" 2>&1; then
    cat "$probe/log" >&2
    rm -rf -- "$probe"
    missing "clang cannot link a libFuzzer target (libFuzzer or sanitizer runtime missing)"
fi
rm -rf -- "$probe"

echo "== configuring and building in $build"
mkdir -p "$build"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/configure.log" 2>&1 || {
    cat "$build/configure.log" >&2
    echo "fuzz/run.sh: configuring failed" >&2
    exit 1
}
cmake --build "$build" -j"$(nproc)"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/lintrel-fuzz-run.XXXXXX")
trap 'rm -rf -- "$scratch"' EXIT
artifacts=$build/artifacts
mkdir -p "$artifacts"

failed=()
declare -A max_len=([fuzz_document]=4096 [fuzz_partnames]=1024)
for target in "${targets[@]}"; do
    name=${target#fuzz_}
    corpus=$scratch/$name
    cp -R "$here/corpus/$name" "$corpus"
    log=$build/$target.log
    echo "== $target: $per seconds (log: $log)"
    rc=0
    # Run from the scratch folder: libFuzzer may leave files in the current directory.
    (cd "$scratch" && "$build/$target" \
        -max_total_time="$per" \
        -max_len="${max_len[$target]}" \
        -timeout=60 \
        -rss_limit_mb=4096 \
        -print_final_stats=1 \
        -artifact_prefix="$artifacts/$target-" \
        "$corpus") >"$log" 2>&1 || rc=$?
    grep -E '^(#[0-9]+ +DONE|Done [0-9]+ runs|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
    if ((rc != 0)); then
        echo "!! $target found a fault (exit $rc):" >&2
        grep -E -A12 '==== .* check failed|ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:' "$log" | head -40 >&2 || true
        grep -E 'Test unit written to' "$log" >&2 || true
        failed+=("$target")
    fi
done

if ((${#failed[@]} > 0)); then
    echo "FAILED: ${failed[*]} (inputs kept in $artifacts)" >&2
    exit 1
fi
echo "OK: no fault found in ${targets[*]}"
