# days.tcl --
#
#	The days of real data in the main window: when the archive holds
#	daily fields, a Day selector beside the month list chooses a day of
#	the month shown ("Month" for the monthly map), and the keys "," and
#	"." step to the day held before or after the one shown, across
#	months and years.  A day coming to the front, or going, is
#	announced (<<DayShown>>), and the map (map.tcl) draws the day's map
#	through its own view in place of the month's: zoom, pan, the modes, the colour
#	maps, the outlines, the grid, the marker and the query follow it;
#	choosing a month, or the year, brings the monthly map back.  The status line gives the day's
#	extent and area.  The daily extent chart shows a day through
#	::nivora::days::show.  The day shown is the model's
#	(::nivora::day), which show and hide set.
#
#	The day selector's procedures and state fill the namespace
#	::nivora::days.
#
#	Sourced by nivora.tcl after data.tcl.

namespace eval ::nivora::days {
    # The days held, sorted (archive days).
    variable held {}
    # 1 while show brings a day's month to the front, so that the month
    # coming to the front does not take the day away.
    variable showing 0
}

spinbox .w.legend.layer.day -width 6 -state readonly \
	-command {::nivora::days::selector_chosen %s}

# ::nivora::days::held --
#
#	Returns the days held, sorted: empty when the data shown holds none.

proc ::nivora::days::held {} {
    variable held
    return $held
}

# ::nivora::days::data_changed --
#
#	The data shown was replaced: takes the days it holds (whose years
#	the years offered include), shows or hides the Day selector, and
#	takes any day's map away.

proc ::nivora::days::data_changed {} {
    variable held
    set held [::nivora::days]
    if {$held ne ""} {
	after idle ::nivora::days::opened
    }
    hide
}

# ::nivora::days::data_kept --
#
#	The other hemisphere of the same data is shown: the day shown
#	before comes back, after the new data's own first day, if any
#	(opened); a day the other hemisphere does not hold is ignored.

proc ::nivora::days::data_kept {} {
    set day [dict get [::nivora::kept] day]
    if {$day ne ""} {
	after idle [list after idle [list ::nivora::days::show $day]]
    }
}

# ::nivora::days::opened --
#
#	After an open of days alone, without a month: shows the last day.

proc ::nivora::days::opened {} {
    variable held
    if {$held ne "" && [::nivora::months] eq ""} {
	show [lindex $held end]
    }
}

# ::nivora::days::hide --
#
#	Takes a day's map away: the month's shows again.

proc ::nivora::days::hide {} {
    set was [::nivora::day]
    ::nivora::put day ""
    if {$was ne ""} {
	::nivora::announce <<DayShown>>
    }
    selector_update
}

# ::nivora::days::month_shown --
#
#	Called after each month comes to the front: a month chosen by the
#	user takes a day's map away.

proc ::nivora::days::month_shown {} {
    variable showing
    if {!$showing} {
	hide
    }
}

# ::nivora::days::selector_update --
#
#	Shows the Day selector beside the month list while the archive
#	holds days, offering "Month" and the days held in the month shown,
#	set to the day shown.

proc ::nivora::days::selector_update {} {
    global image_list
    variable held
    set shown [::nivora::day]
    set w .w.legend.layer.day
    if {$held eq "" || [::nivora::month] eq ""} {
	pack forget $w
	return
    }
    set ym [::nivora::data::year_month [::nivora::year] [::nivora::month]]
    set values [list Month]
    foreach d [::nivora::days_of_month $ym] {
	lappend values [scan [string range $d 8 9] %d]
    }
    $w configure -values $values
    $w set [expr {$shown eq "" ? "Month"
	    : [scan [string range $shown 8 9] %d]}]
    if {![winfo ismapped $w]} {
	pack $w -side left -anchor n -after $image_list -padx 4
    }
}

