# record.tcl --
#
#	The record window of real data: every month the archive holds at
#	the point picked, as a line over the years, with the monthly
#	climatology (1981-2010 where the data covers it, else the whole
#	span), an Anomaly switch (value minus climatology) and, for the
#	calendar month shown, the linear trend in percentage points per
#	decade over the years with a value.  It follows the point and the
#	month shown, and saves its rows as CSV and its chart as PNG.
#
#	Sourced by nivora.tcl after realdata.tcl.

# record_anomaly: 1 while the window plots the anomaly.
set record_anomaly 0
# record_rows: the rows of the point shown, as record_table returns them.
set record_rows {}
# record_reference: the climatology's years, as reference_years returns.
set record_reference {}
# record_point: the cell of record_rows, "column row", empty when none.
set record_point {}
# record_scale: the scale of the chart drawn, record_month its calendar
# month; the marker of the month shown moves on them alone.
set record_scale {}
set record_month 0

# Colours of the window's chart.
set RECORD_COLOURS {
    value navy  climatology gray50  month red  shown #ffd08a
}

# view_record --
#
#	View, Point Record: opens the record window of the point picked, or
#	brings it to the front.

proc view_record {} {
    global data_source record_anomaly
    if {$data_source ne "archive"} {
	return
    }
    if {![winfo exists .record]} {
	toplevel .record
	wm title .record "Point Record"
	label .record.info -justify left -anchor w
	canvas .record.plot -width 720 -height 320 -background white
	frame .record.buttons
	checkbutton .record.buttons.anomaly -text "Anomaly" \
		-variable record_anomaly -command record_draw
	button .record.buttons.csv -text "Save CSV..." -command record_save_csv
	button .record.buttons.png -text "Save PNG..." \
		-command {chart_save_png .record.plot "Save Point Record"}
	button .record.buttons.close -text "Close" -command {destroy .record}
	pack .record.buttons.anomaly -side left -padx 4
	pack .record.buttons.close .record.buttons.png .record.buttons.csv \
		-side right -padx 4 -pady 4
	pack .record.info -side top -fill x -padx 8 -pady 4
	pack .record.buttons -side bottom -fill x
	pack .record.plot -side top -fill both -expand true
	bind .record.plot <Configure> record_draw
    }
    raise .record
    set ::record_point {}
    record_point_shown
}

# record_table --
#
#	Returns the rows of a cell's series: one a month held, each
#	{YYYY-MM value climatology anomaly}, the value a percentage or the
#	word of its class, the climatology the mean of the calendar month's
#	percentages over the reference years (empty when there are none),
#	the anomaly the value minus the climatology (empty unless both are
#	numbers).
#
# Arguments:
#	series		A flat list YYYY-MM code ... as archive series gives.
#	reference	The reference years, as reference_years returns.

proc record_table {series reference} {
    global CLASS_WORDS
    lassign $reference first last
    for {set m 1} {$m <= 12} {incr m} {
	set base($m) {}
    }
    foreach {ym code} $series {
	scan $ym %d-%d year month
	if {[string is integer -strict $code]
		&& $year >= $first && $year <= $last} {
	    lappend base($month) $code
	}
    }
    for {set m 1} {$m <= 12} {incr m} {
	set clim($m) [expr {[llength $base($m)] ? [mean $base($m)] : ""}]
    }
    set rows {}
    foreach {ym code} $series {
	scan $ym %d-%d year month
	set c $clim($month)
	if {[string is integer -strict $code]} {
	    set value $code
	    set anomaly [expr {$c eq "" ? "" : $code - $c}]
	} else {
	    set value [dict get $CLASS_WORDS $code]
	    set anomaly ""
	}
	lappend rows [list $ym $value $c $anomaly]
    }
    return $rows
}

# record_trend --
#
#	Returns the linear trend of a calendar month in rows of
#	record_table: {slope first last intercept}, the slope in percentage
#	points per decade over the years first to last with a percentage
#	(the line's value in year y is slope / 10 * y + intercept), or the
#	empty list when fewer than two years have one.
#
# Arguments:
#	rows	The rows.
#	month	The calendar month, 1 to 12.

