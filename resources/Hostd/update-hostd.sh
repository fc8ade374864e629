# Installs a mirovanti-hostd build on this server and restarts the daemon.
# Run by the desktop app as: bash -c <this script> -- URL SHA256 VERSION GLIBC
# It prints "MIROVANTI_HOSTD_RESULT ok VERSION" only once the new build is in
# place and running; on any failure the installed build stays as it was.
set -euo pipefail

url=$1
sha256=$2
version=$3
glibc=$4

binary=${MIROVANTI_HOSTD_BINARY:-$HOME/.local/bin/mirovanti-hostd}
service=mirovanti-hostd.service

say() { printf '%s\n' "$*"; }

say "Updating mirovanti-hostd to $version (built for glibc $glibc)."
folder=$(dirname -- "$binary")
mkdir -p -- "$folder"
# The download lands beside the binary so that the final rename is atomic.
download=$(mktemp -- "$folder/.mirovanti-hostd.XXXXXX")
trap 'rm -f -- "$download"' EXIT

say "Downloading $url"
if command -v curl >/dev/null 2>&1; then
    curl --fail --silent --show-error --location --proto '=https,http' --output "$download" -- "$url"
elif command -v wget >/dev/null 2>&1; then
    wget --quiet --output-document="$download" -- "$url"
else
    say "Neither curl nor wget is installed on this server."
    exit 1
fi

actual=$(sha256sum -- "$download" | cut -d' ' -f1)
if [ "$actual" != "$sha256" ]; then
    say "The download's SHA-256 is $actual, not $sha256: nothing was installed."
    exit 1
fi
chmod 0755 -- "$download"

previous=
if [ -e "$binary" ]; then
    previous="$binary.previous"
    cp -p -- "$binary" "$previous"
fi
mv -f -- "$download" "$binary"
say "Installed $binary"

restore() {
    if [ -n "$previous" ]; then
        mv -f -- "$previous" "$binary"
        say "Put the previous build back."
    fi
}

if command -v systemctl >/dev/null 2>&1 && systemctl --user cat "$service" >/dev/null 2>&1; then
    say "Restarting $service"
    if ! systemctl --user restart "$service"; then
        restore
        systemctl --user restart "$service" || true
        exit 1
    fi
else
    say "No $service to restart on this server."
    restore
    exit 1
fi

if [ -n "$previous" ]; then
    rm -f -- "$previous"
fi
say "MIROVANTI_HOSTD_RESULT ok $version"
