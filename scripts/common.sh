# What the scripts share. Source it; it sets $root to the top of the checkout.

set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# need_packages PURPOSE...: installs those packages of scripts/packages.txt that are missing.
need_packages() {
  local purpose package missing=() sudo=()
  for purpose; do
    for package in $(awk -v purpose="$purpose" '$1 == purpose { $1 = ""; print }' "$root/scripts/packages.txt"); do
      [[ $(dpkg-query -W -f '${Status}' "$package" 2>/dev/null) == *"ok installed" ]] || missing+=("$package")
    done
  done
  ((${#missing[@]})) || return 0
  if ! command -v apt-get >/dev/null; then
    echo "This is not Debian. Make sure that you have the equivalent of: ${missing[*]}" >&2
    return 0
  fi
  ((EUID == 0)) || sudo=(sudo)
  echo "Installing ${missing[*]}" >&2
  "${sudo[@]}" apt-get update -qq >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# configure PRESET [OPTION...]: configures build/PRESET, with warnings as errors when QX_WERROR is set.
configure() {
  local preset=$1
  shift
  cmake -S "$root" --preset "$preset" --log-level=WARNING ${QX_WERROR:+-DQX_WERROR=ON} "$@" >/dev/null
}
