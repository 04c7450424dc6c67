# extent.tcl --
#
#	The extent window of real data: the hemisphere's sea-ice extent and
#	area for the calendar month shown, one point a year held, with the
#	mean extent of 1981-2010 (the whole span where the data does not
#	cover it) and the linear trends of the extent and the area, per
#	decade in million km^2 and in percent of their means, with their
#	standard errors and 95% intervals.  Years not held and months the
#	archive marks incomplete are gaps, left out of the means and the
#	trends.  It follows the month shown and saves its rows as CSV and
#	its chart as PNG, PDF or SVG, drawn off the screen.  The totals are
#	those of archive extent: where a product flags the pole hole it
#	counts as ice in the extent and is left out of the area; the CDR's
#	producer fills it, and there it is data like any other cell.  The
#	window's text and the CSV file say which.
#
#	Sourced by nivora.tcl after data.tcl.

# extent_rows: the calendar month's rows, as extent_table returns them.
set extent_rows {}
# extent_month: the calendar month of extent_rows, 1 to 12.
set extent_month 0
# extent_scale: the scale of the chart drawn, empty when none is; the
# marker of the year shown moves on it alone.
set extent_scale {}

# Colours of the window's chart.
set EXTENT_COLOURS {
    extent navy  area teal  mean gray50  trend red  areatrend #d95f02
    shown darkorange
}

# view_extent --
#
#	View, Extent and Area: opens the extent window, beside the main
#	window so that it leaves the map in view, or brings it to the front.

proc view_extent {} {
    global data_source
    if {$data_source ne "archive"} {
	return
    }
    if {![winfo exists .extent]} {
	toplevel .extent
	wm title .extent "Extent and Area"
	# The text wraps to the chart's width, so that the window keeps the
	# chart's size and fits beside the main window.
	label .extent.info -justify left -anchor w -wraplength 700
	canvas .extent.plot -width 720 -height 340 -background white
	frame .extent.buttons
	button .extent.buttons.csv -text "Save CSV..." -command extent_save_csv
	button .extent.buttons.png -text "Save Image..." \
		-command {chart_save .extent.plot extent_chart \
		"Save Extent and Area"}
	button .extent.buttons.close -text "Close" -command {destroy .extent}
	::nivora::map::region_selector .extent.buttons
	pack .extent.buttons.close .extent.buttons.png .extent.buttons.csv \
		-side right -padx 4 -pady 4
	pack .extent.info -side top -fill x -padx 8 -pady 4
	pack .extent.buttons -side bottom -fill x
	pack .extent.plot -side top -fill both -expand true
	bind .extent.plot <Configure> {
	    .extent.info configure -wraplength [expr {max(200, %w - 20)}]
	    extent_draw
	}
	bind .extent <<MonthShown>> extent_month_shown
	place_beside_main .extent
    }
    extent_from_selector
    raise .extent
    set ::extent_month 0
    extent_month_shown
}

# extent_table --
#
#	Returns the extent and area of a calendar month in every year the
#	archive holds it: a list of {year extent area incomplete}, in km^2,
#	incomplete 1 for a month the archive marks incomplete; where the
#	archive holds days, each row goes on with the means of the month's
#	daily extent and area (extent_day_means, days.tcl).
#
# Arguments:
#	month	The calendar month, 1 to 12.

proc extent_table {month} {
    set rows {}
    foreach ym [archive months] {
	scan $ym %d-%d y m
	if {$m == $month} {
	    set totals [month_totals_of $ym {*}[::nivora::map::region_options]]
	    lappend rows [list $y [dict get $totals extent] \
		    [dict get $totals area] [month_incomplete $ym] \
		    {*}[extent_day_means $ym]]
	}
    }
    return $rows
}

# extent_summary --
#
#	Returns the means and trends of rows of extent_table, over the
#	complete years: a dict with reference (as reference_years returns),
#	used (the complete years in it), mean and areamean (km^2, empty
#	without a year in the reference), trend and areatrend (as trend_of
#	gives them, in km^2 per decade, empty for fewer than two years),
#	percent and areapercent (per decade, of the means, empty without
#	them), and incomplete (the years left out).
#
# Arguments:
#	rows	The rows.

