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

# With STARTUP_WRITE_PRELUDE set, the benchmark build writes the commands
# the viewer takes from the program (nivora_facts, module_find) as plain
# procedures into that file and ends; wish sources the file first, so it
# runs the same scripts at the cost of two procedure definitions.
if {[info exists env(STARTUP_WRITE_PRELUDE)]} {
    set modules {}
    foreach command {archive daily canvas_render} {
	lappend modules $command [module_find $command]
    }
    set out [open $env(STARTUP_WRITE_PRELUDE) w]
    puts $out [list proc nivora_facts {} [list return [nivora_facts]]]
    puts $out [list proc module_find command \
	    "dict get [list $modules] \$command"]
    close $out
    exit 0
}
if {[info exists env(STARTUP_PRELUDE)] && ![llength [info commands nivora_facts]]} {
    source $env(STARTUP_PRELUDE)
}
bind all <Map> {exit [expr {[winfo exists .query] ? 0 : 1}]}
if {$argc > 0} {
    set viewer [lindex $argv 0]
} else {
    set viewer viewer/nivora.tcl
}
set argv {}
set argc 0
source $viewer
