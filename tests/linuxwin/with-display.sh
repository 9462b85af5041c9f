#!/usr/bin/env bash
# Runs a command on a virtual X display of its own.
source "$(dirname "$0")/../../scripts/xvfb.sh"
start_xvfb || exit 1
"$@"
status=$?
stop_xvfb
exit $status
