#!/bin/sh
# windows-build.sh -- compile the program's native units for Windows with
# Debian's mingw-w64 cross compiler, to object files, and its resource
# script with windres; then check that the Windows pieces are in them.
#
# Usage: windows-build.sh WORK SOURCE TCL_INCLUDE X11_INCLUDE UNIT...
#   WORK         directory for the objects (made afresh)
#   SOURCE       the source tree (headers in frame/, projection/, app/ and
#                imaging/, the resource script app/nivora.rc)
#   TCL_INCLUDE  the directory of tcl.h and tk.h
#   X11_INCLUDE  the directory holding X11/Xlib.h
#   UNIT         every C++ unit of the program, generated ones included
#
# This check does without the Windows Tcl and Tk (make windows builds them
# and links the program; tests/windows runs it).  tk.h
# includes X11/Xlib.h; on Windows Tk ships its own Xlib headers, absent
# here, so the host's X11 headers stand in: only the X11 directory is put
# on the search path, after the compiler's own, through a directory that
# holds nothing else.  Ends with status 77 (skipped) without mingw-w64.
set -e

prefix=x86_64-w64-mingw32
cxx=$prefix-g++
windres=$prefix-windres
nm=$prefix-nm
for tool in $cxx $windres $nm; do
    if ! command -v $tool >/dev/null 2>&1; then
        echo "windows-build: skipped, $tool not found" \
             "(Debian packages g++-mingw-w64-x86-64, binutils-mingw-w64-x86-64)"
        exit 77
    fi
done

work=$1 source=$2 tcl_include=$3 x11_include=$4
shift 4
rc=$source/app/nivora.rc
rm -rf "$work"
mkdir -p "$work/x11"
ln -s "$x11_include/X11" "$work/x11/X11"

fail() {
    echo "windows-build: $*" >&2
    exit 1
}

# Every unit, warning-free as on Linux.
for unit in "$@"; do
    $cxx -std=c++17 -Wall -Wextra -Werror -O2 -DICE_XY_APPLICATION \
        -DNIVORA_VERSION="\"${NIVORA_VERSION:?the project version}\"" \
        -I"$source/frame" -I"$source/projection" -I"$source/imaging" \
        -I"$source/app" \
        -I"$tcl_include" -idirafter "$work/x11" \
        -c "$unit" -o "$work/$(basename "$unit" .cpp).obj" ||
        fail "$unit does not compile for Windows"
done
echo "windows-build: compiled $# units"

# The Windows-only start-up: the message box command and _putenv.
symbols=$($nm "$work/startup.obj")
for want in " T Et_MessageBoxCmd" " U __imp_MessageBoxA" " U __imp__putenv"; do
    echo "$symbols" | grep -q "$want\$" || fail "startup.obj lacks$want"
done
# Name folding through the translation table.
$nm "$work/fileset.obj" | grep -q "charTrans" ||
    fail "fileset.obj has no charTrans"
# The library directories and built-in names of the Windows build.
for unit in "$@"; do
    case $unit in
        *_libdirs.cpp)
            grep -aq 'C:/Tcl/lib/tk8.6' "$work/$(basename "$unit" .cpp).obj" ||
                fail "$unit does not name C:/Tcl/lib/tk8.6" ;;
        *_fileset.cpp)
            grep -aq 'C:/Tcl/lib/tcl8.6/init.tcl' "$work/$(basename "$unit" .cpp).obj" ||
                fail "$unit does not hold C:/Tcl/lib/tcl8.6/init.tcl" ;;
    esac
done

# The icon group resource: US English, one 32x32 icon in 16 colours.
$windres -O coff "$rc" "$work/resources.obj" || fail "windres failed on $rc"
$windres -O rc -i "$work/resources.obj" -o "$work/resources.rc"
grep -q '^"VURORAZUZO" 14 /\* RT_GROUP_ICON \*/' "$work/resources.rc" ||
    fail "no icon group VURORAZUZO"
grep -q '^LANGUAGE 9, 1$' "$work/resources.rc" ||
    fail "the resources are not US English"
grep -q 'Has 1 elements' "$work/resources.rc" ||
    fail "the icon group does not hold one icon"
grep -q '"\\040\\040\\020\\000", 1, 4,' "$work/resources.rc" ||
    fail "the icon is not 32x32 in 16 colours (4 bits a pixel)"
echo "windows-build: resource script compiled, icon group VURORAZUZO checked"
