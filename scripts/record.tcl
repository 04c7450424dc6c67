# record.tcl --
#
#	The record window of real data: every month the archive holds at
#	the point picked, as a line over the years, with the monthly
#	climatology (1981-2010 where the data covers it, else the whole
#	span), an Anomaly switch (value minus climatology) and, for the
#	calendar month shown, the linear trend in percentage points per
#	decade over the years with a value, with its standard error and
#	95% interval.  Months the archive marks incomplete are gaps, left
#	out of the climatology and the trend.  It follows the point and the
#	month shown, and saves its rows as CSV and its chart as PNG, PDF or
#	SVG, drawn off the screen.
#
#	Sourced by nivora.tcl after data.tcl.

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
    value navy  climatology #d95f02  month red  shown #ffd08a
}

# view_record --
#
#	View, Point Record: opens the record window of the point picked,
#	beside the main window so that it leaves the map in view, or brings
#	it to the front.

proc view_record {} {
    global data_source record_anomaly
    if {$data_source ne "archive"} {
	return
    }
    if {![winfo exists .record]} {
	toplevel .record
	wm title .record "Point Record"
	# The text wraps to the chart's width, so that the window keeps the
	# chart's size and fits beside the main window.
	label .record.info -justify left -anchor w -wraplength 700
	canvas .record.plot -width 720 -height 320 -background white
	frame .record.buttons
	checkbutton .record.buttons.anomaly -text "Anomaly" \
		-variable record_anomaly -command record_draw
	button .record.buttons.csv -text "Save CSV..." -command record_save_csv
	button .record.buttons.png -text "Save Image..." \
		-command record_save_image
	button .record.buttons.close -text "Close" -command {destroy .record}
	pack .record.buttons.anomaly -side left -padx 4
	pack .record.buttons.close .record.buttons.png .record.buttons.csv \
		-side right -padx 4 -pady 4
	pack .record.info -side top -fill x -padx 8 -pady 4
	pack .record.buttons -side bottom -fill x
	pack .record.plot -side top -fill both -expand true
	bind .record.plot <Configure> {
	    .record.info configure -wraplength [expr {max(200, %w - 20)}]
	    record_draw
	}
	bind .record <<PointShown>> record_point_shown
	bind .record <<MonthShown>> record_month_shown
	place_beside_main .record
    }
    raise .record
    set ::record_point {}
    record_point_shown
}

# record_table --
#
#	Returns the rows of a cell's series: one a month held, each
#	{YYYY-MM value climatology anomaly incomplete}, the value a
#	percentage or the word of its class, the climatology the mean of
#	the calendar month's percentages over the reference years (empty
#	when there are none), the anomaly the value minus the climatology
#	(empty unless both are numbers), incomplete 1 for a month the
#	archive marks incomplete.  Incomplete months are left out of the
#	climatology.
#
# Arguments:
#	series		A flat list YYYY-MM code ... as archive series gives.
#	reference	The reference years, as reference_years returns.
#	incomplete	The months (YYYY-MM) marked incomplete.

