# extent.tcl --
#
#	The extent window of real data: the hemisphere's sea-ice extent and
#	area for the calendar month shown, one point a year held, with the
#	mean extent of 1981-2010 (the whole span where the data does not
#	cover it) and the linear trend of the extent in km^2 per decade and
#	in percent of that mean per decade.  It follows the month shown and
#	saves its rows as CSV and its chart as PNG.  The totals are those of archive extent: the
#	pole hole counts as ice in the extent and is left out of the area.
#
#	Sourced by nivora.tcl after realdata.tcl.

# extent_rows: the calendar month's rows, as extent_table returns them.
set extent_rows {}
# extent_month: the calendar month of extent_rows, 1 to 12.
set extent_month 0
# extent_scale: the scale of the chart drawn, empty when none is; the
# marker of the year shown moves on it alone.
set extent_scale {}

# Colours of the window's chart.
set EXTENT_COLOURS {
    extent navy  area teal  mean gray50  trend red  shown darkorange
}

# view_extent --
#
#	View, Extent and Area: opens the extent window, or brings it to the
#	front.

proc view_extent {} {
    global data_source
    if {$data_source ne "archive"} {
	return
    }
    if {![winfo exists .extent]} {
	toplevel .extent
	wm title .extent "Extent and Area"
	label .extent.info -justify left -anchor w
	canvas .extent.plot -width 720 -height 320 -background white
	frame .extent.buttons
	button .extent.buttons.csv -text "Save CSV..." -command extent_save_csv
	button .extent.buttons.png -text "Save PNG..." \
		-command {chart_save_png .extent.plot "Save Extent and Area"}
	button .extent.buttons.close -text "Close" -command {destroy .extent}
	region_selector .extent.buttons
	pack .extent.buttons.close .extent.buttons.png .extent.buttons.csv \
		-side right -padx 4 -pady 4
	pack .extent.info -side top -fill x -padx 8 -pady 4
	pack .extent.buttons -side bottom -fill x
	pack .extent.plot -side top -fill both -expand true
	bind .extent.plot <Configure> extent_draw
    }
    raise .extent
    set ::extent_month 0
    extent_month_shown
}

# extent_table --
#
#	Returns the extent and area of a calendar month in every year the
#	archive holds it: a list of {year extent area}, in km^2.
#
# Arguments:
#	month	The calendar month, 1 to 12.

proc extent_table {month} {
    set rows {}
    foreach ym [archive months] {
	scan $ym %d-%d y m
	if {$m == $month} {
	    set totals [archive extent $ym {*}[region_options]]
	    lappend rows [list $y [dict get $totals extent] \
		    [dict get $totals area]]
	}
    }
    return $rows
}

# extent_summary --
#
#	Returns the mean line and the trend of rows of extent_table: a dict
#	with reference (as reference_years returns), mean (km^2, empty
#	without a year in the reference), and, with two years or more,
#	trend (km^2 per decade), percent (per decade, of the mean), first
#	and last (the years), intercept (the line is trend / 10 * year +
#	intercept).
#
# Arguments:
#	rows	The rows.

proc extent_summary {rows} {
    set years [lmap row $rows {lindex $row 0}]
    set extents [lmap row $rows {lindex $row 1}]
    set reference [reference_years [lindex $years 0] [lindex $years end]]
    lassign $reference first last
    set base {}
    foreach y $years e $extents {
	if {$y >= $first && $y <= $last} {
	    lappend base $e
	}
    }
    set summary [dict create reference $reference mean ""]
    if {[llength $base] > 0} {
	dict set summary mean [mean $base]
    }
    set fit [linear_fit $years $extents]
    if {$fit ne ""} {
	lassign $fit slope intercept
	dict set summary trend [expr {10 * $slope}]
	dict set summary first [lindex $years 0]
	dict set summary last [lindex $years end]
	dict set summary intercept $intercept
	set mean [dict get $summary mean]
	dict set summary percent \
		[expr {$mean eq "" || $mean == 0 ? "" : 1000 * $slope / $mean}]
    }
    return $summary
}

# extent_month_shown --
#
#	Follows the month shown: a new calendar month reads its totals
#	afresh; a new year only moves the marker.

