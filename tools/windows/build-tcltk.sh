#!/bin/sh
# build-tcltk.sh -- Tcl, Tk and giflib for Windows (x86-64), static, from
# Debian's own source packages, cross-compiled with Debian's mingw-w64.
#
# Usage: tools/windows/build-tcltk.sh [--refresh]
#
# Prints the install prefix of the build on its last line:
#   PREFIX/lib/libtcl86.a, libtk86.a, libgif.a      the static libraries
#   PREFIX/include/                                tcl.h, tk.h, gif_lib.h,
#                                                  Tk's Xlib headers
#   PREFIX/lib/tcl8.6/, PREFIX/lib/tk8.6/          the library scripts
#   PREFIX/lib/rc/tk_base.rc, its cursors ...      Tk's resources, which a
#                                                  program linking Tk
#                                                  statically carries
#   PREFIX/bin/tclsh86s.exe, wish86s.exe           Tcl's and Tk's own shells
#
# The sources come through apt as source packages (tcl8.6, tk8.6, giflib),
# from the Debian archives the system's own lists name, turned into deb-src
# entries in a private list: apt-get runs with a private sources list,
# state and cache directory given by options, so the system's lists stay as
# they are.  Everything lives under the cache directory
# ${NIVORA_BUILD_CACHE:-${XDG_CACHE_HOME:-~/.cache}/nivora-build}, the
# build keyed by the three source versions: a second run finds it and
# does nothing (no network either, since the private lists are kept;
# --refresh fetches them again to pick up newer source versions, as a
# run that has to build does first).
set -e

host=x86_64-w64-mingw32
cache=${NIVORA_BUILD_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/nivora-build}
apt_dir=$cache/apt
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
refresh=0
[ "$1" = --refresh ] && refresh=1

say() {
    echo "build-tcltk: $*" >&2
}

fail() {
    say "$*"
    exit 1
}

for tool in $host-gcc $host-ar $host-windres apt-get apt-cache dpkg-source; do
    command -v $tool >/dev/null 2>&1 ||
        fail "$tool not found (tools/install-deps.sh installs it)"
done

# apt with the private list, state and cache.  As root, apt hands the
# downloads to its sandbox user, which may not write here: the private
# directories belong to the caller, so the caller downloads.
apt_options="-o Dir::Etc::SourceList=$apt_dir/sources.list
    -o Dir::Etc::SourceParts=$apt_dir/sources.list.d
    -o Dir::State=$apt_dir/state -o Dir::Cache=$apt_dir/cache
    -o Dir::State::status=/var/lib/dpkg/status
    -o APT::Sandbox::User=$(id -un) -o Debug::NoLocking=true"

# The private deb-src list: one entry for each Debian archive and suite
# that the system's binary lists use (apt-cache policy names them with
# their release fields), with the main component.
make_sources() {
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/state/lists/partial" \
        "$apt_dir/cache/archives/partial"
    keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    signed=""
    [ -r $keyring ] && signed="[signed-by=$keyring] "
    apt-cache policy | awk -v signed="$signed" '
        $1 ~ /^[0-9]+$/ && $2 ~ /^[a-z]+:\/\// && $3 ~ /\/main$/ {
            uri = $2; suite = $3; sub(/\/main$/, "", suite); next_is = 1; next
        }
        next_is && $1 == "release" {
            if ($2 ~ /(^|,)o=Debian(,|$)/ && !seen[uri " " suite]++)
                print "deb-src " signed uri " " suite " main"
            next_is = 0; next
        }
        { next_is = 0 }' > "$apt_dir/sources.list.new"
    [ -s "$apt_dir/sources.list.new" ] ||
        fail "the system's apt lists name no Debian archive (run apt-get update)"
    mv "$apt_dir/sources.list.new" "$apt_dir/sources.list"
}

update_lists() {
    make_sources
    say "fetching the source lists"
    # shellcheck disable=SC2086
    apt-get $apt_options -q update >&2 || fail "apt-get update failed"
    touch "$apt_dir/updated"
}

if [ $refresh = 1 ] || [ ! -f "$apt_dir/updated" ]; then
    update_lists
    refresh=1
fi

