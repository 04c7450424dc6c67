# published.tcl --
#
#	Writes a published daily extent table (the sea-ice index's daily
#	CSV layout: two header lines, then year, month, day, extent and
#	missing in millions of km^2, source) of a made-up Arctic: a
#	seasonal cycle that shrinks over the years, more in September, with
#	a small deterministic wobble; every other day before 20 August
#	1987, and no days from 3 December 1987 to 13 January 1988, as in
#	the record.  Used by the tests and the screenshot of the chart.

# published_extent --
#
#	The made-up extent of a day, in millions of km^2.
#
# Arguments:
#	year	The year.
#	doy	Day of the year, 0 for 1 January.

proc published_extent {year doy} {
    set season [expr {cos(2 * 3.141592653589793 * ($doy - 65) / 365.25)}]
    set loss [expr {0.045 * ($year - 1979) * (1 - $season) / 2}]
    set wobble [expr {0.45 * sin($year * 2.3 + $doy / 60.0)
	    + 0.1 * sin($year * 5.1 + $doy / 7.0)}]
    expr {11.2 + 4.1 * $season - $loss + $wobble}
}

# write_published_table --
#
#	Writes the table.
#
# Arguments:
#	path	The file to write.
#	first	First year (its days from 26 October when 1978).
#	last	Last year.

proc write_published_table {path first last} {
    set f [open $path w]
    puts $f " Year, Month, Day,     Extent,    Missing, Source Data"
    puts $f "  YYYY,    MM,  DD, 10^6 sq km, 10^6 sq km, Source data"
    set lengths {31 28 31 30 31 30 31 31 30 31 30 31}
    for {set y $first} {$y <= $last} {incr y} {
	set leap [expr {($y % 4 == 0 && $y % 100 != 0) || $y % 400 == 0}]
	set doy 0
	for {set m 1} {$m <= 12} {incr m} {
	    set n [lindex $lengths [expr {$m - 1}]]
	    if {$m == 2 && $leap} {
		incr n
	    }
	    for {set d 1} {$d <= $n} {incr d; incr doy} {
		set key [format %04d%02d%02d $y $m $d]
		if {$key < 19781026 || ($key < 19870820 && $doy % 2 == 1)
			|| ($key >= 19871203 && $key <= 19880113)} {
		    continue
		}
		puts $f [format "  %4d,    %02d,  %02d,     %6.3f,      0.000,\
			\['made-up, %s'\]" $y $m $d [published_extent $y $doy] \
			$key]
	    }
	}
    }
    close $f
}