proc record_trend {rows month} {
    set xs {}
    set ys {}
    foreach row $rows {
	lassign $row ym value
	scan $ym %d-%d y m
	if {$m == $month && [string is integer -strict $value]} {
	    lappend xs $y
	    lappend ys $value
	}
    }
    set fit [linear_fit $xs $ys]
    if {$fit eq ""} {
	return {}
    }
    lassign $fit slope intercept
    list [expr {10 * $slope}] [lindex $xs 0] [lindex $xs end] $intercept
}

# record_point_shown --
#
#	Brings the record window, when open, up to the point picked.

proc record_point_shown {} {
    global record_rows record_reference record_point data_source show_marker
    global mark_x mark_y
    if {![winfo exists .record]} {
	return
    }
    # The same cell again (a new year shown): its rows stand.
    if {$show_marker && $record_point eq "$mark_x $mark_y"} {
	return
    }
    set record_rows {}
    set record_point {}
    if {$data_source eq "archive" && $show_marker} {
	set record_point "$mark_x $mark_y"
	set months [archive months]
	set record_reference [reference_years \
		[scan [lindex $months 0] %d] [scan [lindex $months end] %d]]
	set record_rows [record_table [archive series $mark_x $mark_y] \
		$record_reference]
    }
    record_draw
}

# record_month_shown --
#
#	Follows the month shown: its trend and its marker.  Another year of
#	the same calendar month only moves the marker.

proc record_month_shown {} {
    global record_month record_rows
    if {![winfo exists .record]} {
	return
    }
    if {$record_rows ne "" && [current_month_number] == $record_month} {
	record_marker_update
    } else {
	record_draw
    }
}

# record_marker_update --
#
#	Moves the record chart's marker to the month shown.

proc record_marker_update {} {
    global record_scale data_year
    set c .record.plot
    set t [expr {$data_year + ([current_month_number] - 0.5) / 12.0}]
    set x [lindex [chart_point $record_scale $t 0] 0]
    $c coords shown $x [dict get $record_scale y1] $x \
	    [dict get $record_scale y2]
}

# record_data_changed --
#
#	Closes the record window when the data it showed is replaced.

proc record_data_changed {} {
    global record_point
    set record_point {}
    destroy .record
}

# record_draw --
#
#	Draws the record window's chart and text from record_rows: the
#	values (or anomalies) as a line, the climatology, the points of the
#	calendar month shown with their trend line (within the axis' 0 to
#	100 %), and a marker of the month shown.

