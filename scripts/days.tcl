# days.tcl --
#
#	The days of real data in the main window: when the archive holds
#	daily fields, a Day selector beside the month list chooses a day of
#	the month shown ("Month" for the monthly map), and the keys "," and
#	"." step to the day held before or after the one shown, across
#	months and years.  A day's map is drawn through the map's own view
#	(map.tcl) in place of the month's: zoom, pan, the modes, the colour
#	maps, the outlines, the grid, the marker and the query follow it;
#	choosing a month, or the year, brings the monthly map back.  The status line gives the day's
#	extent and area.  The daily extent chart shows a day through
#	::nivora::days::show.  Where days are held, the Extent and Area
#	window offers both monthly values: from the monthly mean field, or
#	the mean of the month's daily extents and areas (the published
#	index's method).
#
#	The day selector's procedures and state fill the namespace
#	::nivora::days; the Extent and Area window's procedures on the days
#	stay at the end, under their own names.
#
#	Sourced by nivora.tcl after data.tcl.

namespace eval ::nivora::days {
    # The day whose map is shown, YYYY-MM-DD, or empty for the month's.
    variable shown ""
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

# ::nivora::days::shown --
#
#	Returns the day whose map is shown, YYYY-MM-DD, or empty.

proc ::nivora::days::shown {} {
    variable shown
    return $shown
}

# ::nivora::days::forget --
#
#	Forgets the day shown, before other data is shown: nothing is
#	drawn, the new data's map is.

proc ::nivora::days::forget {} {
    variable shown
    set shown ""
}

# ::nivora::days::data_changed --
#
#	The data shown was replaced: takes the days it holds (whose years
#	the years offered include), shows or hides the Day selector, and
#	takes any day's map away.

proc ::nivora::days::data_changed {} {
    variable held
    set held [::nivora::days]
    set ::nivora::days::extent_day_cache [dict create]
    if {$held ne ""} {
	after idle ::nivora::days::opened
    }
    hide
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
    variable shown
    set was $shown
    set shown ""
    if {$was ne ""} {
	map_update
    }
    selector_update
}

# ::nivora::days::map_update --
#
#	Draws the map again for the day shown or the month: the view, the
#	outlines, the point's readout and the colour bar.

proc ::nivora::days::map_update {} {
    if {[info commands ::nivora::map::redraw] eq ""} {
	return
    }
    ::nivora::map::edges_update
    ::nivora::map::redraw
    ::nivora::map::readout_update
    ::nivora::map::bar_draw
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

# ::nivora::days::of_month --
#
#	Returns the days held in a month, YYYY-MM-DD each.
#
# Arguments:
#	ym	The month, YYYY-MM.

proc ::nivora::days::of_month {ym} {
    variable held
    set first [lsearch -sorted -bisect $held $ym-00]
    set days {}
    for {set i [expr {$first + 1}]} {$i < [llength $held]} {incr i} {
	set d [lindex $held $i]
	if {![string match $ym-* $d]} {
	    break
	}
	lappend days $d
    }
    return $days
}

# ::nivora::days::selector_update --
#
#	Shows the Day selector beside the month list while the archive
#	holds days, offering "Month" and the days held in the month shown,
#	set to the day shown.

proc ::nivora::days::selector_update {} {
    global image_list
    variable held
    variable shown
    set w .w.legend.layer.day
    if {$held eq "" || [::nivora::month] eq ""} {
	pack forget $w
	return
    }
    set ym [::nivora::data::year_month [::nivora::year] [::nivora::month]]
    set values [list Month]
    foreach d [of_month $ym] {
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
    variable shown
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
    set shown $date
    map_update
    selector_update
    status $date
}

# ::nivora::days::status --
#
#	Names the day shown in the title bar, over the map and in the
#	status line with its extent and area.

proc ::nivora::days::status {date} {
    set text [::nivora::data::shown_text]
    wm title . "nivora - $text"
    .w.title configure -text $text
    ::nivora::map::title_update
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
    variable shown
    if {$held eq "" || [::nivora::month] eq ""} {
	return
    }
    if {$shown ne ""} {
	set i [expr {[lsearch -sorted -exact $held $shown] + $delta}]
    } else {
	set ym [::nivora::data::year_month [::nivora::year] [::nivora::month]]
	set days [of_month $ym]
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

# extent_from: the monthly values the Extent and Area window draws where
# days are held, "field" (the monthly mean field's totals) or "days" (the
# means of the month's daily values).  extent_day_cache: from the region
# options to the monthly means of the daily series, made once per open.
set ::nivora::days::extent_from field
set ::nivora::days::extent_day_cache [dict create]

# extent_day_means --
#
#	Returns the means of a month's daily extent and area in the region
#	chosen, {extent area days}, or an empty list when the archive holds
#	no days.  Only complete days count (daily-extent leaves the others
#	empty), and a month needs 20 of them (10 before August 1987, as
#	daily monthly decides): with fewer, extent and area are empty, a
#	gap.  days says what they rest on: "mean of 31 days", "28 of 31
#	days", or, for a gap, "3 of 31 days, fewer than 20".
#
# Arguments:
#	ym	The month, YYYY-MM.

proc extent_day_means {ym} {
    variable ::nivora::days::extent_day_cache
    if {[::nivora::days::held] eq ""} {
	return {}
    }
    set key [::nivora::map::region_options]
    if {![dict exists $extent_day_cache $key]} {
	set extents {}
	set areas {}
	foreach {date extent area} [archive daily-extent {*}$key] {
	    lappend extents $date $extent
	    lappend areas $date $area
	}
	set means [dict create]
	foreach {m mean count length} [daily monthly $extents] {
	    scan $m %d-%d y mm
	    set needed [expr {$y < 1987 || ($y == 1987 && $mm < 8) ? 10 : 20}]
	    if {$mean eq ""} {
		set days "$count of $length days, fewer than $needed"
	    } elseif {$count == $length} {
		set days "mean of $length days"
	    } else {
		set days "$count of $length days"
	    }
	    dict set means $m [list $mean "" $days]
	}
	foreach {m mean count length} [daily monthly $areas] {
	    dict set means $m [lreplace [dict get $means $m] 1 1 $mean]
	}
	dict set extent_day_cache $key $means
    }
    set means [dict get $extent_day_cache $key]
    expr {[dict exists $means $ym] ? [dict get $means $ym]
	    : {{} {} {no complete day}}}
}

# extent_rows_drawn --
#
#	Returns the Extent and Area window's rows as drawn, {year extent
#	area incomplete}: the monthly field's totals, or, when the days'
#	means are chosen, those means for the years that hold some.

proc extent_rows_drawn {} {
    variable ::nivora::days::extent_from
    if {$extent_from ne "days" || [::nivora::days::held] eq ""} {
	return [lmap row $::nivora::extent::rows {lrange $row 0 3}]
    }
    set rows {}
    foreach row $::nivora::extent::rows {
	lassign $row y e a partial de da
	if {$de ne ""} {
	    lappend rows [list $y $de $da 0]
	}
    }
    return $rows
}

# extent_from_selector --
#
#	Shows the choice of monthly values in the Extent and Area window
#	while days are held (made on first use), else hides it.

proc extent_from_selector {} {
    if {![winfo exists .extent.from]} {
	frame .extent.from
	radiobutton .extent.from.field -text "From the monthly mean field" \
		-variable ::nivora::days::extent_from -value field \
		-command ::nivora::extent::draw
	radiobutton .extent.from.days -text "Mean of the daily extents" \
		-variable ::nivora::days::extent_from -value days \
		-command ::nivora::extent::draw
	pack .extent.from.field .extent.from.days -side left -padx 4
    }
    if {[::nivora::days::held] ne ""} {
	pack .extent.from -side top -fill x -padx 8 -after .extent.info
    } else {
	pack forget .extent.from
    }
}

# extent_from_text --
#
#	Returns a line naming the monthly values shown, empty without days.

proc extent_from_text {} {
    if {[::nivora::days::held] eq ""} {
	return ""
    }
    expr {$::nivora::days::extent_from eq "days"
	    ? "\nShown: the mean of the month's complete daily values, each\
		month resting on at least 20 complete days (10 before August\
		1987), months with fewer gaps"
	    : "\nShown: from the monthly mean field"}
}

# extent_from_comments --
#
#	Returns the comment lines of the CSV file on its two monthly values,
#	empty without days.

proc extent_from_comments {} {
    if {[::nivora::days::held] eq ""} {
	return {}
    }
    list "Monthly values: extent and area from the monthly mean field;\
	    daily_extent and daily_area the mean of the month's complete\
	    daily values, at least 20 complete days (10 before August 1987),\
	    else empty; daily_days the days they rest on" \
	    "Means and trends above: [expr {$::nivora::days::extent_from eq "days"
		? "of the daily means" : "of the monthly mean field"}]"
}

bind . <<DataChanged>> {+::nivora::days::data_changed}
bind . <<MonthShown>> {+::nivora::days::month_shown}

# Keys: the comma and the full stop step the day.
foreach {event key command} {
    <<day_prev>>	<Key-comma>	{::nivora::days::step -1}
    <<day_next>>	<Key-period>	{::nivora::days::step 1}
} {
    event add $event $key
    bind . $event $command
}
