# extent-series.tcl --
#
#	A worked example of the nivora_grid package in a plain tclsh, no
#	display needed: the sea-ice extent and area of one calendar month in
#	every year of a folder of monthly files, as CSV, and their linear
#	trends with their standard errors and 95% intervals.
#
#	Usage: tclsh extent-series.tcl FOLDER MONTH ?N|S?
#
#	FOLDER is searched recursively for the monthly files nivora reads
#	(see "man nivora", REAL DATA); MONTH is the calendar month, 1..12;
#	N or S chooses the hemisphere when the folder holds both.  Standard
#	output gets a header, one line a year that holds MONTH, oldest
#	first, a comment line naming the years whose month the archive
#	marks incomplete (mostly missing), when there are any, and, with two
#	complete years or more, a last comment line with the trends:
#
#	    year,extent_km2,area_km2
#	    1979,7051234,4987654
#	    ...
#	    # incomplete,1988
#	    # trend_km2_per_decade,-812345,-701234,se,45678,40321,low95,-905432,-783456,high95,-719258,-619012
#
#	Extent and area are those of "archive extent", in km^2 rounded to
#	whole km^2.  Each trend is the least-squares slope of the yearly
#	values of the complete years against the year, times ten, rounded
#	likewise; after it, in pairs of extent and area, the slopes'
#	standard errors and the ends of their 95% intervals (Student's t),
#	as "archive trend" gives them, per decade.  Two complete years give
#	the slopes alone, the other fields empty.  Files that could not be
#	read are listed on standard error, "skipped FILE: REASON", and the
#	rest are used.
#
#	The package is found as any Tcl package is: Debian's package puts it
#	where tclsh looks by itself; for another install prefix name its lib
#	folder in TCLLIBPATH (TCLLIBPATH=~/.local/lib tclsh ...).
#
#	Exit status: 0 when the series is printed; 1 when the package, the
#	folder's files or the month cannot be had; 2, with the usage, on bad
#	arguments.

# usage --
#
#	Prints the usage, and why, on standard error and exits with 2.
#
# Arguments:
#	why	What is wrong with the arguments.

proc usage {why} {
    puts stderr "extent-series.tcl: $why"
    puts stderr "usage: tclsh extent-series.tcl FOLDER MONTH ?N|S?"
    exit 2
}

# fail --
#
#	Prints a message on standard error and exits with 1.

proc fail {message} {
    puts stderr "extent-series.tcl: $message"
    exit 1
}

# parse_arguments --
#
#	Checks the command line; returns {folder month hemisphere}, the
#	hemisphere empty when not given.
#
# Arguments:
#	words	The script's arguments.

proc parse_arguments {words} {
    if {[llength $words] < 2 || [llength $words] > 3} {
	usage "wrong number of arguments"
    }
    lassign $words folder month hemisphere
    if {![file isdirectory $folder]} {
	usage "no folder \"$folder\""
    }
    if {![string is digit -strict $month]
	    || [scan $month %d month] != 1 || $month < 1 || $month > 12} {
	usage "month must be 1 to 12, not \"[lindex $words 1]\""
    }
    if {[llength $words] == 3 && $hemisphere ni {N S}} {
	usage "hemisphere must be N or S, not \"$hemisphere\""
    }
    list $folder $month $hemisphere
}

# yearly_totals --
#
#	Returns a flat list year extent area incomplete, oldest first, over
#	the years of the open archive that hold the calendar month;
#	incomplete is 1 for a month the archive marks incomplete.
#
# Arguments:
#	month	The calendar month, 1..12.

proc yearly_totals {month} {
    set totals {}
    foreach held [archive months] {
	scan $held %d-%d year m
	if {$m == $month} {
	    set t [archive extent $held]
	    lappend totals $year [dict get $t extent] [dict get $t area] \
		    [dict get $t incomplete]
	}
    }
    return $totals
}

# slope --
#
#	The least-squares slope of y against x, for two points, where
#	"archive trend" (three points or more) has no standard error to
#	give.
#
# Arguments:
#	xs, ys	Lists of equal length, at least two distinct xs.

proc slope {xs ys} {
    set n [llength $xs]
    set mx [expr {[tcl::mathop::+ {*}$xs] / double($n)}]
    set my [expr {[tcl::mathop::+ {*}$ys] / double($n)}]
    set sxy 0.0
    set sxx 0.0
    foreach x $xs y $ys {
	set sxy [expr {$sxy + ($x - $mx) * ($y - $my)}]
	set sxx [expr {$sxx + ($x - $mx) * ($x - $mx)}]
    }
    expr {$sxy / $sxx}
}

# trend_fields --
#
#	Returns the trend line's fields of one series, per decade: {slope se
#	low high}, se, low and high empty for two points.
#
# Arguments:
#	xs, ys	The years and the values, two points or more.

proc trend_fields {xs ys} {
    if {[llength $xs] == 2} {
	return [list [expr {10 * [slope $xs $ys]}] {} {} {}]
    }
    set t [archive trend $xs $ys]
    lmap key {slope se low high} {expr {10 * [dict get $t $key]}}
}

# whole --
#
#	A number rounded to whole km^2, or the empty string as it is.

proc whole {value} {
    expr {$value eq "" ? "" : [format %.0f $value]}
}

lassign [parse_arguments $argv] folder month hemisphere

if {[catch {package require nivora_grid} message]} {
    fail "$message (name the folder that holds nivora_grid in TCLLIBPATH)"
}

set options {}
if {$hemisphere ne ""} {
    lappend options -hemisphere $hemisphere
}
if {[catch {archive open $folder {*}$options} info]} {
    fail $info
}
foreach skip [dict get $info skipped] {
    lassign $skip file reason
    # The archive's reasons name the file already.
    if {[string first "$file: " $reason] == 0} {
	set reason [string range $reason [string length "$file: "] end]
    }
    puts stderr "skipped $file: $reason"
}

set totals [yearly_totals $month]
if {[llength $totals] == 0} {
    fail "no month $month in \"$folder\""
}
puts year,extent_km2,area_km2
set years {}
set extents {}
set areas {}
set incomplete {}
foreach {year extent area partial} $totals {
    puts [format %d,%.0f,%.0f $year $extent $area]
    # An incomplete month is mostly missing: its totals fall short, and
    # the trend leaves it out.
    if {$partial} {
	lappend incomplete $year
	continue
    }
    lappend years $year
    lappend extents $extent
    lappend areas $area
}
if {[llength $incomplete]} {
    puts "# incomplete,[join $incomplete ,]"
}
if {[llength $years] >= 2} {
    set line "# trend_km2_per_decade"
    foreach e [trend_fields $years $extents] a [trend_fields $years $areas] \
	    label {{} se low95 high95} {
	if {$label ne ""} {
	    append line ,$label
	}
	append line ,[whole $e],[whole $a]
    }
    puts $line
}
archive close
