# regions-bench.tcl --
#
# The regional analyses in a plain tclsh with the extension loaded:
# the whole table of an 18-region set over 552 months from a warm open,
# a trend map of 46 years, the yearly extremes of 16,500 days, and the
# ice season map of a year (366 days) and its anomaly over 30 years.  The
# months are those of the archive benchmark (1979-2024, mkfixture
# --season, written once), the days those of the daily benchmark
# (mkdaily, written once), the mask one of the published layout with
# eighteen regions in bands.  Prints medians beside the targets; it is
# not a test.
#
# Usage: tclsh regions-bench.tcl EXTENSION MKFIXTURE MKDAILY WORK CDL

lassign $argv extension mkfixture mkdaily work cdl
load $extension Nivora_grid
set runs 5
set ::env(XDG_CACHE_HOME) [file join $work regions-bench-cache]

proc median {values} {
    lindex [lsort -real $values] [expr {[llength $values] / 2}]
}

# Runs a script runs times and prints its median beside the target (s).
proc report {what target script} {
    set times {}
    for {set k 0} {$k < $::runs} {incr k} {
	set t [clock microseconds]
	uplevel #0 $script
	lappend times [expr {([clock microseconds] - $t) / 1e6}]
    }
    set m [median $times]
    puts [format "%-52s %8.4f s  (target %.3f s, %.2f of it)" $what $m $target \
	    [expr {$m / $target}]]
}

set months [file join $work archive-data]
file mkdir $months
if {[llength [glob -nocomplain -directory $months *.nc]] < 552} {
    puts "writing 552 monthly files into $months ..."
    for {set year 1979} {$year <= 2024} {incr year} {
	for {set month 1} {$month <= 12} {incr month} {
	    exec $mkfixture cdr4 N $year $month $months --season --deflate 4
	}
    }
}
set mask [file join $work regions-bench-N.nc]
if {![file exists $mask]} {
    set f [open $cdl]
    set text [string range [string trimright [read $f]] 0 end-1]
    close $f
    set codes {}
    for {set j 0} {$j < 448} {incr j} {
	for {set i 0} {$i < 304} {incr i} {
	    lappend codes [expr {1 + ($i / 17) % 18}]
	}
    }
    set xs {}
    for {set i 0} {$i < 304} {incr i} {lappend xs [expr {-3837500 + 25000 * $i}]}
    set ys {}
    for {set j 0} {$j < 448} {incr j} {lappend ys [expr {5837500 - 25000 * $j}]}
    append text "data:\n sea_ice_region = [join $codes ,] ;\n"
    append text " x = [join $xs ,] ;\n y = [join $ys ,] ;\n\x7d\n"
    set f [open $mask.cdl w]
    puts $f $text
    close $f
    exec ncgen -4 -o $mask $mask.cdl
}

archive open $months
archive close
archive open $months
archive regions $mask
puts "552 months held: [llength [archive months]]"
report "table of 18 regions x 552 months (warm open)" 0.5 {
    archive table -set sea_ice_region
}
report "trend map of September, 46 years" 0.05 {
    archive field 2024-09 -mode trend -cell {0 1}
}
report "yearly extremes of 552 months (no days)" 0.2 {archive extremes}
archive close

set days [file join $work daily-data]
file mkdir $days
exec $mkdaily $days 1978-10-26 16500
archive open $days
puts "days held: [llength [archive days]]"
report "yearly extremes of 16,500 days (5-day mean)" 0.2 {archive extremes}

# The ice season, each run from a fresh open (the seasons are kept once
# computed): a year's map from its 366 days, then its anomaly from
# 1981-2010, which reads the period's 30 years of days.
proc report_season {what cold script} {
    set times {}
    for {set k 0} {$k < $::runs} {incr k} {
	if {$cold} {
	    archive close
	    archive open $::days
	}
	set t [clock microseconds]
	uplevel #0 $script
	lappend times [expr {([clock microseconds] - $t) / 1e6}]
    }
    puts [format "%-52s %8.4f s  (no target)" $what [median $times]]
}
report_season "ice season map of 2020 from 366 days" 1 {
    archive field 2020-01 -mode season -cell {0 1}
}
report_season "ice season anomaly of 2020 from 30 years" 1 {
    archive field 2020-01 -mode season -season anomaly -cell {0 1}
}
report_season "ice season anomaly of 2020, its seasons kept" 0 {
    archive field 2020-01 -mode season -season anomaly -cell {0 1}
}
archive close
