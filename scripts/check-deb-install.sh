#!/usr/bin/env bash
# Installs a bmpconv .deb with apt in a scratch copy of this machine, then
# runs bmpconv --version and man bmpconv there. The copy is an overlay of
# the root file system in a private mount namespace, so nothing on the
# machine itself changes; the libraries the package needs beyond the base
# system (libspng0) are removed from the copy first, so that apt has to
# fetch what the package's Depends names (its download cache is emptied too). Needs root and the Debian mirror.
# Usage: check-deb-install.sh PATH/bmpconv_VERSION_ARCH.deb
set -euo pipefail
deb=$(realpath "$1")
scratch=$(mktemp -d /tmp/bmpconv-deb-root-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
unshare --mount --propagation private bash -euo pipefail -s "$deb" "$scratch" <<'IN_NAMESPACE'
deb=$1 scratch=$2
mount -t tmpfs tmpfs "$scratch"
mkdir "$scratch/upper" "$scratch/work" "$scratch/root"
root=$scratch/root
mount -t overlay overlay -o "lowerdir=/,upperdir=$scratch/upper,workdir=$scratch/work" "$root"
mount --bind /proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount -t tmpfs tmpfs "$root/tmp"
cp "$deb" "$root/tmp/"
chroot "$root" env DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 bash -euo pipefail -c '
  echo "== removing libspng0 (and what needs it) from the copy"
  apt-get purge -y -qq libspng0 >/dev/null
  apt-get clean
  ! dpkg-query -W -f="\${Status}\n" libspng0 2>/dev/null | grep -q "install ok installed"
  echo "== apt install ./$(basename /tmp/*.deb)"
  apt-get install -y ./tmp/*.deb 2>&1 | grep -E "^(Need to get|Get:|Setting up|The following NEW)" || true
  dpkg-query -W -f="\${Package} \${Version} \${Status}\n" bmpconv libspng0
  echo "== bmpconv --version"
  bmpconv --version
  echo "== man bmpconv (warnings, then the first lines)"
  MANWIDTH=80 man --warnings bmpconv 2>&1 >/dev/null
  MANWIDTH=80 man bmpconv | head -n 8
  echo "== the completion, from where bash-completion looks"
  bash -c "source /usr/share/bash-completion/completions/bmpconv && complete -p bmpconv"
  for program in planeconv tileconv; do command -v "$program"; done
'
IN_NAMESPACE
