# archive-bench.tcl --
#
# Main script of the archive benchmark program (the frame, the projection
# and the archive, with this script instead of the viewer).  Run by
# archive-bench.sh in one of two modes:
#
#   timing MKFIXTURE LOOP DATA
#	makes DATA hold 552 monthly CDR v4 files of the north (1979-2024,
#	deflate level 4) unless it does already, then prints the medians of
#	a cold archive open (empty cache) in the decoding workers and in
#	this process beside the plain netCDF-C loop LOOP over the same
#	files, of a warm open from the cache, of an open after one file is
#	added to the cached folder (beside that file's decode alone), of
#	one cell's series and of one photo, with their ratios to the
#	targets, and of archive extent over every month after a warm open
#	and of one call for a month asked before.  NIVORA_WORKERS, when
#	set, is the worker count.
#   memory DATA MAPS
#	loads the twelve bundled maps from MAPS as the viewer does, then
#	opens DATA (from the cache) and prints the resident memory added
#	beside the archive's own bytes.
#   data MKFIXTURE DATA
#	only makes DATA hold the 552 files, for the benchmarks of the
#	viewer on real data.
#
# Prints figures; it is not a test.

set mode [lindex $argv 0]
set runs 5

# median --
#
#	The median of a list of numbers.

proc median {values} {
    set sorted [lsort -real $values]
    lindex $sorted [expr {[llength $sorted] / 2}]
}

# resident_kib --
#
#	The program's resident memory now, KiB.

proc resident_kib {} {
    set f [open /proc/self/status]
    set status [read $f]
    close $f
    regexp {VmRSS:\s+(\d+)} $status -> rss
    return $rss
}

proc seconds_of {script} {
    set t0 [clock microseconds]
    uplevel 1 $script
    expr {([clock microseconds] - $t0) / 1e6}
}

proc data_files {data} {
    lsort [glob -nocomplain -directory $data *.nc]
}

proc report {name value unit target ratio_name ratio} {
    puts [format "%-34s %10.3f %-3s (target %s; %s %.3f)" $name $value $unit \
	$target $ratio_name $ratio]
}

# write_data --
#
#	Makes a folder hold the benchmark's 552 monthly CDR v4 files of the
#	north, 1979-2024, unless it does already.

proc write_data {mkfixture data} {
    file mkdir $data
    if {[llength [data_files $data]] != 552} {
	puts "writing 552 monthly files into $data ..."
	foreach f [data_files $data] {file delete $f}
	for {set year 1979} {$year <= 2024} {incr year} {
	    for {set month 1} {$month <= 12} {incr month} {
		exec $mkfixture cdr4 N $year $month $data --deflate 4
	    }
	}
    }
}

if {$mode eq "data"} {
    write_data {*}[lrange $argv 1 2]
    exit 0
}

if {$mode eq "timing"} {
    lassign [lrange $argv 1 end] mkfixture loop data
    write_data $mkfixture $data
    set files [data_files $data]
    set cache [file join [file dirname $data] archive-bench-cache]
    set env(XDG_CACHE_HOME) $cache

    # Warm the page cache for both sides alike.
    exec $loop {*}$files
    # The worker count of the cold open: NIVORA_WORKERS, else the
    # archive's default of one a core, at most 8.
    if {[info exists env(NIVORA_WORKERS)] && $env(NIVORA_WORKERS) ne ""} {
	set workers $env(NIVORA_WORKERS)
    } else {
	set workers "[expr {min([exec nproc], 8)}] (default)"
    }
    set plain {}
    set cold {}
    set cold_here {}
    set warm {}
    set added {}
    set one {}
    set extra [file join [file dirname $data] archive-bench-extra]
    for {set k 0} {$k < $runs} {incr k} {
	lappend plain [lindex [exec $loop {*}$files] 0]
	file delete -force $cache
	lappend cold [seconds_of {archive open $data}]
	archive close
	file delete -force $cache
	lappend cold_here [seconds_of {archive open $data -workers 0}]
	archive close
	lappend warm [seconds_of {archive open $data}]
	archive close
	# One month more in the cached folder: a fresh file each run.
	set new [exec $mkfixture cdr4 N 2025 1 $data --deflate 4]
	lappend added [seconds_of {archive open $data}]
	archive close
	# That file's decode alone, in this process, uncached.
	file delete -force $extra
	file mkdir $extra
	file rename $new $extra
	set env(XDG_CACHE_HOME) $extra/cache
	lappend one [seconds_of {archive open $extra -workers 0}]
	archive close
	set env(XDG_CACHE_HOME) $cache
	file delete -force $extra
    }
    archive open $data
    set months [archive months]
    image create photo im
    set series_us [lindex [time {archive series 152 300} 2000] 0]
    set photo_us [lindex [time {archive photo [lindex $months 300] im} 200] 0]
    # archive extent over every month after a warm open (the cells' areas
    # computed before), then again: the totals are kept once asked.
    archive extent [lindex $months 0]
    set extent_runs {}
    set extent_again {}
    for {set k 0} {$k < $runs} {incr k} {
	archive open $data
	lappend extent_runs [seconds_of {foreach m $months {archive extent $m}}]
	lappend extent_again [seconds_of {foreach m $months {archive extent $m}}]
    }
    set extent_run [median $extent_runs]
    set extent_warm_us [expr {[median $extent_again] * 1e6 / [llength $months]}]

    set plain [median $plain]
    set cold [median $cold]
    set cold_here [median $cold_here]
    set warm [median $warm]
    set added [median $added]
    set one [median $one]
    set cores [exec nproc]
    puts "archive benchmark: [llength $months] months, [llength $files] files,\
	$cores cores, workers $workers"
    report "plain netCDF-C loop" $plain s - - 0
    report "cold archive open (workers)" $cold s "0.5 x loop" "ratio to loop" [expr {$cold / $plain}]
    report "cold archive open (in process)" $cold_here s "-" "ratio to loop" [expr {$cold_here / $plain}]
    report "warm archive open (cache)" $warm s "0.1 s" "ratio to target" [expr {$warm / 0.1}]
    report "one file added to the folder" $added s "0.05 s + decode" "ratio to target" [expr {$added / (0.05 + $one)}]
    report "that file's decode alone" $one s - - 0
    report "archive series, one cell" $series_us us "50 us" "ratio to target" [expr {$series_us / 50.0}]
    report "archive photo" [expr {$photo_us / 1000.0}] ms "2 ms" "ratio to target" [expr {$photo_us / 2000.0}]
    report "archive extent, [llength $months] months" $extent_run s - - 0
    report "archive extent, month asked before" $extent_warm_us us - - 0
    exit 0
}

if {$mode eq "memory"} {
    lassign [lrange $argv 1 end] data maps cache
    set env(XDG_CACHE_HOME) $cache
    set k 0
    foreach gif [lsort [glob -directory $maps *.gif]] {
	image create photo map[incr k] -file $gif
    }
    set before [resident_kib]
    archive open $data
    set after [resident_kib]
    set bytes 0
    foreach month [archive months] {
	incr bytes [expr {304 * 448}]
    }
    set added [expr {($after - $before) * 1024.0}]
    puts [format "%-34s %10.1f MiB (archive %.1f MiB; target 1.2 x; ratio %.3f)" \
	"resident memory added by the open" [expr {$added / 1048576}] \
	[expr {$bytes / 1048576.0}] [expr {$added / $bytes}]]
    exit 0
}
puts stderr "usage: archive-bench timing MKFIXTURE LOOP DATA | memory DATA MAPS CACHE\
    | data MKFIXTURE DATA"
exit 1
