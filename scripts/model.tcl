# model.tcl --
#
#	What the viewer shows, in one place: the data source, the
#	hemisphere, the year, the month, the point queried, the colour map
#	of the concentration and the facts of the archive open.  The viewer's parts read them through the
#	accessors below and learn of changes from virtual events, which the
#	model generates on every toplevel window, as Tk's own widgets
#	announce their changes:
#
#	<<DataChanged>>	another data set, archive or hemisphere is shown
#			(after its month and point are set)
#	<<MonthShown>>	another month, or the same month of another year,
#			is in front
#	<<PointShown>>	a point was queried and its values listed
#	<<DayShown>>	a day's map came to the front, or was taken away
#			(::nivora::day names it)
#	<<RegionShown>>	another region was chosen for the totals and the
#			outline (::nivora::map::region_options)
#	<<PeriodChanged>> another climatology period was chosen
#			(::nivora::stats::period)
#	<<GridShown>>	the grid was shown or hidden (show_grid)
#	<<DataKept>>	the other hemisphere of the same data is shown, after
#			its <<DataChanged>>: the parts bring back what was
#			up before (::nivora::kept names it)
#
#	A window binds to the events on itself (bind .record <<PointShown>>
#	...), and the main window's parts bind to them on "." with "+", so
#	that a window that is closed is simply not told.
#
#	The hemisphere and the point are held by the globals the viewer's
#	procedures are written against (hemisphere; mark_x, mark_y and
#	show_marker): the accessors read them and put writes them.  The rest
#	is held here alone.

namespace eval ::nivora {
    # What is shown, by key: source ("sample" or "archive"), year (empty
    # for a bundled set), month (a label, empty without data), day (the
    # day whose map is in front of the month's, YYYY-MM-DD, or empty),
    # colours (the colour map of the concentration on real data, chosen
    # in View: ramp, viridis, cividis or sea-ice), facts (the archive's
    # summary, archive info), years, months and days (those held: the
    # years of the months and of the days), and kept (while the other
    # hemisphere of the same data is announced, what was up before: a
    # dict of windows, the toplevel windows open, and day, the day shown;
    # empty otherwise).
    variable shown
    array set shown {
	source sample year {} month {} day {} colours ramp facts {} years {}
	months {} days {} kept {}
    }

    # The events the model announces.
    variable EVENTS {<<DataChanged>> <<MonthShown>> <<PointShown>>
	<<DayShown>> <<RegionShown>> <<PeriodChanged>> <<GridShown>>
	<<DataKept>>}

    namespace export data_source hemisphere year month day colours point \
	    facts years months days kept mark real
}

# ::nivora::data_source --
# ::nivora::hemisphere --
# ::nivora::year --
# ::nivora::month --
# ::nivora::day --
# ::nivora::colours --
# ::nivora::point --
# ::nivora::facts --
# ::nivora::years --
# ::nivora::months --
# ::nivora::days --
# ::nivora::kept --
#
#	The accessors: each returns that part of what is shown.  The
#	hemisphere is N, S or empty; the point is the marked pixel, {column
#	row}, while a marker is shown, empty otherwise.

proc ::nivora::data_source {} {variable shown; return $shown(source)}
proc ::nivora::hemisphere {} {return $::hemisphere}
proc ::nivora::year {} {variable shown; return $shown(year)}
proc ::nivora::month {} {variable shown; return $shown(month)}
proc ::nivora::day {} {variable shown; return $shown(day)}
proc ::nivora::colours {} {variable shown; return $shown(colours)}
proc ::nivora::point {} {
    if {!$::show_marker} {
	return {}
    }
    list $::mark_x $::mark_y
}
proc ::nivora::facts {} {variable shown; return $shown(facts)}
proc ::nivora::years {} {variable shown; return $shown(years)}
proc ::nivora::months {} {variable shown; return $shown(months)}
proc ::nivora::days {} {variable shown; return $shown(days)}
proc ::nivora::kept {} {variable shown; return $shown(kept)}

# ::nivora::days_of_month --
#
#	Returns the days held in a month, YYYY-MM-DD each, in order.
#
# Arguments:
#	ym	The month, YYYY-MM.

