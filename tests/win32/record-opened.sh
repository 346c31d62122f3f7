#!/bin/sh
# Stands in for the browser and the mail program behind wine's browser bridge: appends each
# argument it gets, one per line, to a file beside itself.
printf '%s\n' "$@" >>"$0.txt"
