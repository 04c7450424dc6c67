# nivora.tcl -- a stand-in that must never run: the program sources its
# built-in nivora.tcl, whatever lies in the current directory.
puts stderr "the nivora.tcl of the current directory was sourced"
exit 3