# ::nivora::days::selector_chosen --
#
#	The Day selector was turned: shows the day chosen, or the month.
#
# Arguments:
#	value	"Month" or a day of the month.

proc ::nivora::days::selector_chosen {value} {
    if {$value eq "Month"} {
	hide
	::nivora::data::month_shown [::nivora::month]
	return
    }
    set ym [::nivora::data::year_month [::nivora::year] [::nivora::month]]
    show [format %s-%02d $ym $value]
}

# ::nivora::days::show --
#
#	Shows a day's map: its year and month come to the front, then the
#	day over them.  A day not held is ignored.
#
# Arguments:
#	date	YYYY-MM-DD.

proc ::nivora::days::show {date} {
    variable held
    variable showing
    if {[lsearch -sorted -exact $held $date] < 0} {
	return
    }
    scan $date %d-%d year month
    set showing 1
    # A day of the month shown needs no new month: only its map.
    set code [catch {
	if {$year != [::nivora::year]} {
	    ::nivora::data::show_year $year
	}
	if {$year != [::nivora::year] || $month != [::nivora::month_number]} {
	    step_to [expr {$month - 1}]
	}
    } message]
    set showing 0
    if {$code} {
	return -code error $message
    }
    ::nivora::put day $date
    selector_update
    status $date
    ::nivora::announce <<DayShown>>
}

# ::nivora::days::status --
#
#	Names the day shown in the title bar, over the map (where the map
#	adds its mode) and in the status line with its extent and area.

proc ::nivora::days::status {date} {
    set text [::nivora::data::shown_text]
    wm title . "nivora - $text"
    .w.title configure -text $text
    set totals [archive extent $date]
    # Why the days are not kept in the cache, when they are not.
    set note ""
    if {[dict exists [::nivora::facts] daynote]} {
	set note "; [dict get [::nivora::facts] daynote]"
    }
    if {[dict get $totals extent] eq ""} {
	.status.text configure -text \
		"No data on $date$note[::nivora::data::not_read_note]"
	return
    }
    set held [llength [::nivora::days::held]]
    .status.text configure -text [format \
	    "%s: extent %.2f million km\u00b2, area %.2f million km\u00b2;\
	    %d %s held%s%s" \
	    $date [expr {[dict get $totals extent] / 1e6}] \
	    [expr {[dict get $totals area] / 1e6}] $held \
	    [expr {$held == 1 ? "day" : "days"}] $note \
	    [::nivora::data::not_read_note]]
}

# ::nivora::days::step --
#
#	Steps to the day held before or after the one shown; from the
#	month's map, to the last or first day held in that month, else the
#	nearest day held.
#
# Arguments:
#	delta	-1 or 1.

proc ::nivora::days::step {delta} {
    variable held
    set shown [::nivora::day]
    if {$held eq "" || [::nivora::month] eq ""} {
	return
    }
    if {$shown ne ""} {
	set i [expr {[lsearch -sorted -exact $held $shown] + $delta}]
    } else {
	set ym [::nivora::data::year_month [::nivora::year] [::nivora::month]]
	set days [::nivora::days_of_month $ym]
	if {$days ne ""} {
	    show [lindex $days [expr {$delta > 0 ? 0 : "end"}]]
	    return
	}
	set i [lsearch -sorted -bisect $held $ym-00]
	if {$delta > 0} {
	    incr i
	}
    }
    if {$i >= 0 && $i < [llength $held]} {
	show [lindex $held $i]
    }
}

bind . <<DataChanged>> {+::nivora::days::data_changed}
bind . <<DataKept>> {+::nivora::days::data_kept}
bind . <<MonthShown>> {+::nivora::days::month_shown}

# Keys: the comma and the full stop step the day.
foreach {event key command} {
    <<day_prev>>	<Key-comma>	{::nivora::days::step -1}
    <<day_next>>	<Key-period>	{::nivora::days::step 1}
} {
    event add $event $key
    bind . $event $command
}