proc record_table {series reference {incomplete {}}} {
    global CLASS_WORDS
    lassign $reference first last
    for {set m 1} {$m <= 12} {incr m} {
	set base($m) {}
    }
    foreach {ym code} $series {
	scan $ym %d-%d year month
	if {[string is integer -strict $code] && $ym ni $incomplete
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
	lappend rows [list $ym $value $c $anomaly [expr {$ym in $incomplete}]]
    }
    return $rows
}

# record_usable --
#
#	Returns 1 when a row of record_table counts in the climatology and
#	the trend: a percentage of a complete month.

proc record_usable {row} {
    expr {[string is integer -strict [lindex $row 1]] && ![lindex $row 4]}
}

# record_climatology_years --
#
#	Returns how many years of the reference period the climatology of a
#	calendar month rests on.
#
# Arguments:
#	rows		The rows of record_table.
#	reference	The reference years.
#	month		The calendar month, 1 to 12.

proc record_climatology_years {rows reference month} {
    lassign $reference first last
    set n 0
    foreach row $rows {
	scan [lindex $row 0] %d-%d y m
	if {$m == $month && $y >= $first && $y <= $last && [record_usable $row]} {
	    incr n
	}
    }
    return $n
}

# record_trend --
#
#	Returns the linear trend of a calendar month in rows of
#	record_table, in percentage points per decade over the complete
#	years with a percentage, as trend_of gives it, or the empty list
#	when fewer than two years have one.
#
# Arguments:
#	rows	The rows.
#	month	The calendar month, 1 to 12.

proc record_trend {rows month} {
    set xs {}
    set ys {}
    foreach row $rows {
	scan [lindex $row 0] %d-%d y m
	if {$m == $month && [record_usable $row]} {
	    lappend xs $y
	    lappend ys [lindex $row 1]
	}
    }
    trend_of $xs $ys
}

# record_cell_classes --
#
#	Returns the class words of a cell whose rows of record_table hold
#	no percentage in any month (land, coast, lake, the pole hole or
#	no data throughout), in the order first met; empty when a month
#	has a value.
#
# Arguments:
#	rows	The rows.

proc record_cell_classes {rows} {
    set classes {}
    foreach row $rows {
	set value [lindex $row 1]
	if {[string is integer -strict $value]} {
	    return {}
	}
	if {$value ni $classes} {
	    lappend classes $value
	}
    }
    return $classes
}

# record_no_value_text --
#
#	Returns the sentence that stands in the record window in place of a
#	chart for a cell without a value in any month: what the cell is.
#
# Arguments:
#	classes	The cell's class words, as record_cell_classes returns.

proc record_no_value_text {classes} {
    if {[llength $classes] == 1} {
	set class [lindex $classes 0]
	set text "[string toupper $class 0 0]: this cell has no sea-ice\
		concentration in any month held"
	if {$class eq "pole hole"} {
	    append text " (never seen by the satellite; counted as ice in the\
		    extent, left out of the area)"
	}
	return "$text."
    }
    return "No sea-ice concentration at this cell in any month held\
	    ([join $classes {, }])."
}

# record_mode_text --
#
#	Returns the line that names the map's mode shown in the main
#	window, which the record's own chart does not follow: it always
#	plots the concentration, or its anomaly from the record's
#	climatology with the Anomaly switch.

proc record_mode_text {} {
    set text "Map shown: [string tolower [::nivora::map::mode_title]]"
    if {[::nivora::map::mode] eq "difference"} {
	append text " from [::nivora::map::reference_text]"
    }
    return $text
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
	set incomplete {}
	foreach ym $months {
	    if {[month_incomplete $ym]} {
		lappend incomplete $ym
	    }
	}
	set record_rows [record_table [archive series $mark_x $mark_y] \
		$record_reference $incomplete]
    }
    record_draw
}

# record_month_shown --
#
#	Follows the month shown: its trend, its marker and the map's mode.
#	Another year of the same calendar month only moves the marker and
#	renews the text.  Data other than
#	real data closes the window.

proc record_month_shown {} {
    global record_month record_rows record_scale data_source
    if {![winfo exists .record]} {
	return
    }
    if {$data_source ne "archive"} {
	record_data_changed
    } elseif {$record_rows ne "" && $record_scale ne ""
	    && [current_month_number] == $record_month} {
	# The text names the map's mode, whose reference follows the year.
	.record.info configure -text [record_info]
	record_marker_update
    } else {
	record_draw
    }
}

# record_marker_update --
#
#	Moves the record chart's marker to the month shown.

proc record_marker_update {{c .record.plot} {scale ""}} {
    global record_scale data_year
    if {$scale eq ""} {
	set scale $record_scale
    }
    set t [expr {$data_year + ([current_month_number] - 0.5) / 12.0}]
    set x [lindex [chart_point $scale $t 0] 0]
    $c coords shown $x [dict get $scale y1] $x [dict get $scale y2]
}

# record_data_changed --
#
#	Closes the record window when the data it showed is replaced.

proc record_data_changed {} {
    global record_point record_rows
    set record_point {}
    set record_rows {}
    month_totals_forget
    destroy .record
}

bind . <<DataChanged>> {+record_data_changed}

# record_info --
#
#	Returns the text over the record chart: the cell and its location,
#	the climatology with the years it rests on, the trend of the
#	calendar month shown with its standard error and 95% interval, and
#	the map's mode.  A cell without a value in any month is said to be
#	what it is (land, coast, lake, ...) instead.

proc record_info {} {
    global record_rows record_reference mark_x mark_y MONTH_NAMES
    set month [current_month_number]
    set name [lindex $MONTH_NAMES [expr {$month - 1}]]
    lassign [geo_of $mark_x $mark_y] lon lat
    set text "Column $mark_x, row $mark_y: [location_text $lon $lat]\n"
    set classes [record_cell_classes $record_rows]
    if {$classes ne ""} {
	return "$text[record_no_value_text $classes]\n[record_mode_text]"
    }
    set used [record_climatology_years $record_rows $record_reference $month]
    if {$used == 0} {
	append text "Climatology [reference_text $record_reference]: none,\
		no $name with a value in those years"
    } else {
	append text "Climatology [reference_text $record_reference $used]"
    }
    append text "\n$name trend: "
    set trend [record_trend $record_rows $month]
    if {$trend eq ""} {
	append text "fewer than two years with a value"
    } else {
	append text [trend_text $trend .2f 1 "percentage points"]
    }
    set incomplete [llength [lsearch -all -index 4 $record_rows 1]]
    if {$incomplete == 1} {
	append text "\n1 month marked incomplete (mostly missing): shown as a\
		gap, left out of the climatology and the trend"
    } elseif {$incomplete > 1} {
	append text "\n$incomplete months marked incomplete (mostly missing):\
		shown as gaps, left out of the climatology and the trend"
    }
    append text "\n[record_mode_text]"
    return $text
}

