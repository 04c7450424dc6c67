# library-dirs.tcl --
#
# Prints the installed Tcl and Tk script library directories as a
# CMake list (separated by ";"), for the build's defaults.  Tk's library is looked for
# beside Tcl's, as tk<version>.

set tcl [info library]
set tk [file join [file dirname $tcl] tk[info tclversion]]
if {![file exists [file join $tk tk.tcl]]} {
    puts stderr "Tk script library not found at $tk"
    exit 1
}
puts "$tcl;$tk"
