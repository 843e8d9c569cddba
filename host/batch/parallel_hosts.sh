#!/usr/bin/env bash
# Batch conversion over SSH hosts with GNU parallel: one shard a host, each
# converting on every core of its host.  The archive and the export folder
# are on storage every host mounts at the same path; zantor is on each
# host's PATH.  A rerun converts what failed or was stopped (the outputs
# done are skipped).
#
# usage: parallel_hosts.sh HOSTS ARCHIVE OUT [FORMAT]
#   HOSTS: a file of ssh logins, one a line (user@host; ":" is this machine)
set -euo pipefail
hosts=$1 archive=$2 out=$3 format=${4:-gif}
n=$(grep -c . "$hosts")
mkdir -p "$out"
# parallel's exit status is the number of shards in which a file failed.
seq 0 $((n - 1)) | parallel --sshloginfile "$hosts" --jobs 1 --halt never \
    zantor --export-dir="$out" --export-format="$format" --recursive \
    --shard={}/"$n" --report="$out"/report-{}.jsonl "$archive"
