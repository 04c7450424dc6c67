# startup-main.tcl --
#
# Main script of the start-up benchmark.  It ends the program as soon as
# its first window is mapped, with status 0 when the viewer has reached its
# start-up dialog (and 1 when the window is, say, the report of a failed
# start, so that the benchmark does not time a failure), then runs the
# viewer: the script named on
# the command line (wish, which reads it and its libraries from disk), or
# the built-in viewer/nivora.tcl (the benchmark build of nivora, which
# reads everything from memory).

bind all <Map> {exit [expr {[winfo exists .query] ? 0 : 1}]}
if {$argc > 0} {
    set viewer [lindex $argv 0]
} else {
    set viewer viewer/nivora.tcl
}
set argv {}
set argc 0
source $viewer