proc ::nivora::days_of_month {ym} {
    variable shown
    set first [lsearch -sorted -bisect $shown(days) $ym-00]
    set days {}
    for {set i [expr {$first + 1}]} {$i < [llength $shown(days)]} {incr i} {
	set d [lindex $shown(days) $i]
	if {![string match $ym-* $d]} {
	    break
	}
	lappend days $d
    }
    return $days
}

# ::nivora::ramp_colour --
#
#	Returns the colour of a concentration in percent in a colour map:
#	the viewer's own ramp, or a colour map of the archive.
#
# Arguments:
#	percent	The concentration, 0 to 100.
#	name	The colour map; the one chosen for real data by default.

proc ::nivora::ramp_colour {percent {name ""}} {
    variable shown
    if {$name eq ""} {
	set name $shown(colours)
    }
    set v [expr {(255 * $percent + 99) / 100}]
    if {$name ne "ramp"} {
	return [lindex [archive colours $name] $v]
    }
    format #%02x%02x%02x $v $v [expr {max($v, 96)}]
}

# ::nivora::mark --
#
#	Returns the map pixel of the last point query, {column row}, marked
#	or not (0 0 before any).

proc ::nivora::mark {} {
    list $::mark_x $::mark_y
}

# ::nivora::real --
#
#	Returns 1 while real data (an archive) is shown, 0 for a bundled set.

proc ::nivora::real {} {
    variable shown
    expr {$shown(source) eq "archive"}
}

# ::nivora::month_number --
#
#	Returns the calendar number (1 to 12) of the month shown, 0 without
#	one.

proc ::nivora::month_number {} {
    variable shown
    expr {[lsearch -exact $::month_label $shown(month)] + 1}
}

# ::nivora::put --
#
#	Sets parts of what is shown without announcing anything; the caller
#	announces once the change is complete.
#
# Arguments:
#	args	Pairs of key and value: source, hemisphere, year, month,
#		day, colours, point, facts, years, kept.

proc ::nivora::put {args} {
    variable shown
    foreach {key value} $args {
	if {$key eq "point"} {
	    # The mark keeps its last pixel without a point.
	    if {$value ne ""} {
		lassign $value ::mark_x ::mark_y
	    }
	    ::set ::show_marker [expr {$value ne ""}]
	} elseif {$key eq "hemisphere"} {
	    ::set ::hemisphere $value
	} elseif {![info exists shown($key)] || $key in {months days}} {
	    return -code error "unknown part of what is shown \"$key\""
	} else {
	    ::set shown($key) $value
	}
    }
}

# ::nivora::open_facts --
#
#	Takes the facts of the archive just opened: its summary, and the
#	months, days and years it holds, asked of the archive once here so
#	that the parts need not ask again.  The years are those of the
#	months and of the days.  Empty facts stand for a bundled set.
#
# Arguments:
#	info	The archive's summary (archive info), or empty.

proc ::nivora::open_facts {info} {
    variable shown
    ::set shown(months) {}
    ::set shown(days) {}
    if {$info eq ""} {
	::nivora::put facts {} years {}
	return
    }
    ::set shown(months) [archive months]
    # An archive without days (or a package without them) has none.
    if {[catch {archive days} days] == 0} {
	::set shown(days) $days
    }
    ::set years {}
    foreach ym $shown(months) {
	lappend years [scan $ym %d]
    }
    foreach day $shown(days) {
	lappend years [scan $day %d]
    }
    ::nivora::put facts $info years [lsort -unique -integer $years]
}

# ::nivora::announce --
#
#	Announces a change: generates the virtual event on every toplevel
#	window of the viewer, the main window first.  A window not yet
#	mapped is made to exist first, since Tk drops events for windows
#	that have none.
#
# Arguments:
#	event	One of the events of EVENTS.

proc ::nivora::announce {event} {
    variable EVENTS
    if {$event ni $EVENTS} {
	return -code error "unknown event \"$event\""
    }
    foreach w [list . {*}[winfo children .]] {
	if {[winfo exists $w] && [winfo toplevel $w] eq $w} {
	    winfo id $w
	    event generate $w $event
	}
    }
}

# The globals the model reads exist from the start, as the viewer sets
# them.
foreach {name value} {hemisphere N mark_x 0 mark_y 0 show_marker 0} {
    if {![info exists ::$name]} {
	set ::$name $value
    }
}
unset name value