proc extent_month_shown {} {
    global extent_rows extent_month extent_scale data_source
    if {![winfo exists .extent] || $data_source ne "archive"} {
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

proc extent_marker_update {} {
    global extent_scale data_year
    set x [lindex [chart_point $extent_scale $data_year 0] 0]
    .extent.plot coords shown $x [dict get $extent_scale y1] $x \
	    [dict get $extent_scale y2]
}

# extent_data_changed --
#
#	Closes the extent window when the data it showed is replaced.

proc extent_data_changed {} {
    destroy .extent
}

# extent_draw --
#
#	Draws the extent window's chart and text from extent_rows.

proc extent_draw {} {
    global extent_rows extent_month extent_scale MONTH_NAMES EXTENT_COLOURS
    if {![winfo exists .extent]} {
	return
    }
    set c .extent.plot
    $c delete all
    set extent_scale {}
    set name [lindex $MONTH_NAMES [expr {$extent_month - 1}]]
    if {$extent_rows eq ""} {
	.extent.info configure -text "No $name held."
	return
    }
    set summary [extent_summary $extent_rows]
    set text "$name extent (cells of at least 15%, the pole hole counted\
	    as ice) and area (the pole hole left out)\n"
    set mean [dict get $summary mean]
    append text "Mean extent [reference_text [dict get $summary reference]]:\
	    [format %.2f [expr {$mean / 1e6}]] million km\u00b2\n"
    if {[dict exists $summary trend]} {
	append text [format "Extent trend: %+.0f km\u00b2 per decade" \
		[dict get $summary trend]]
	if {[dict get $summary percent] ne ""} {
	    append text [format " (%+.2f %% per decade)" \
		    [dict get $summary percent]]
	}
	append text ", [dict get $summary first]-[dict get $summary last]"
    } else {
	append text "Extent trend: fewer than two years"
    }
    .extent.info configure -text $text

    set years [lmap row $extent_rows {lindex $row 0}]
    set extents [lmap row $extent_rows {expr {[lindex $row 1] / 1e6}}]
    set areas [lmap row $extent_rows {expr {[lindex $row 2] / 1e6}}]
    set top [expr {ceil([tcl::mathfunc::max {*}$extents 1])}]
    set scale [chart_axes $c [expr {[lindex $years 0] - 1}] \
	    [expr {[lindex $years end] + 1}] 0 $top "Year" \
	    "Extent and area (million km\u00b2)"]
    foreach series [list $extents $areas] key {extent area} {
	set colour [dict get $EXTENT_COLOURS $key]
	set points {}
	foreach y $years v $series {
	    lassign [chart_point $scale $y $v] x yy
	    lappend points $x $yy
	    $c create rectangle [expr {$x - 2}] [expr {$yy - 2}] \
		    [expr {$x + 2}] [expr {$yy + 2}] -outline $colour \
		    -fill $colour
	}
	if {[llength $points] >= 4} {
	    $c create line {*}$points -fill $colour
	}
    }
    set x1 [dict get $scale x1]
    set x2 [dict get $scale x2]
    set ym [lindex [chart_point $scale 0 [expr {$mean / 1e6}]] 1]
    $c create line $x1 $ym $x2 $ym -fill [dict get $EXTENT_COLOURS mean] \
	    -dash -
    if {[dict exists $summary trend]} {
	set a [expr {[dict get $summary trend] / 10}]
	set b [dict get $summary intercept]
	set ends {}
	foreach y [list [dict get $summary first] [dict get $summary last]] {
	    lappend ends {*}[chart_point $scale $y [expr {($a * $y + $b) / 1e6}]]
	}
	$c create line {*}$ends -fill [dict get $EXTENT_COLOURS trend] -width 2
    }
    $c create line 0 0 0 0 -fill [dict get $EXTENT_COLOURS shown] -dash . \
	    -tags shown
    set extent_scale $scale
    extent_marker_update
    $c create text [expr {$x2 - 4}] [expr {[dict get $scale y2] + 2}] \
	    -anchor ne -justify right -fill [dict get $EXTENT_COLOURS extent] \
	    -text "extent" -tags key
    $c create text [expr {$x2 - 4}] [expr {[dict get $scale y2] + 16}] \
	    -anchor ne -justify right -fill [dict get $EXTENT_COLOURS area] \
	    -text "area" -tags key
}

# extent_csv --
#
#	Returns the extent window's rows as CSV: "year,extent,area", then a
#	row a year, in km^2 rounded to whole km^2.

proc extent_csv {} {
    global extent_rows
    set csv "year,extent,area\n"
    foreach row $extent_rows {
	lassign $row y e a
	append csv [format "%d,%.0f,%.0f\n" $y $e $a]
    }
    return $csv
}

# extent_save_csv --
#
#	Saves the extent window's rows as CSV in a file chosen by the user.

proc extent_save_csv {} {
    save_as .extent "Save Extent and Area" csv [list write_text_of extent_csv]
}
