# viewer-timing.tcl --
#
#	The timing of the benchmarks that drive the real program through
#	send (realdata-bench.tcl, map-bench.tcl): a script run in the
#	program once for each of a list of arguments, and the report of the
#	median beside its target.

# timed --
#
#	Runs a script in the program for each of a list of arguments and
#	returns the times in microseconds, sorted: each run is the script
#	with the argument appended, then update idletasks, so that what it
#	changed is drawn.
#
# Arguments:
#	app		The program's send name.
#	script		The script, to which each argument is appended.
#	arguments	The arguments, one a run.

proc timed {app script arguments} {
    lsort -integer [send $app [list apply {{script arguments} {
	set times {}
	foreach a $arguments {
	    set t0 [clock microseconds]
	    uplevel #0 [linsert $script end $a]
	    update idletasks
	    lappend times [expr {[clock microseconds] - $t0}]
	    update
	}
	return $times
    }} $script $arguments]]
}

# report --
#
#	Prints the median and the largest of sorted times beside a target.
#
# Arguments:
#	name		What was timed.
#	times		The times in microseconds, sorted.
#	target_ms	The target of the median, in milliseconds.

proc report {name times target_ms} {
    set median [expr {[lindex $times [expr {[llength $times] / 2}]] / 1000.0}]
    set top [expr {[lindex $times end] / 1000.0}]
    puts [format "  %-46s %7.2f ms  (largest %6.2f ms)  target <= %d ms: %s" \
	    $name $median $top $target_ms \
	    [expr {$median <= $target_ms ? "met" : "MISSED"}]]
}