proc record_draw {} {
    global record_rows record_reference record_anomaly mark_x mark_y
    global data_year image_list RECORD_COLOURS MONTH_NAMES
    global record_scale record_month
    if {![winfo exists .record]} {
	return
    }
    set c .record.plot
    $c delete all
    set record_month 0
    if {$record_rows eq ""} {
	.record.info configure -text "Pick a location on the map."
	return
    }
    set month [current_month_number]
    set trend [record_trend $record_rows $month]
    lassign [geo_of $mark_x $mark_y] lon lat
    set text "Column $mark_x, row $mark_y: [location_text $lon $lat]\n"
    append text "Climatology [reference_text $record_reference]\n"
    append text "[lindex $MONTH_NAMES [expr {$month - 1}]] trend: "
    if {$trend eq ""} {
	append text "fewer than two years with a value"
    } else {
	lassign $trend slope first last
	append text [format "%+.2f percentage points per decade, %d-%d" \
		$slope $first $last]
    }
    .record.info configure -text $text

    # Times as fractional years, the month in its middle.
    set times {}
    set ys {}
    set clims {}
    foreach row $record_rows {
	lassign $row ym value clim anomaly
	scan $ym %d-%d y m
	lappend times [expr {$y + ($m - 0.5) / 12.0}]
	if {$record_anomaly} {
	    lappend ys $anomaly
	    lappend clims [expr {$clim eq "" ? "" : 0}]
	} else {
	    lappend ys [expr {[string is integer -strict $value] ? $value : ""}]
	    lappend clims $clim
	}
    }
    set first [expr {floor([lindex $times 0])}]
    set last [expr {floor([lindex $times end]) + 1}]
    if {$record_anomaly} {
	set top 10
	foreach v $ys {
	    if {$v ne "" && abs($v) > $top} {
		set top [expr {abs($v)}]
	    }
	}
	set top [expr {10 * ceil($top / 10.0)}]
	set scale [chart_axes $c $first $last -$top $top "Year" \
		"Anomaly (percentage points)"]
    } else {
	set scale [chart_axes $c $first $last 0 100 "Year" \
		"Concentration (%)"]
    }
    chart_runs $c $scale $times $clims \
	    [list -fill [dict get $RECORD_COLOURS climatology] -dash -]
    chart_runs $c $scale $times $ys \
	    [list -fill [dict get $RECORD_COLOURS value]]

    # The calendar month shown: its points and its trend.
    set colour [dict get $RECORD_COLOURS month]
    foreach t $times v $ys row $record_rows {
	scan [lindex $row 0] %d-%d y m
	if {$m == $month && $v ne ""} {
	    lassign [chart_point $scale $t $v] x yy
	    $c create rectangle [expr {$x - 2}] [expr {$yy - 2}] \
		    [expr {$x + 2}] [expr {$yy + 2}] -outline $colour \
		    -fill $colour
	}
    }
    if {$trend ne "" && !$record_anomaly} {
	lassign $trend slope tfirst tlast b
	set a [expr {$slope / 10}]
	set span [line_span $a $b $tfirst $tlast 0 100]
	if {$span ne ""} {
	    lassign $span ya yb
	    set ta [expr {$ya + ($month - 0.5) / 12.0}]
	    set tb [expr {$yb + ($month - 0.5) / 12.0}]
	    $c create line {*}[chart_point $scale $ta [expr {$a * $ya + $b}]] \
		    {*}[chart_point $scale $tb [expr {$a * $yb + $b}]] \
		    -fill $colour -width 2
	}
    }

    # The month shown: a band behind the lines, which cross it.
    $c create line 0 0 0 0 -fill [dict get $RECORD_COLOURS shown] -width 5 \
	    -tags shown
    $c lower shown
    set record_scale $scale
    set record_month $month
    record_marker_update
}

# chart_runs --
#
#	Draws a series as lines joining its consecutive values; an empty
#	value breaks the line.
#
# Arguments:
#	c	The canvas.
#	scale	The chart's scale.
#	xs ys	The series; ys may hold empty strings.
#	options	Options of the line items.

proc chart_runs {c scale xs ys options} {
    set run {}
    foreach x $xs y $ys {
	if {$y eq ""} {
	    if {[llength $run] >= 4} {
		$c create line {*}$run {*}$options
	    }
	    set run {}
	} else {
	    lappend run {*}[chart_point $scale $x $y]
	}
    }
    if {[llength $run] >= 4} {
	$c create line {*}$run {*}$options
    }
}

# record_csv --
#
#	Returns the record as CSV: "date,value,climatology,anomaly", then a
#	row a month, numbers with one decimal, classes as words.

proc record_csv {} {
    global record_rows
    set csv "date,value,climatology,anomaly\n"
    foreach row $record_rows {
	lassign $row ym value clim anomaly
	if {$clim ne ""} {
	    set clim [format %.1f $clim]
	}
	if {$anomaly ne ""} {
	    set anomaly [format %.1f $anomaly]
	}
	append csv "$ym,$value,$clim,$anomaly\n"
    }
    return $csv
}

# record_save_csv --
#
#	Saves the record as CSV in a file chosen by the user.

proc record_save_csv {} {
    save_as .record "Save Point Record" csv [list write_text_of record_csv]
}
