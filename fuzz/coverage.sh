#!/usr/bin/env bash
# Source-based coverage (clang's coverage mapping, llvm-cov-16) of a fuzz target over its
# corpus: which functions the corpus runs, and how much of each.
#
#   fuzz/coverage.sh TARGET [PATTERN...]
#
# Builds TARGET with coverage mapping in build-fuzz-cov/ (the fuzz preset's build otherwise),
# runs every input of fuzz-out/TARGET/corpus and of the seeds once (-runs=0), merges the
# profiles and prints, function by function, how often each ran and how many of its code
# regions, for the source files whose names hold one of the patterns (default: src/). The
# merged profile stays in build-fuzz-cov/TARGET.profdata for `llvm-cov-16 show`. Needs llvm-16
# (llvm-profdata-16, llvm-cov-16) and python3. Environment: FUZZ_OUT as for fuzz/run.sh.
set -euo pipefail

if [ $# -lt 1 ]; then
  sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
target="$1"
shift
cd "$(dirname "$0")/.."
build="$(pwd)/build-fuzz-cov"
corpus="$(realpath -m "${FUZZ_OUT:-fuzz-out}")/$target/corpus"

if [ ! -f "$build/CMakeCache.txt" ]; then
  configure=(--preset fuzz -B "$build" -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping"
             -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate")
  [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null && configure+=(-G Ninja)
  cmake "${configure[@]}" >/dev/null 2>&1
fi
cmake --build "$build" --target "$target" fuzz_seeds -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null

profiles="$build/profiles/$target"
rm -rf "$profiles"
mkdir -p "$profiles" "$corpus"
inputs=("$corpus" "$build/fuzz/seeds/${target#fuzz_}")
echo "$target: replaying $(find "${inputs[@]}" -type f | wc -l) inputs" >&2
LLVM_PROFILE_FILE="$profiles/%p.profraw" ASAN_OPTIONS=detect_leaks=0 \
  "$build/fuzz/$target" -runs=0 -timeout=30 -rss_limit_mb=4096 "${inputs[@]}" >/dev/null 2>&1
llvm-profdata-16 merge -sparse "$profiles"/*.profraw -o "$build/$target.profdata"
# Function by function: how often each ran and how many of its regions, for the files whose
# names hold one of the patterns given (default: src/).
patterns=("$@")
[ ${#patterns[@]} -gt 0 ] || patterns=(src/)
llvm-cov-16 export "$build/fuzz/$target" -instr-profile="$build/$target.profdata" -skip-expansions |
  python3 -c '
import json, subprocess, sys
patterns = sys.argv[1:]
functions = json.load(sys.stdin)["data"][0]["functions"]
rows = []
for f in functions:
    name = f["filenames"][0]
    at = name.find("src/")
    name = name[at:] if at >= 0 else name
    if not any(p in name for p in patterns):
        continue
    regions = [r for r in f["regions"] if r[7] == 0]  # code regions
    covered = sum(1 for r in regions if r[4] > 0)
    rows.append((name, f["name"], f["count"], covered, len(regions)))
names = subprocess.run(["c++filt"], input="\n".join(r[1] for r in rows), capture_output=True, text=True).stdout.split("\n")
seen = set()
for (file, _, count, covered, total), name in sorted(zip(rows, names), key=lambda x: (x[0][0], x[1])):
    if (file, name) in seen:
        continue
    seen.add((file, name))
    print(f"{count:>10}  {covered:>3}/{total:<3}  {file}  {name[:110]}")
' "${patterns[@]}"