proc extent_summary {rows} {
    set years {}
    set extents {}
    set areas {}
    set incomplete {}
    foreach row $rows {
	lassign $row y e a partial
	if {$partial} {
	    lappend incomplete $y
	} else {
	    lappend years $y
	    lappend extents $e
	    lappend areas $a
	}
    }
    set all [lmap row $rows {lindex $row 0}]
    set reference [reference_years [lindex $all 0] [lindex $all end]]
    lassign $reference first last
    set base {}
    set areabase {}
    foreach y $years e $extents a $areas {
	if {$y >= $first && $y <= $last} {
	    lappend base $e
	    lappend areabase $a
	}
    }
    set summary [dict create reference $reference used [llength $base] \
	    mean "" areamean "" incomplete $incomplete]
    if {[llength $base] > 0} {
	dict set summary mean [mean $base]
	dict set summary areamean [mean $areabase]
    }
    foreach key {trend areatrend} values [list $extents $areas] \
	    meankey {mean areamean} percent {percent areapercent} {
	set trend [trend_of $years $values]
	dict set summary $key $trend
	set m [dict get $summary $meankey]
	dict set summary $percent [expr {$trend eq "" || $m eq "" || $m == 0
		? "" : [dict get $trend per] / $m * 100}]
    }
    return $summary
}

# extent_month_shown --
#
#	Follows the month shown: a new calendar month reads its totals
#	afresh; a new year only moves the marker.  Data other than real
#	data closes the window.

proc extent_month_shown {} {
    global extent_rows extent_month extent_scale data_source
    if {![winfo exists .extent]} {
	return
    }
    if {$data_source ne "archive"} {
	extent_data_changed
	return
    }
    set month [current_month_number]
    if {$month != $extent_month} {
	set extent_month $month
	set extent_rows [extent_table $month]
    } elseif {$extent_scale ne ""} {
	extent_marker_update
	return
    }
    extent_draw
}

# extent_marker_update --
#
#	Moves the extent chart's marker to the year shown.

proc extent_marker_update {{c .extent.plot} {scale ""}} {
    global extent_scale data_year
    if {$scale eq ""} {
	set scale $extent_scale
    }
    set x [lindex [chart_point $scale $data_year 0] 0]
    $c coords shown $x [dict get $scale y1] $x [dict get $scale y2]
}

# extent_data_changed --
#
#	Closes the extent window when the data it showed is replaced.

proc extent_data_changed {} {
    global extent_rows extent_month
    set extent_rows {}
    set extent_month 0
    month_totals_forget
    destroy .extent
}

bind . <<DataChanged>> {+extent_data_changed}

# extent_trend_text --
#
#	Returns a trend of the extent window in words: "-0.52 million km²
#	per decade (-7.9% of the 1981-2010 mean), standard error ...", or
#	in whole km² as the CSV file's rows give them.
#
# Arguments:
#	summary	A dict of extent_summary.
#	key	trend or areatrend.
#	units	"million" (million km², two decimals) or "km2" (whole km²).

proc extent_trend_text {summary key {units million}} {
    set trend [dict get $summary $key]
    if {$trend eq ""} {
	return "fewer than two complete years"
    }
    set percent [dict get $summary [expr {$key eq "trend"
	    ? "percent" : "areapercent"}]]
    set note ""
    if {$percent ne ""} {
	lassign [dict get $summary reference] first last
	set note [format "(%+.1f%% of the %d-%d mean)" $percent $first $last]
    }
    if {$units eq "km2"} {
	return [trend_text $trend .0f 1 "km\u00b2" $note]
    }
    trend_text $trend .2f 1e-6 "million km\u00b2" $note
}

# extent_info --
#
#	Returns the text over the extent chart: what the totals count and
#	how the products shown treat the pole hole, the mean with the years
#	it rests on, the two trends.