# The version apt would fetch of a source package, from the private lists.
source_version() {
    # shellcheck disable=SC2086
    apt-cache $apt_options showsrc "$1" 2>/dev/null |
        awk -v p="$1" '$1 == "Package:" { ok = ($2 == p) }
                       ok && $1 == "Version:" { print $2 }' |
        sort -V | tail -n 1
}

# The build of the versions the lists name: its folder, in prefix.  The
# layout of what this script installs has a revision of its own.
layout=2
find_build() {
    tcl_version=$(source_version tcl8.6)
    tk_version=$(source_version tk8.6)
    gif_version=$(source_version giflib)
    [ -n "$tcl_version" ] && [ -n "$tk_version" ] && [ -n "$gif_version" ] ||
        fail "no source package tcl8.6, tk8.6 or giflib in the lists"
    key=tcl$tcl_version-tk$tk_version-gif$gif_version-$host-$layout
    key=$(echo "$key" | tr ':+~' '__-')
    prefix=$cache/$key
}

find_build
if [ ! -f "$prefix/.complete" ] && [ $refresh = 0 ]; then
    # A build needs the network anyway: first the lists of now, whose
    # versions the archives still serve.
    update_lists
    find_build
fi
if [ -f "$prefix/.complete" ]; then
    say "cached: $prefix"
    echo "$prefix"
    exit 0
fi

say "building $key"
work=$cache/work-$key
rm -rf "$work" "$prefix"
mkdir -p "$work"

# Fetches and unpacks one source package (with Debian's patches applied)
# into the work directory; prints its top directory.
fetch() {
    (
        cd "$work"
        # shellcheck disable=SC2086
        apt-get $apt_options -q source --only-source "$1=$2" >&2 ||
            fail "apt-get source $1=$2 failed"
    )
    upstream=${2#*:}
    upstream=${upstream%-*}
    dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1)
    [ -d "$dir" ] || fail "apt-get source $1 left no source tree"
    echo "$dir"
}

tcl_src=$(fetch tcl8.6 "$tcl_version")
tk_src=$(fetch tk8.6 "$tk_version")
gif_src=$(fetch giflib "$gif_version")
start=$(date +%s)

# giflib: the decoder's few files, compiled directly (its makefile builds
# shared libraries and utilities for the host).
say "giflib"
mkdir -p "$prefix/lib" "$prefix/include" "$work/gif"
for c in dgif_lib gif_err gif_hash gifalloc openbsd-reallocarray; do
    $host-gcc -O2 -Wall -c "$gif_src/$c.c" -o "$work/gif/$c.o"
done
$host-ar rcs "$prefix/lib/libgif.a" "$work/gif"/*.o
cp "$gif_src/gif_lib.h" "$prefix/include/"

# Tcl and Tk: their win/ builds, static, 64-bit.
say "Tcl ($tcl_src)"
mkdir -p "$work/tcl-build" "$work/tk-build"
(
    cd "$work/tcl-build"
    "$tcl_src/win/configure" --host=$host --prefix="$prefix" \
        --enable-64bit --disable-shared >&2
    make -j "$jobs" >&2
    make install >&2
) || fail "the Tcl build failed"

say "Tk ($tk_src)"
(
    cd "$work/tk-build"
    "$tk_src/win/configure" --host=$host --prefix="$prefix" \
        --enable-64bit --disable-shared --with-tcl="$work/tcl-build" >&2
    make -j "$jobs" >&2
    make install >&2
) || fail "the Tk build failed"

# What a program linking Tk statically needs beside the library: Tk's
# resources (cursors and the like, from tk_base.rc) and the Xlib headers
# that tk.h includes on Windows.
cp -r "$tk_src/win/rc" "$prefix/lib/rc"
cp -r "$tk_src/xlib/X11" "$prefix/include/"
cp "$tk_src/win/tkWin.h" "$prefix/include/" 2>/dev/null || true

for lib in libtcl86.a libtk86.a libgif.a; do
    [ -f "$prefix/lib/$lib" ] || fail "$lib was not built"
done
echo "$(($(date +%s) - start))" > "$prefix/.build-seconds"
touch "$prefix/.complete"
rm -rf "$work"
say "built in $(cat "$prefix/.build-seconds") s: $prefix"
echo "$prefix"