# record_draw --
#
#	Draws the record window's text and chart from record_rows; a cell
#	without a value in any month gets the sentence saying what it is in
#	place of an empty chart.

proc record_draw {} {
    global record_rows record_scale record_month
    if {![winfo exists .record]} {
	return
    }
    set c .record.plot
    $c delete all
    set record_month 0
    set record_scale {}
    if {$record_rows eq ""} {
	.record.info configure -text "Pick a location on the map."
	return
    }
    .record.info configure -text [record_info]
    set classes [record_cell_classes $record_rows]
    if {$classes ne ""} {
	$c create text [expr {[winfo width $c] / 2}] \
		[expr {[winfo height $c] / 2}] -anchor center -justify center \
		-width [expr {max(100, [winfo width $c] - 40)}] \
		-text [record_no_value_text $classes] -tags novalue
	return
    }
    set record_scale [record_chart $c]
    set record_month [current_month_number]
}

# record_chart --
#
#	Draws the record chart from record_rows on a canvas, to its size:
#	its title, legend and source line, the values (or anomalies) as a
#	line broken at months not held or incomplete, the climatology over
#	them, the points of the calendar month shown with their trend line
#	(cut to the plot), and a band at the month shown.  Returns the
#	chart's scale.
#
# Arguments:
#	c	The canvas.

proc record_chart {c} {
    global record_rows record_reference record_anomaly mark_x mark_y
    global RECORD_COLOURS MONTH_NAMES
    $c delete all
    set month [current_month_number]
    set name [lindex $MONTH_NAMES [expr {$month - 1}]]
    set trend [record_trend $record_rows $month]

    # Times as fractional years, the month in its middle; a month not
    # held breaks the lines.
    set times {}
    set ys {}
    set clims {}
    set previous ""
    foreach row $record_rows {
	lassign $row ym value clim anomaly incomplete
	scan $ym %d-%d y m
	set index [expr {12 * $y + $m - 1}]
	if {$previous ne "" && $index != $previous + 1} {
	    lappend times [expr {($previous + 0.5) / 12.0 + 1 / 12.0}]
	    lappend ys ""
	    lappend clims ""
	}
	set previous $index
	lappend times [expr {$y + ($m - 0.5) / 12.0}]
	set usable [record_usable $row]
	if {$record_anomaly} {
	    lappend ys [expr {$usable ? $anomaly : ""}]
	    lappend clims [expr {$clim eq "" ? "" : 0}]
	} else {
	    lappend ys [expr {$usable ? $value : ""}]
	    lappend clims $clim
	}
    }
    set first [expr {floor([lindex $times 0])}]
    set last [expr {floor([lindex $times end]) + 1}]
    lassign [geo_of $mark_x $mark_y] lon lat
    set title "Point record, column $mark_x, row $mark_y:\
	    [string map {"Location: " ""} [location_text $lon $lat]]"
    if {$record_anomaly} {
	set top 10
	foreach v $ys {
	    if {$v ne "" && abs($v) > $top} {
		set top [expr {abs($v)}]
	    }
	}
	set top [expr {10 * ceil($top / 10.0)}]
	set lo -$top
	set scale [chart_axes $c $first $last $lo $top "Year" \
		"Anomaly (percentage points)" "$title, anomaly" [source_line]]
    } else {
	set lo 0
	set top 100
	set scale [chart_axes $c $first $last 0 100 "Year" \
		"Concentration (%)" $title [source_line]]
    }

    # The month shown: a band behind the lines, which cross it.
    $c create line 0 0 0 0 -fill [dict get $RECORD_COLOURS shown] -width 5 \
	    -tags shown
    chart_runs $c $scale $times $ys \
	    [list -fill [dict get $RECORD_COLOURS value]]
    chart_runs $c $scale $times $clims \
	    [list -fill [dict get $RECORD_COLOURS climatology] -width 2 \
	    -dash {6 4}]

    # The calendar month shown: its points and its trend.
    set colour [dict get $RECORD_COLOURS month]
    foreach row $record_rows {
	scan [lindex $row 0] %d-%d y m
	if {$m != $month || ![record_usable $row]} {
	    continue
	}
	set v [lindex $row [expr {$record_anomaly ? 3 : 1}]]
	if {$v eq ""} {
	    continue
	}
	lassign [chart_point $scale [expr {$y + ($m - 0.5) / 12.0}] $v] x yy
	$c create rectangle [expr {$x - 2}] [expr {$yy - 2}] \
		[expr {$x + 2}] [expr {$yy + 2}] -outline $colour \
		-fill $colour
    }
    if {$trend ne "" && !$record_anomaly} {
	set a [expr {[dict get $trend per] / 10}]
	set b [dict get $trend intercept]
	# In fractional years the month's line is shifted to its middle.
	set shift [expr {($month - 0.5) / 12.0}]
	chart_trend_line $c $scale $a [expr {$b - $a * $shift}] \
		[expr {[dict get $trend first] + $shift}] \
		[expr {[dict get $trend last] + $shift}] $lo $top \
		[list -fill $colour -width 2]
    }
    set legend [list \
	    [list line [dict get $RECORD_COLOURS value] \
		[expr {$record_anomaly ? "anomaly" : "concentration"}]] \
	    [list dash [dict get $RECORD_COLOURS climatology] \
		"climatology [lindex $record_reference 0]-[lindex \
		$record_reference 1]"] \
	    [expr {$trend ne "" && !$record_anomaly
		? [list pointline $colour "$name and its trend"]
		: [list point $colour $name]}]]
    lappend legend [list band [dict get $RECORD_COLOURS shown] "month shown"]
    chart_legend $c $scale $legend
    record_marker_update $c $scale
    return $scale
}

