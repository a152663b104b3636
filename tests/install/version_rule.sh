# The version a build of a source tree must say, worked out here on its own so that the checks
# do not trust the build's answer (sourced by check_version.sh, check_package.sh, check_zip.sh).
# A tree whose CHANGELOG.md has nothing under "Unreleased" is its release, project()'s version;
# any other is RELEASE+gitYYYYMMDD, the UTC date of its last commit, or where it is no git
# repository of its own, of SOURCE_DATE_EPOCH, else of CHANGELOG.md's modification time.

# release_version SOURCE_DIR: project()'s version.
release_version() {
  sed -n 's/^project(tarnbek VERSION \([0-9.]*\) .*/\1/p' "$1/CMakeLists.txt"
}

# unreleased_entries SOURCE_DIR: the lines under "## Unreleased" that are not blank.
unreleased_entries() {
  awk '/^## / { inside = ($0 == "## Unreleased"); next } inside && NF' "$1/CHANGELOG.md"
}

# expected_version SOURCE_DIR
expected_version() {
  local dir="$1" release day top
  release="$(release_version "$dir")"
  if [ -z "$(unreleased_entries "$dir")" ]; then
    echo "$release"
    return
  fi
  top="$(git -C "$dir" rev-parse --show-toplevel 2>/dev/null || true)"
  if [ -n "$top" ] && [ "$(realpath "$top")" = "$(realpath "$dir")" ]; then
    day="$(TZ=UTC0 git -C "$dir" log -1 --date=format-local:%Y%m%d --format=%cd)"
  elif [[ "${SOURCE_DATE_EPOCH:-}" =~ ^[0-9]+$ ]]; then
    day="$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y%m%d)"
  else
    day="$(date -u -r "$dir/CHANGELOG.md" +%Y%m%d)"
  fi
  echo "$release+git$day"
}
