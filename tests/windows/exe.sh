#!/bin/sh
# exe.sh -- what nivora.exe is, read from the file with mingw-w64's
# binutils: a windowed (GUI subsystem) program that loads only libraries
# of Windows itself (Tcl, Tk, giflib and the compiler's run-time linked
# in), carrying the icon group VURORAZUZO, Tk's icon and resources and a
# version record of the project's version.
#
# Usage: exe.sh NIVORA_EXE VERSION
set -e
exe=$1
version=$2
prefix=x86_64-w64-mingw32

fail() {
    echo "exe: $*" >&2
    exit 1
}

[ -f "$exe" ] || fail "$exe is missing: make windows builds it"
headers=$($prefix-objdump -p "$exe")
echo "$headers" | grep -q 'Subsystem[[:space:]]*00000002[[:space:]]*(Windows GUI)' ||
    fail "not a windowed (GUI subsystem) program"

# Every library it loads is one of Windows.
dlls=$(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
for dll in $dlls; do
    case $dll in
        advapi32.dll|comctl32.dll|comdlg32.dll|gdi32.dll|imm32.dll|kernel32.dll|\
        netapi32.dll|ole32.dll|oleaut32.dll|shell32.dll|user32.dll|userenv.dll|\
        ws2_32.dll|msvcrt.dll|uxtheme.dll|version.dll) ;;
        *) fail "loads $dll, which is not a library of Windows" ;;
    esac
done

resources=$($prefix-windres -i "$exe" -J coff -O rc)
for want in '"VURORAZUZO" 14 /\* RT_GROUP_ICON \*/' '"TK" 14 /\* RT_GROUP_ICON \*/' \
        '^1 VERSIONINFO' "VALUE \"FileVersion\", \"$version\"" \
        "VALUE \"ProductVersion\", \"$version\""; do
    echo "$resources" | grep -q "$want" || fail "no resource matching $want"
done
echo "exe: $exe is windowed, loads only Windows' libraries:" $dlls
echo "exe: icon groups VURORAZUZO and TK, version $version"
