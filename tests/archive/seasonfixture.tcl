# seasonfixture.tcl --
#
#	Daily fixtures of the ice season: the flat Bootstrap (0079) daily
#	files of the north, bt_YYYYMMDD_f17_v02_n.bin, concentration x 10
#	in 16 bits, so that a cell can hold 14.9% beside 15.0%.  Land
#	(1200) everywhere but an ocean block of published columns 140..179
#	and rows 200..239, whose cells follow season_value.

# The ocean block: first column and row, and its size.
set season_block {140 200 40}

# season_value --
#
#	The value (per mille, or 1100 for the pole hole) of published cell
#	(i, j) of the block on day doy (0 for 1 January) of year.  Row 210
#	holds the cases: 14.9% every day, 15.0% every day, 50% for the first
#	120 days then 10%, the pole hole; the other cells vary with the day.
#
# Arguments:
#	i j	The published cell.
#	year	The year.
#	doy	The day of the year, from 0.

proc season_value {i j year doy} {
    if {$j == 210 && $i >= 150 && $i <= 153} {
	return [lindex [list 149 150 [expr {$doy < 120 ? 500 : 100}] 1100] \
		[expr {$i - 150}]]
    }
    expr {($i * 7 + $j * 3 + $doy * 5 + $year) % 1001}
}

# season_days --
#
#	The days of year 2021's season at cell (i, j) of the block, by a walk
#	over the year's days: values of 150 per mille or more.

proc season_days {i j year} {
    set n 0
    set length [expr {$year % 4 == 0 ? 366 : 365}]
    for {set doy 0} {$doy < $length} {incr doy} {
	incr n [expr {[season_value $i $j $year $doy] >= 150}]
    }
    return $n
}

# write_season_days --
#
#	Writes the daily files of days of a year into dir: days counted
#	from 0 for 1 January, all of the year when not given.
#
# Arguments:
#	dir	The folder (made when missing).
#	year	The year.
#	days	The days of the year, or {} for every day.

proc write_season_days {dir year {days {}}} {
    global season_block
    lassign $season_block i0 j0 size
    file mkdir $dir
    if {$days eq ""} {
	set length [expr {$year % 4 == 0 ? 366 : 365}]
	for {set doy 0} {$doy < $length} {incr doy} {
	    lappend days $doy
	}
    }
    set land_before [binary format s* [lrepeat [expr {$j0 * 304} ] 1200]]
    set land_after [binary format s* [lrepeat \
	    [expr {(448 - $j0 - $size) * 304}] 1200]]
    set land_left [binary format s* [lrepeat $i0 1200]]
    set land_right [binary format s* [lrepeat [expr {304 - $i0 - $size}] 1200]]
    set first [clock scan $year-01-01 -format %Y-%m-%d -timezone :UTC]
    foreach doy $days {
	set rows {}
	for {set j $j0} {$j < $j0 + $size} {incr j} {
	    set values {}
	    for {set i $i0} {$i < $i0 + $size} {incr i} {
		lappend values [season_value $i $j $year $doy]
	    }
	    append rows $land_left [binary format s* $values] $land_right
	}
	set stamp [clock format [expr {$first + 86400 * $doy}] -format %Y%m%d \
		-timezone :UTC]
	set f [open [file join $dir bt_${stamp}_f17_v02_n.bin] wb]
	puts -nonewline $f $land_before$rows$land_after
	close $f
    }
}
