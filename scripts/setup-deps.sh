#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12. Idempotent:
# when every package is present and miniaudio is unpacked, it touches nothing.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps_dir="${VESTREL_DEPS_DIR:-$here/build/_deps}"

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  ffmpeg libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libopenimageio-dev openimageio-tools
  libopencolorio-dev opencolorio-tools
  libopenexr-dev
  libopenjph-dev openjph-tools
  libzstd-dev zlib1g-dev
  libhpdf-dev
  libssl-dev openssl
  libimgui-dev libglfw3-dev libgl-dev libgl1-mesa-dri libegl1 mesa-utils libx11-dev
  libstb-dev
  fonts-liberation fonts-dejavu-core
  libwebsocketpp-dev libasio-dev
  libcpp-httplib-dev nlohmann-json3-dev libconcurrentqueue-dev
  libsecret-1-0 dbus dbus-x11 gnome-keyring
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils openbox
  imagemagick  # the drawing benchmark's peer (convert -draw)
  zenity  # the system file dialogs; without it the in-window browser stands in
  clang libclang-rt-14-dev
  stress  # the benchmarks' busy-machine runs (bench/media, bench/mainloop)
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then sudo_cmd=(sudo); else
    echo "setup-deps: not root and no sudo; install these packages by hand: ${packages[*]}" >&2
  fi
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# miniaudio is header-only and not in Debian 12: take Debian 13's package from
# the machine's own mirror, with a private apt configuration (the system's
# sources are never touched).
mini_header="$deps_dir/miniaudio/miniaudio.h"
if [ ! -s "$mini_header" ]; then
  mirror=""
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    mirror=$(awk '/^URIs:/ {print $2}' "$f" | grep -v security | head -n 1)
    [ -n "$mirror" ] && break
  done
  if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
    mirror=$(awk '$1=="deb" && $0 !~ /security/ {for(i=2;i<=NF;i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' /etc/apt/sources.list)
  fi
  if [ -z "$mirror" ]; then
    echo "setup-deps: no Debian mirror found in the apt sources; cannot fetch miniaudio" >&2
    exit 1
  fi
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  work="$deps_dir/apt-trixie"
  rm -rf "$work"
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/etc/preferences.d" "$work/download"
  echo "deb [signed-by=$keyring] $mirror trixie main" > "$work/etc/sources.list"
  : > "$work/etc/status"
  apt_opts=(
    -o "Dir::Etc::SourceList=$work/etc/sources.list"
    -o "Dir::Etc::SourceParts=-"
    -o "Dir::Etc::Preferences=$work/etc/preferences"
    -o "Dir::Etc::PreferencesParts=$work/etc/preferences.d"
    -o "Dir::State::Lists=$work/lists"
    -o "Dir::State::Status=$work/etc/status"
    -o "Dir::Cache=$work/cache"
    -o "APT::Architecture=amd64"
    -o "Acquire::Languages=none"
    -o "APT::Sandbox::User=root"
  )
  apt-get "${apt_opts[@]}" update -qq
  (cd "$work/download" && apt-get "${apt_opts[@]}" download libminiaudio-dev)
  deb=$(ls "$work"/download/libminiaudio-dev_*.deb | head -n 1)
  mkdir -p "$work/x"
  dpkg-deb -x "$deb" "$work/x"
  found=$(find "$work/x" -name miniaudio.h | head -n 1)
  if [ -z "$found" ]; then
    echo "setup-deps: libminiaudio-dev has no miniaudio.h" >&2
    exit 1
  fi
  mkdir -p "$deps_dir/miniaudio"
  cp "$found" "$mini_header.part" && mv "$mini_header.part" "$mini_header"
  rm -rf "$work"
  echo "setup-deps: miniaudio header in $mini_header"
fi

# The interface's Geist faces come from the npm registry's "geist" package
# (OFL-1.1); only the faces the player uses and the licence are kept.
geist_dir="$deps_dir/geist"
geist_faces=(geist-sans/Geist-Regular.ttf geist-sans/Geist-SemiBold.ttf geist-sans/Geist-Light.ttf
             geist-mono/GeistMono-Regular.ttf)
if [ ! -s "$geist_dir/fonts/geist/OFL.txt" ]; then
  if ! command -v npm >/dev/null 2>&1; then
    echo "setup-deps: installing npm for the Geist fonts"
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends npm
  fi
  work="$deps_dir/geist-pack"
  rm -rf "$work"
  mkdir -p "$work" "$geist_dir/fonts/geist"
  (cd "$work" && npm pack --silent geist@1.10.0 >/dev/null)
  tar -xzf "$work"/geist-1.10.0.tgz -C "$work"
  for face in "${geist_faces[@]}"; do
    cp "$work/package/dist/fonts/$face" "$geist_dir/fonts/geist/$(basename "$face")"
  done
  cp "$work/package/LICENSE.txt" "$geist_dir/fonts/geist/OFL.txt.part"
  mv "$geist_dir/fonts/geist/OFL.txt.part" "$geist_dir/fonts/geist/OFL.txt"
  rm -rf "$work"
  echo "setup-deps: Geist fonts in $geist_dir/fonts/geist"
fi