proc extent_info {summary name} {
    set text "$name extent (cells of at least 15%) and area (the ice in\
	    those cells)"
    set pole [pole_hole_text]
    if {$pole ne ""} {
	append text ". $pole"
    }
    append text \n
    set mean [dict get $summary mean]
    set reference [dict get $summary reference]
    if {$mean eq ""} {
	append text "Mean extent [reference_text $reference]: no climatology,\
		no complete year of those is held"
    } else {
	append text "Mean extent [reference_text $reference \
		[dict get $summary used]]: [format %.2f [expr {$mean / 1e6}]]\
		million km\u00b2"
    }
    append text "\nExtent trend: [extent_trend_text $summary trend]"
    append text "\nArea trend: [extent_trend_text $summary areatrend]"
    set incomplete [dict get $summary incomplete]
    if {[llength $incomplete]} {
	append text "\nMarked incomplete (mostly missing), gaps left out of\
		the means and trends: [join $incomplete {, }]"
    }
    return $text
}

# extent_draw --
#
#	Draws the extent window's text and chart from extent_rows.

proc extent_draw {} {
    global extent_rows extent_month extent_scale MONTH_NAMES
    if {![winfo exists .extent]} {
	return
    }
    set c .extent.plot
    $c delete all
    set extent_scale {}
    set name [lindex $MONTH_NAMES [expr {$extent_month - 1}]]
    if {[extent_rows_drawn] eq ""} {
	.extent.info configure -text "No $name held."
	return
    }
    .extent.info configure -text [extent_info \
	    [extent_summary [extent_rows_drawn]] $name][extent_from_text]
    set extent_scale [extent_chart $c]
}

# extent_chart --
#
#	Draws the extent chart from extent_rows on a canvas, to its size:
#	its title, legend and source line, the extent and the area as
#	points joined from year to year and broken at years not held or
#	incomplete, the mean extent, the two trend lines (cut to the
#	plot), and a marker at the year shown.  Returns the chart's scale.
#
# Arguments:
#	c	The canvas.

proc extent_chart {c} {
    global extent_month MONTH_NAMES EXTENT_COLOURS
    global data_info HEMISPHERE_NAMES
    $c delete all
    set name [lindex $MONTH_NAMES [expr {$extent_month - 1}]]
    set extent_rows [extent_rows_drawn]
    set summary [extent_summary $extent_rows]
    set years {}
    set extents {}
    set areas {}
    set previous ""
    foreach row $extent_rows {
	lassign $row y e a partial
	if {$previous ne "" && $y != $previous + 1} {
	    lappend years [expr {$previous + 1}]
	    lappend extents ""
	    lappend areas ""
	}
	set previous $y
	lappend years $y
	lappend extents [expr {$partial ? "" : $e / 1e6}]
	lappend areas [expr {$partial ? "" : $a / 1e6}]
    }
    set values [lsearch -all -inline -not -exact $extents ""]
    set top [expr {ceil([tcl::mathfunc::max {*}$values 1])}]
    set first [lindex $extent_rows 0 0]
    set last [lindex $extent_rows end 0]
    set hemisphere [dict get $HEMISPHERE_NAMES [dict get $data_info hemisphere]]
    set scale [chart_axes $c [expr {$first - 1}] [expr {$last + 1}] 0 $top \
	    "Year" "Extent and area (million km\u00b2)" \
	    "$hemisphere sea-ice extent and area, $name" [source_line]]
    $c create line 0 0 0 0 -fill [dict get $EXTENT_COLOURS shown] -dash . \
	    -tags shown
    set x1 [dict get $scale x1]
    set x2 [dict get $scale x2]
    set mean [dict get $summary mean]
    if {$mean ne ""} {
	set ym [lindex [chart_point $scale 0 [expr {$mean / 1e6}]] 1]
	$c create line $x1 $ym $x2 $ym -fill [dict get $EXTENT_COLOURS mean] \
		-dash -
    }
    foreach series [list $extents $areas] key {extent area} {
	set colour [dict get $EXTENT_COLOURS $key]
	foreach y $years v $series {
	    if {$v eq ""} {
		continue
	    }
	    lassign [chart_point $scale $y $v] x yy
	    $c create rectangle [expr {$x - 2}] [expr {$yy - 2}] \
		    [expr {$x + 2}] [expr {$yy + 2}] -outline $colour \
		    -fill $colour
	}
	chart_runs $c $scale $years $series [list -fill $colour]
    }
    foreach key {trend areatrend} {
	set trend [dict get $summary $key]
	if {$trend eq ""} {
	    continue
	}
	set a [expr {[dict get $trend per] / 10 / 1e6}]
	set b [expr {[dict get $trend intercept] / 1e6}]
	chart_trend_line $c $scale $a $b [dict get $trend first] \
		[dict get $trend last] 0 $top \
		[list -fill [dict get $EXTENT_COLOURS $key] -width 2]
    }
    set legend [list [list point [dict get $EXTENT_COLOURS extent] extent] \
	    [list point [dict get $EXTENT_COLOURS area] area]]
    if {$mean ne ""} {
	lassign [dict get $summary reference] rfirst rlast
	lappend legend [list dash [dict get $EXTENT_COLOURS mean] \
		"mean extent $rfirst-$rlast"]
    }
    lappend legend [list line [dict get $EXTENT_COLOURS trend] "extent trend"] \
	    [list line [dict get $EXTENT_COLOURS areatrend] "area trend"] \
	    [list dash [dict get $EXTENT_COLOURS shown] "year shown"]
    chart_legend $c $scale $legend
    extent_marker_update $c $scale
    return $scale
}

