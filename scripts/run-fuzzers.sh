#!/bin/sh
# Runs every libFuzzer target built in <build-dir> for <seconds> from its seed
# corpus in fuzz/corpus/<target>/ (new inputs go to a scratch copy, so the
# repository's corpus only grows by hand). A crash fails the run; the input
# that caused it is left in <build-dir>/fuzz-crashes/ to be added to the corpus.
set -eu
dir=$1
seconds=${2:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
crashes="$dir/fuzz-crashes"
mkdir -p "$crashes"
status=0
for target in $(find "$dir/fuzz" -maxdepth 1 -type f -perm -u+x -name '*_fuzz' | sort); do
  name=$(basename "$target")
  scratch=$(mktemp -d)
  if [ -d "$root/fuzz/corpus/$name" ]; then cp -r "$root/fuzz/corpus/$name/." "$scratch/"; fi
  echo "--- $name"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
      -artifact_prefix="$crashes/$name-" "$scratch" > "$dir/$name.log" 2>&1; then
    echo "FUZZ FAILURE in $name; see $dir/$name.log and $crashes/"
    tail -40 "$dir/$name.log"
    status=1
  fi
  rm -rf "$scratch"
done
exit $status
