# map-bench.tcl --
#
#	Figures of the map for analysis in the real program, on the archive
#	benchmark's 552 months opened from the command line, driven through
#	Tk's send with the tests' program helpers (tests/tcl/program.tcl):
#	an anomaly map and a median-edge outline computed from the whole
#	archive (the climatology computed anew each time), a zoom or pan
#	step redrawn at 3x, and one region's extent series over the 46
#	years.  Each figure is the median of many runs, beside its target.
#	Runs in wish under a private X server (map-bench.sh).  Prints
#	figures; it is not a test.
#
# Usage: wish8.6 map-bench.tcl NIVORA DATA

wm withdraw .
lassign $argv nivora data
source [file join [file dirname [info script]] .. tests tcl program.tcl]
source [file join [file dirname [info script]] viewer-timing.tcl]

set RUNS 40
set TARGET_ANALYSIS_MS 20
set TARGET_REDRAW_MS 30
set TARGET_SERIES_MS 30

lassign [nivora_start_real [list $data] -binary $nivora -timeout 120000] chan app
send $app update
set months [llength [send $app {archive months}]]
set years [send $app {set data_years}]
set hemisphere [send $app {dict get $data_info hemisphere}]

# fresh_times --
#
#	Times a computation for each calendar month of a year, each on
#	an archive state that has not computed that month's climatology:
#	the archive is opened again (warm, from the cache, not timed)
#	before each round of twelve.  Returns the times in microseconds.

proc fresh_times {app data rounds script} {
    lsort -integer [send $app [list apply {{data rounds script} {
	set times {}
	for {set round 0} {$round < $rounds} {incr round} {
	    archive open $data
	    for {set month 1} {$month <= 12} {incr month} {
		set ym [format %04d-%02d [expr {2000 + $round}] $month]
		set t0 [clock microseconds]
		uplevel #0 [linsert $script end $ym]
		lappend times [expr {[clock microseconds] - $t0}]
	    }
	}
	return $times
    }} $data $rounds $script]]
}

send $app {image create photo bench_field}
set rounds [expr {($RUNS + 11) / 12}]
set anomaly [fresh_times $app $data $rounds {apply {{ym} {
    archive map $ym bench_field -mode anomaly
}}}]
set edge [fresh_times $app $data $rounds {apply {{ym} {
    archive edge $ym -median
}}}]

# The view at 3x with the grid, both outlines and the marker; zoom steps
# between 3x and 4x about a point, and pan steps of a few cells.
send $app {
    wm geometry . 1400x1100
    update
    view_grid
    set ::nivora::map::show_median 1
    set ::nivora::map::show_contour 1
    ::nivora::map::overlays_changed
    map_position 150 200
    while {[::nivora::map::magnification] < 3} {::nivora::map::zoom_by 1 200 200}
    update
}
set fit [send $app {set ::nivora::map::fit}]
set zoom [timed $app {apply {{step} {::nivora::map::zoom_by $step 200 200}}} \
	[lrepeat [expr {$RUNS / 2}] 1 -1]]
send $app {while {[::nivora::map::magnification] > 3} {::nivora::map::zoom_by -1 200 200}; update}
set pan [timed $app {apply {{d} {
    incr ::nivora::map::ox $d
    incr ::nivora::map::oy $d
    ::nivora::map::clamp
    ::nivora::map::redraw
}}} [lrepeat [expr {$RUNS / 2}] 7 -7]]
set scale [send $app ::nivora::map::magnification]

# A region's extent over every year of one calendar month.
set region [expr {$hemisphere eq "S" ? "-region Ross" : "-box {60 80 -60 60}"}]
set series [timed $app [list apply {{region years month} {
    foreach year $years {
	archive extent [format %04d-%02d $year $month] {*}$region
    }
}} $region $years] [lrepeat $RUNS 9]]

catch {send $app {after 0 file_quit}}
nivora_exit $chan

puts "map for analysis: $months months, [llength $years] years ([lindex $years 0]-[lindex $years end]), hemisphere $hemisphere, medians of $RUNS"
report "anomaly map, climatology computed anew" $anomaly $TARGET_ANALYSIS_MS
report "median ice edge 1981-2010, computed anew" $edge $TARGET_ANALYSIS_MS
report "zoom step redrawn about 3x (window fit ${fit}x)" $zoom $TARGET_REDRAW_MS
report "pan step redrawn at ${scale}x" $pan $TARGET_REDRAW_MS
report "extent series of [llength $years] years, $region" $series $TARGET_SERIES_MS
exit
