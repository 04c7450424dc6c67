# daily-bench.tcl --
#
#	The daily data in the real program, driven through Tk's send: the
#	16,500 daily files opened cold (a fresh cache, decoded by the
#	workers) and warm (from the day store), the resident memory with a
#	day shown, a step of one day, the whole daily series in one call;
#	then a published daily extent table of 1978-2024 read and the chart
#	drawn with every year chosen, and its data made afresh (the cutting
#	into years and the climatology) for a new start month.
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

# resident_mib --
#
#	The program's resident memory, MiB.

proc resident_mib {app} {
    send $app {
	set f [open /proc/self/status]
	regexp {VmRSS:\s+(\d+)} [read $f] -> kib
	close $f
	expr {$kib / 1024}
    }
}

set data [file join $work daily-data]
set cache [file join $work daily-bench-cache]
file delete -force $cache
send $app [list set env(XDG_CACHE_HOME) $cache]
set cold [send $app [list apply {{data} {
    set t0 [clock microseconds]
    archive open $data
    expr {([clock microseconds] - $t0) / 1e6}
}} $data]]
set warm {}
for {set k 0} {$k < 3} {incr k} {
    lappend warm [send $app [list apply {{data} {
	set t0 [clock microseconds]
	archive open $data
	expr {([clock microseconds] - $t0) / 1e6}
    }} $data]]
}
set warm [lindex [lsort -real $warm] 1]
puts [format "  %-30s %7.2f s  (workers: %s)" "archive open, cold" $cold \
	[expr {[info exists ::env(NIVORA_WORKERS)] ? $::env(NIVORA_WORKERS)
	       : "one a core, at most 8"}]]
puts [format "  %-30s %7.3f s  target <= 0.5 s: %s" "archive open, warm" $warm \
	[expr {$warm <= 0.5 ? "met" : "MISSED"}]]
send $app [list ::nivora::data::open_paths [list $data]]
send $app update
puts [format "  %-30s %7d MiB  target <= 300 MiB: %s" "resident, a day shown" \
	[resident_mib $app] [expr {[resident_mib $app] <= 300 ? "met" : "MISSED"}]]
set steps [lsort -integer [send $app {apply {{} {
    set times {}
    for {set k 0} {$k < 40} {incr k} {
	set t0 [clock microseconds]
	::nivora::days::step -1
	update idletasks
	lappend times [expr {[clock microseconds] - $t0}]
    }
    return $times
}}}]]
set step [expr {[lindex $steps 20] / 1000.0}]
puts [format "  %-30s %7.2f ms  target <= 15 ms: %s" "a step of one day" $step \
	[expr {$step <= 15 ? "met" : "MISSED"}]]
set series [send $app {
    set t0 [clock microseconds]
    set s [archive daily-extent]
    list [expr {([clock microseconds] - $t0) / 1e3}] [expr {[llength $s] / 3}]
}]
puts [format "  %-30s %7.1f ms  (%d days, cached with the fields) target <= 1 s: %s" \
	"archive daily-extent" {*}$series \
	[expr {[lindex $series 0] <= 1000 ? "met" : "MISSED"}]]
puts [format "  %-30s %7d MiB" "resident after the series" [resident_mib $app]]

send $app [list apply {{table} {
    ::nivora::daily::view
    ::nivora::daily::read_published $table
    ::nivora::daily::choose [dict keys [dict get $::nivora::daily::data seasons]]
    update
}} $table]

foreach {name script} {
    "chart, every year drawn"		{::nivora::daily::draw}
    "chart, new start month"		{::nivora::daily::set_start [expr {$::nivora::daily::state(start) % 12 + 1}]}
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
	    $median [send $app {llength $::nivora::daily::state(years)}] $TARGET_CHART_MS \
	    [expr {$median <= $TARGET_CHART_MS ? "met" : "MISSED"}]]
}
catch {send $app {after 0 file_quit}}
nivora_exit $chan
exit
