# viewer-bench.tcl --
#
#	Figures of the viewer running in the real program: the time of one
#	point query, the frame rate of the animation, and the peak resident
#	memory beside plain wish holding the same twelve photo images on a
#	canvas.  Runs in wish under a private X server (viewer-bench.sh),
#	starts the program on a data directory, answers its dialog and
#	drives it through Tk's send, with the tests' program helpers
#	(tests/tcl/program.tcl).  Prints figures; it is not a test.
#
# Usage: wish8.6 viewer-bench.tcl NIVORA WISH DATA-ROOT
#	NIVORA		the program.
#	WISH		the plain wish to compare with.
#	DATA-ROOT	a directory holding data/n/01n.gif ... 12n.gif; when
#			it has none, images are made in a temporary directory.

wm withdraw .
lassign $argv nivora wish root
source [file join [file dirname [info script]] .. tests tcl program.tcl]

# Tunables.
set QUERIES 2000		;# point queries timed
set CYCLE_MS 3000		;# length of the animation run
set TARGET_QUERY_US 250	;# query target: median at most 250 us
set TARGET_MEMORY 1.3		;# memory target: at most 1.3 times wish

# make_images --
#
#	Writes twelve Arctic images of varied greys, land and missing data
#	under dir/data/n, for when no data set is at hand (a GIF holds at
#	most 256 colours: 128 greys, one land and one missing colour).

proc make_images {dir} {
    file mkdir [file join $dir data n]
    set img [image create photo -width 304 -height 448]
    for {set m 1} {$m <= 12} {incr m} {
	for {set y 0} {$y < 448} {incr y} {
	    set row {}
	    for {set x 0} {$x < 304} {incr x} {
		if {$x > 230 && $y > 340} {
		    lappend row #a06030
		} elseif {($x + $y) % 97 == 0} {
		    lappend row #008000
		} else {
		    set g [expr {($x * 3 + $y * 2 + $m * 20) % 128 * 2}]
		    lappend row [format #%02x%02x%02x $g $g $g]
		}
	    }
	    $img put [list $row] -to 0 $y
	}
	$img write [file join $dir data n [format %02dn.gif $m]] -format gif
    }
    image delete $img
}

# peak_memory --
#
#	Returns the peak and current resident memory of a process in KiB.

proc peak_memory {pid} {
    set f [open /proc/$pid/status]
    set status [read $f]
    close $f
    regexp {VmHWM:\s+(\d+)} $status -> hwm
    regexp {VmRSS:\s+(\d+)} $status -> rss
    list $hwm $rss
}

if {![file exists [file join $root data n 01n.gif]]} {
    set root [file join [pwd] viewer-bench-data]
    make_images $root
    set source "generated images"
} else {
    set source "the data in [file join $root data n]"
}

# The viewer.
lassign [nivora_start $root -binary $nivora -timeout 20000] chan app
if {$app eq ""} {
    error "the program did not start: $nivora_log($chan)"
}
set pid [nivora_pid $chan]
send $app {after idle {.query.display invoke}}
wait_until "\[[list nivora_send $app {set count}]\] == 12"
send $app update
lassign [peak_memory $pid] loaded_hwm loaded_rss

# Point queries at pseudo-random pixels, each timed on its own.
set times [send $app [list apply {{n} {
    global map_width map_height
    expr {srand(1)}
    set times {}
    for {set i 0} {$i < $n} {incr i} {
	set x [expr {int(rand() * $map_width)}]
	set y [expr {int(rand() * $map_height)}]
	set t0 [clock microseconds]
	map_position $x $y
	lappend times [expr {[clock microseconds] - $t0}]
	if {$i % 50 == 0} {
	    update
	}
    }
    return $times
}} $QUERIES]]
set times [lsort -integer $times]
set median [lindex $times [expr {[llength $times] / 2}]]
set p90 [lindex $times [expr {[llength $times] * 9 / 10}]]

# The same with the display brought up to date after each query.
set shown [send $app [list apply {{n} {
    global map_width map_height
    set times {}
    for {set i 0} {$i < $n} {incr i} {
	set x [expr {int(rand() * $map_width)}]
	set y [expr {int(rand() * $map_height)}]
	set t0 [clock microseconds]
	map_position $x $y
	update idletasks
	lappend times [expr {[clock microseconds] - $t0}]
    }
    return $times
}} [expr {$QUERIES / 4}]]]
set shown [lsort -integer $shown]
set shown_median [lindex $shown [expr {[llength $shown] / 2}]]

# The animation at its default pace, counted in frames (one row selected
# per month shown).
lassign [send $app [list apply {{ms} {
    set ::bench_frames 0
    set counter {apply {args {incr ::bench_frames}}}
    trace add execution select_row enter $counter
    after $ms stop_cycling
    set t0 [clock microseconds]
    cycle
    set elapsed [expr {[clock microseconds] - $t0}]
    trace remove execution select_row enter $counter
    list $::bench_frames $elapsed
}} $CYCLE_MS]] frames elapsed
set fps [expr {$frames * 1e6 / $elapsed}]
send $app {map_position 10 10; view_grid; update}
lassign [peak_memory $pid] peak_hwm peak_rss
nivora_stop $chan $app

# Plain wish with the same twelve images on a canvas, run where the
# viewer ran.
set probe [file join [pwd] viewer-bench-wish.tcl]
set f [open $probe w]
puts $f {
    wm title . wish
    canvas .c -width 304 -height 448
    pack .c
    for {set m 1} {$m <= 12} {incr m} {
	set img [image create photo -file [format data/n/%02dn.gif $m] -format gif]
	.c create image 0 0 -anchor nw -image $img
    }
    update
    set f [open /proc/self/status]
    set status [read $f]
    close $f
    regexp {VmHWM:\s+(\d+)} $status -> hwm
    regexp {VmRSS:\s+(\d+)} $status -> rss
    puts "$hwm $rss"
    exit
}
close $f
set here [pwd]
cd $root
lassign [exec $wish $probe] wish_hwm wish_rss
cd $here
file delete $probe

puts "viewer benchmark on $source"
puts [format "  point query (map_position), median of %d:   %7.1f us  (90%%: %d us)  target <= %d us: %s" \
	$QUERIES $median $p90 $TARGET_QUERY_US [expr {$median <= $TARGET_QUERY_US ? "met" : "MISSED"}]]
puts [format "  point query with redisplay, median of %d:    %7.1f us" \
	[llength $shown] $shown_median]
puts [format "  animation (cycle): %d frames in %.2f s:      %7.1f frames/s" \
	$frames [expr {$elapsed / 1e6}] $fps]
puts [format "  peak resident memory, data set loaded:        %7d KiB (resident %d KiB)" \
	$loaded_hwm $loaded_rss]
puts [format "  peak resident memory after queries and grid:  %7d KiB (resident %d KiB)" \
	$peak_hwm $peak_rss]
puts [format "  plain wish, same twelve images on a canvas:   %7d KiB (resident %d KiB)" \
	$wish_hwm $wish_rss]
set ratio [expr {double($peak_hwm) / $wish_hwm}]
puts [format "  memory ratio viewer / wish:                   %7.2f   target <= %.1f: %s" \
	$ratio $TARGET_MEMORY [expr {$ratio <= $TARGET_MEMORY ? "met" : "MISSED"}]]
exit
