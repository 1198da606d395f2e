# SPDX-License-Identifier: MIT
# Debian packages and root rights for the build scripts (tools/build, tools/build-windows): what
# is missing is installed as root, or through sudo; where neither is at hand, the script names
# what to do as root and stops. Source it from bash, then:
#
#     install_missing PACKAGE...       installs those of the packages that are not installed
#     as_root                          whether this script can act as root; sets sudo (empty, or
#                                      sudo) to put before a command that must run as root
#     need_root PROBLEM COMMAND        says PROBLEM and the COMMAND to run as root, and stops

packages_tool=tools/${0##*/}  # the script that sourced this file, as messages name it
sudo=()

as_root() {
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null 2>&1 || return 1
        sudo=(sudo)
    fi
    return 0
}

need_root() {
    {
        echo "$packages_tool: $1"
        echo "Do this as root (su -), then run $packages_tool again:"
        echo "    $2"
    } >&2
    exit 1
}

install_missing() {
    local p missing=() install
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    ((${#missing[@]})) || return 0
    install=(apt-get install -y --no-install-recommends "${missing[@]}")
    as_root || need_root "these Debian packages are missing: ${missing[*]}" \
        "apt-get update && ${install[*]}"
    if ! { "${sudo[@]}" apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" "${install[@]}" -qq; }; then
        need_root "could not install ${missing[*]}" "apt-get update && ${install[*]}"
    fi
}
