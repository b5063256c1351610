#!/usr/bin/env bash
# The operator's guide against the program as it is: scripts/guide-screenshots
# runs the real program through the guide's states into a folder of its own,
# and every picture the guide's pages show must come out of it, painted.
# The pictures kept in docs/guia/imagens/ must be exactly those the pages
# show, so that none is missing from the package and none lies around unused.
#
# usage: guide_pictures_test.sh <source folder> <build folder> <artefact folder>
# Leaves the fresh pictures in <artefact folder>/guia/, for a look by eye
# beside the kept ones.
set -u
src=${1:?usage: guide_pictures_test.sh <source folder> <build folder> <artefact folder>}
build=${2:?usage: guide_pictures_test.sh <source folder> <build folder> <artefact folder>}
artefacts=${3:?usage: guide_pictures_test.sh <source folder> <build folder> <artefact folder>}

failures=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

fresh="$artefacts/guia"
rm -rf "$fresh"
mkdir -p "$fresh" || { echo "FAIL: cannot create $fresh"; exit 1; }

# The pictures the pages show, one name a line.
shown=$(grep -ho 'src="imagens/[^"]*"' "$src"/docs/guia/*.html | sed 's/^src="imagens\///; s/"$//' | sort -u)
[ -n "$shown" ] || { echo "FAIL: the guide's pages show no picture"; exit 1; }
kept=$(cd "$src/docs/guia/imagens" && ls -1 ./*.png 2>/dev/null | sed 's/^\.\///' | sort -u)

if "$src/scripts/guide-screenshots" --build "$build" --out "$fresh"; then
  pass "scripts/guide-screenshots ran to its end"
else
  fail "scripts/guide-screenshots failed"
fi

while read -r picture; do
  file="$fresh/$picture"
  colours=$(identify -format '%k' "$file" 2>/dev/null || echo 0)
  if [ "${colours:-0}" -gt 50 ]; then
    pass "$picture was taken ($colours colours)"
  else
    fail "$picture, shown by the guide, was not taken (or is blank)"
  fi
done <<<"$shown"

made=$(cd "$fresh" && ls -1 ./*.png 2>/dev/null | sed 's/^\.\///' | sort -u)
if [ "$made" = "$shown" ]; then
  pass "the script takes exactly the pictures the guide shows"
else
  fail "the script takes: $(echo $made); the guide shows: $(echo $shown)"
fi
if [ "$kept" = "$shown" ]; then
  pass "docs/guia/imagens/ keeps exactly the pictures the guide shows"
else
  fail "docs/guia/imagens/ keeps: $(echo $kept); the guide shows: $(echo $shown)"
fi

# Every page the guide links to is there.
for page in "$src"/docs/guia/*.html; do
  for target in $(grep -o 'href="[a-z-]*\.html"' "$page" | sed 's/^href="//; s/"$//' | sort -u); do
    [ -f "$src/docs/guia/$target" ] || fail "$(basename "$page") links to $target, which is not there"
  done
done

if [ "$failures" -ne 0 ]; then
  echo "FAIL: $failures check(s) failed"
  exit 1
fi
echo "PASS: all guide picture checks"
