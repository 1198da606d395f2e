#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Lintian, Debian's package checker, finds no error in the package. Its whole report is shown,
# warnings and notes included, for the reader to weigh.
set -uo pipefail
package=${1:?the Debian package to check}
command -v lintian >/dev/null 2>&1 || { echo "SKIP: missing lintian (run tools/build)" >&2; exit 77; }
[ -f "$package" ] || { echo "FAIL: no package at $package" >&2; exit 1; }

# The maintainer is whoever builds the package (DEBEMAIL, git's identity, else the user at this
# machine's name): root, or a machine without a domain, gives an address lintian calls bogus,
# which says nothing of the package itself.
lintian --fail-on error --display-level '>=pedantic' --info \
    --suppress-tags bogus-mail-host,bogus-mail-host-in-debian-changelog,root-in-contact "$package"
status=$?
((status == 0)) || echo "FAIL: lintian reports errors (status $status)" >&2
exit "$status"
