#!/bin/sh
# run_short.sh SCRATCH SEEDS FUZZER ARGS...: runs FUZZER over the seed folder SEEDS with SCRATCH,
# emptied first, as the folder that receives new inputs (libFuzzer writes to the first one);
# an input that fails is saved in SCRATCH.artifacts/.
scratch=$1
seeds=$2
fuzzer=$3
shift 3
rm -rf "$scratch" && mkdir -p "$scratch" "$scratch.artifacts" || exit 1
exec "$fuzzer" "$@" -artifact_prefix="$scratch.artifacts/" "$scratch" "$seeds"
