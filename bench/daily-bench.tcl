# daily-bench.tcl --
#
#	The daily extent chart in the real program, driven through Tk's
#	send: a published daily extent table of 1978-2024 read, then the
#	chart drawn with every year chosen, and its data made afresh (the
#	cutting into years and the climatology) for a new start month.
#	Medians of many runs beside the target.  Runs in wish under a
#	private X server (daily-bench.sh).  Prints figures; it is not a
#	test.
#
# Usage: wish8.6 daily-bench.tcl NIVORA WORKDIR

wm withdraw .
lassign $argv nivora work
source [file join [file dirname [info script]] .. tests tcl program.tcl]
source [file join [file dirname [info script]] .. tests tcl published.tcl]

set RUNS 15
set TARGET_CHART_MS 100

set table [file join $work N_seaice_extent_daily_v3.0.csv]
write_published_table $table 1978 2024
lassign [nivora_launch [file dirname [file dirname [info script]]] \
	-binary $nivora] chan app
wait_for "\[catch {send [list $app] {winfo exists .query}}\] == 0 && \[send [list $app] {winfo exists .query}\]"
send $app {.query.display invoke}
send $app [list apply {{table} {
    view_daily
    daily_read_published $table
    daily_choose [dict keys [dict get $::daily_data seasons]]
    update
}} $table]

foreach {name script} {
    "chart, every year drawn"		{daily_draw}
    "chart, new start month"		{daily_set_start [expr {$::daily(start) % 12 + 1}]}
} {
    set times [lsort -integer [send $app [list apply {{script runs} {
	set times {}
	for {set k 0} {$k < $runs} {incr k} {
	    set t0 [clock microseconds]
	    uplevel #0 $script
	    update idletasks
	    lappend times [expr {[clock microseconds] - $t0}]
	}
	return $times
    }} $script $RUNS]]]
    set median [expr {[lindex $times [expr {$RUNS / 2}]] / 1000.0}]
    puts [format "  %-30s %7.1f ms  (%d years)  target <= %d ms: %s" $name \
	    $median [send $app {llength $daily(years)}] $TARGET_CHART_MS \
	    [expr {$median <= $TARGET_CHART_MS ? "met" : "MISSED"}]]
}
catch {send $app {after 0 file_quit}}
nivora_exit $chan
exit