# extent_csv --
#
#	Returns the extent window's rows as CSV: comment lines naming the
#	data, the month, the units, the mean and both trends, then
#	"year,extent,area" and a row a year, in km^2 rounded to whole km^2.

proc extent_csv {} {
    global extent_rows extent_month MONTH_NAMES
    set name [lindex $MONTH_NAMES [expr {$extent_month - 1}]]
    set summary [extent_summary [extent_rows_drawn]]
    set units "Units: km\u00b2; extent the area of the cells of at least\
	    15%, area the ice in those cells"
    set pole [pole_hole_text]
    if {$pole ne ""} {
	append units ". $pole"
    }
    set lines [list "Extent and area: [source_text]" "Month: $name" $units]
    set reference [dict get $summary reference]
    if {[dict get $summary mean] eq ""} {
	lappend lines "Mean extent [reference_text $reference]: no\
		climatology, no complete year of those is held"
    } else {
	lappend lines [format "Mean extent %s: %.0f km\u00b2; mean area: %.0f\
		km\u00b2" [reference_text $reference [dict get $summary used]] \
		[dict get $summary mean] [dict get $summary areamean]]
    }
    lappend lines "Extent trend: [extent_trend_text $summary trend km2]" \
	    "Area trend: [extent_trend_text $summary areatrend km2]"
    set incomplete [dict get $summary incomplete]
    if {[llength $incomplete]} {
	lappend lines "Years marked incomplete (mostly missing), left out of\
		the means and trends: [join $incomplete {, }]"
    }
    lappend lines {*}[extent_from_comments]
    set csv [comment_lines $lines]
    set daily [expr {[llength [lindex $extent_rows 0]] > 4}]
    append csv [expr {$daily ? "year,extent,area,daily_extent,daily_area\n"
	    : "year,extent,area\n"}]
    foreach row $extent_rows {
	lassign $row y e a partial de da
	append csv [format "%d,%.0f,%.0f" $y $e $a]
	if {$daily} {
	    foreach v [list $de $da] {
		append csv , [expr {$v eq "" ? "" : [format %.0f $v]}]
	    }
	}
	append csv \n
    }
    return $csv
}

# extent_save_csv --
#
#	Saves the extent window's rows as CSV in a file chosen by the user.

proc extent_save_csv {} {
    save_as .extent "Save Extent and Area" csv [list write_text_of extent_csv]
}
