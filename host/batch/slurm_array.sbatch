#!/bin/bash
# Batch conversion as a Slurm job array: task i converts shard i of the
# array's tasks, on the CPUs it was given.  ARCHIVE and OUT on storage every
# node mounts:
#   sbatch --export=ALL,ARCHIVE=/shared/archive,OUT=/shared/gifs slurm_array.sbatch
# A task that ends 1 had files that failed (its report says which); sbatch
# again converts what is left.
#SBATCH --job-name=zantor-batch
#SBATCH --array=0-15
#SBATCH --cpus-per-task=8
#SBATCH --output=zantor-batch-%A_%a.log
set -euo pipefail
ARCHIVE=${ARCHIVE:?the folder of animations}
OUT=${OUT:?the export folder}
FORMAT=${FORMAT:-gif}
shard=$((SLURM_ARRAY_TASK_ID - ${SLURM_ARRAY_TASK_MIN:-0}))
exec zantor --export-dir="$OUT" --export-format="$FORMAT" --recursive \
    --jobs="${SLURM_CPUS_PER_TASK:-1}" \
    --shard="$shard/$SLURM_ARRAY_TASK_COUNT" \
    --report="$OUT/report-$shard.jsonl" "$ARCHIVE"
