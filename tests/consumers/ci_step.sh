#!/bin/sh
# A plain CI step: check a downloaded release, unpack it, and run the suite
# against a vorn from a clean environment, with a JUnit report.
#   ci_step.sh ARCHIVE VORN REPORT
set -eu
archive=$1 vorn=$2 report=$3
sha256sum -c "$archive.sha256"
tar -xzf "$archive"
folder=$(basename "$archive" .tar.gz)
env -i PATH=/usr/bin:/bin BUILD_EXE_vorn="$vorn" \
  "$folder/bin/auto_pick_integration" --gtest_output=xml:"$report"
