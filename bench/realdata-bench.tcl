# realdata-bench.tcl --
#
#	Figures of the viewer on real data, in the real program: the
#	archive benchmark's 552 months opened from the command line, then,
#	driven through Tk's send with the tests' program helpers
#	(tests/tcl/program.tcl), the time from a year chosen to the display
#	brought up to date (with and without the record and extent windows
#	open), from a point picked to the record window drawn, and from a
#	calendar month chosen to the extent window drawn over all years.
#	Each figure is the median of many runs, beside its target.  Runs in
#	wish under a private X server (realdata-bench.sh).  Prints figures;
#	it is not a test.
#
# Usage: wish8.6 realdata-bench.tcl NIVORA DATA

wm withdraw .
lassign $argv nivora data
source [file join [file dirname [info script]] .. tests tcl program.tcl]
source [file join [file dirname [info script]] viewer-timing.tcl]

# Runs of each figure, and the targets in milliseconds.
set RUNS 60
set TARGET_YEAR_MS 30
set TARGET_RECORD_MS 20
set TARGET_EXTENT_MS 100

lassign [nivora_start_real [list $data] -binary $nivora -timeout 120000] chan app
send $app update
set months [llength [send $app {archive months}]]
set years [send $app {set data_years}]

# Years in an order that changes the year each time.
set choices {}
for {set k 0} {[llength $choices] < $RUNS} {incr k} {
    lappend choices [lindex $years [expr {($k * 17) % [llength $years]}]]
}
# Points over the ocean part of the grid.
set points {}
for {set k 0} {$k < $RUNS} {incr k} {
    lappend points [list [expr {20 + ($k * 37) % 260}] [expr {40 + ($k * 53) % 380}]]
}

send $app {map_position 150 250; update}
set year_plain [timed $app ::nivora::data::show_year $choices]
send $app {::nivora::record::view; ::nivora::extent::view; update}
set year_windows [timed $app ::nivora::data::show_year $choices]
set record [timed $app {apply {{xy} {map_position {*}$xy}}} $points]
set extent [timed $app step_to \
	[lrange [concat {*}[lrepeat 5 {0 1 2 3 4 5 6 7 8 9 10 11}]] 0 $RUNS-1]]

catch {send $app {after 0 file_quit}}
nivora_exit $chan

puts "viewer on real data: $months months, [llength $years] years ([lindex $years 0]-[lindex $years end]), medians of $RUNS"
report "year changed, main window" $year_plain $TARGET_YEAR_MS
report "year changed, record and extent windows open" $year_windows $TARGET_YEAR_MS
report "new point, record window drawn" $record $TARGET_RECORD_MS
report "calendar month changed, extent window drawn" $extent $TARGET_EXTENT_MS
exit