# record_csv --
#
#	Returns the record as CSV: comment lines naming the data, the
#	location, the units, the climatology and each calendar month's
#	trend, then "date,value,climatology,anomaly" and a row a month,
#	numbers with one decimal, classes as words.

proc record_csv {} {
    global record_rows record_reference mark_x mark_y MONTH_NAMES
    lassign [geo_of $mark_x $mark_y] lon lat
    set lines [list "Point record: [source_text]" \
	    "Column $mark_x, row $mark_y: [location_text $lon $lat]" \
	    "Units: value and climatology in percent of sea-ice concentration,\
	    anomaly in percentage points; classes as words" \
	    "Climatology: the mean of each calendar month over\
	    [reference_text $record_reference], complete months with a value"]
    for {set m 1} {$m <= 12} {incr m} {
	set name [lindex $MONTH_NAMES [expr {$m - 1}]]
	set used [record_climatology_years $record_rows $record_reference $m]
	set held [llength [lsearch -all -regexp -index 0 $record_rows \
		[format {^\d+-%02d$} $m]]]
	if {$held == 0} {
	    continue
	}
	set trend [record_trend $record_rows $m]
	set text "$name: climatology [reference_text $record_reference $used];\
		trend "
	if {$trend eq ""} {
	    append text "none, fewer than two years with a value"
	} else {
	    append text [trend_text $trend .2f 1 "percentage points"]
	}
	lappend lines $text
    }
    set incomplete {}
    foreach row $record_rows {
	if {[lindex $row 4]} {
	    lappend incomplete [lindex $row 0]
	}
    }
    if {[llength $incomplete]} {
	lappend lines "Months marked incomplete (mostly missing), left out of\
		climatology and trend: [join $incomplete {, }]"
    }
    set csv [comment_lines $lines]
    append csv "date,value,climatology,anomaly\n"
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
#	Saves the record as CSV in a file chosen by the user; without a
#	point picked there is nothing to save, and the window says so.

proc record_save_csv {} {
    global record_rows
    if {$record_rows eq ""} {
	.record.info configure -text "Pick a location on the map first:\
		there is no record to save."
	return
    }
    save_as .record "Save Point Record" csv [list write_text_of record_csv]
}

# record_save_image --
#
#	Saves the record chart as an image, drawn anew off the screen; as
#	record_save_csv, only with a point picked, and only with a chart:
#	a cell without a value in any month has none.

proc record_save_image {} {
    global record_rows
    if {$record_rows eq ""} {
	.record.info configure -text "Pick a location on the map first:\
		there is no record to save."
	return
    }
    set classes [record_cell_classes $record_rows]
    if {$classes ne ""} {
	.record.info configure -text "[record_no_value_text $classes]\
		There is no chart to save."
	return
    }
    chart_save .record.plot record_chart "Save Point Record"
}
