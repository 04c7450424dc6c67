# record.tcl --
#
#	The record window of real data: every month the archive holds at
#	the point picked, as a line over the years, with the monthly
#	climatology of the period chosen (1981-2010 or 1991-2020, at least
#	20 of its 30 years, else none), an Anomaly switch (value minus climatology) and, for the
#	calendar month shown, the linear trend in percentage points per
#	decade over the years with a value, with its standard error and
#	95% interval.  Months the archive marks incomplete are gaps, left
#	out of the climatology and the trend.  It follows the point and the
#	month shown, and saves its rows as CSV and its chart as PNG, PDF or
#	SVG, drawn off the screen.
#
#	The window's procedures and state live in the namespace
#	::nivora::record.  Sourced by nivora.tcl after data.tcl.

namespace eval ::nivora::record {
    # anomaly: 1 while the window plots the anomaly (the Anomaly switch).
    variable anomaly 0
    # rows: the rows of the point shown, as table returns them.
    variable rows {}
    # reference: the climatology's years, as reference_years returns.
    variable reference {}
    # point: the cell of rows, "column row", empty when none.
    variable point {}
    # scale: the scale of the chart drawn, month its calendar month; the
    # marker of the month shown moves on them alone.
    variable scale {}
    variable month 0

    # Colours of the window's chart.
    variable COLOURS {
	value navy  climatology #d95f02  month red  shown #ffd08a
    }
}

# ::nivora::record::view --
#
#	View, Point Record: opens the record window of the point picked,
#	beside the main window so that it leaves the map in view, or brings
#	it to the front.

proc ::nivora::record::view {} {
    variable point
    if {![::nivora::real]} {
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
		-variable ::nivora::record::anomaly \
		-command ::nivora::record::draw
	button .record.buttons.csv -text "Save CSV..." \
		-command ::nivora::record::save_csv
	button .record.buttons.png -text "Save Image..." \
		-command ::nivora::record::save_image
	button .record.buttons.close -text "Close" -command {destroy .record}
	pack .record.buttons.anomaly -side left -padx 4
	pack .record.buttons.close .record.buttons.png .record.buttons.csv \
		-side right -padx 4 -pady 4
	pack .record.info -side top -fill x -padx 8 -pady 4
	pack .record.buttons -side bottom -fill x
	pack .record.plot -side top -fill both -expand true
	bind .record.plot <Configure> {
	    .record.info configure -wraplength [expr {max(200, %w - 20)}]
	    ::nivora::record::draw
	}
	bind .record <<PointShown>> ::nivora::record::point_shown
	bind .record <<MonthShown>> ::nivora::record::month_shown
	# Another period: the climatology is made afresh.
	bind .record <<PeriodChanged>> {
	    set ::nivora::record::point {}
	    ::nivora::record::point_shown
	}
	place_beside_main .record
    }
    raise .record
    set point {}
    point_shown
}

# ::nivora::record::table --
#
#	Returns the rows of a cell's series: one a month held, each
#	{YYYY-MM value climatology anomaly incomplete}, the value a
#	percentage or the word of its class, the climatology the mean of
#	the calendar month's percentages over the period, as archive
#	climatology makes it (empty with fewer than 20 of its 30 years),
#	the anomaly the value minus the climatology
#	(empty unless both are numbers), incomplete 1 for a month the
#	archive marks incomplete.  Incomplete months are left out of the
#	climatology.
#
# Arguments:
#	series		A flat list YYYY-MM code ... as archive series gives.
#	reference	The reference years, as reference_years returns.
#	incomplete	The months (YYYY-MM) marked incomplete.

proc ::nivora::record::table {series reference {incomplete {}}} {
    variable ::nivora::data::CLASS_WORDS
    for {set m 1} {$m <= 12} {incr m} {
	set years($m) {}
	set base($m) {}
    }
    foreach {ym code} $series {
	scan $ym %d-%d year month
	if {[string is integer -strict $code] && $ym ni $incomplete} {
	    lappend years($month) $year
	    lappend base($month) $code
	}
    }
    for {set m 1} {$m <= 12} {incr m} {
	set clim($m) [dict get [::nivora::stats::climatology $years($m) \
		$base($m)] mean]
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

# ::nivora::record::usable --
#
#	Returns 1 when a row of the table counts in the climatology and
#	the trend: a percentage of a complete month.

proc ::nivora::record::usable {row} {
    expr {[string is integer -strict [lindex $row 1]] && ![lindex $row 4]}
}

# ::nivora::record::climatology_years --
#
#	Returns how many years of the reference period the climatology of a
#	calendar month rests on.
#
# Arguments:
#	rows		The rows, as table returns them.
#	reference	The reference years.
#	month		The calendar month, 1 to 12.

proc ::nivora::record::climatology_years {rows reference month} {
    lassign $reference first last
    set n 0
    foreach row $rows {
	scan [lindex $row 0] %d-%d y m
	if {$m == $month && $y >= $first && $y <= $last && [usable $row]} {
	    incr n
	}
    }
    return $n
}

# ::nivora::record::trend --
#
#	Returns the linear trend of a calendar month in rows of
#	the table, in percentage points per decade over the complete
#	years with a percentage, as trend_of gives it, or the empty list
#	when fewer than three years have one.
#
# Arguments:
#	rows	The rows.
#	month	The calendar month, 1 to 12.

proc ::nivora::record::trend {rows month} {
    set xs {}
    set ys {}
    foreach row $rows {
	scan [lindex $row 0] %d-%d y m
	if {$m == $month && [usable $row]} {
	    lappend xs $y
	    lappend ys [lindex $row 1]
	}
    }
    ::nivora::stats::trend_of $xs $ys
}

# ::nivora::record::cell_classes --
#
#	Returns the class words of a cell whose rows of the table hold
#	no percentage in any month (land, coast, lake, the pole hole or
#	no data throughout), in the order first met; empty when a month
#	has a value.
#
# Arguments:
#	rows	The rows.

proc ::nivora::record::cell_classes {rows} {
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

# ::nivora::record::no_value_text --
#
#	Returns the sentence that stands in the record window in place of a
#	chart for a cell without a value in any month: what the cell is.
#
# Arguments:
#	classes	The cell's class words, as cell_classes returns.

proc ::nivora::record::no_value_text {classes} {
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

# ::nivora::record::mode_text --
#
#	Returns the line that names the map's mode shown in the main
#	window, which the record's own chart does not follow: it always
#	plots the concentration, or its anomaly from the record's
#	climatology with the Anomaly switch.

proc ::nivora::record::mode_text {} {
    set text "Map shown: [string tolower [::nivora::map::mode_title]]"
    if {[::nivora::map::mode] eq "difference"} {
	append text " from [::nivora::map::reference_text]"
    }
    return $text
}

# ::nivora::record::point_shown --
#
#	Brings the record window, when open, up to the point picked.

proc ::nivora::record::point_shown {} {
    variable rows
    variable reference
    variable point
    if {![winfo exists .record]} {
	return
    }
    # The same cell again (a new year shown): its rows stand.
    set picked [::nivora::point]
    if {$picked ne "" && $point eq $picked} {
	return
    }
    set rows {}
    set point {}
    if {[::nivora::real] && $picked ne ""} {
	set point $picked
	lassign $picked x y
	set months [::nivora::months]
	set reference [::nivora::stats::reference_years \
		[scan [lindex $months 0] %d] [scan [lindex $months end] %d]]
	set incomplete {}
	foreach ym $months {
	    if {[::nivora::data::month_incomplete $ym]} {
		lappend incomplete $ym
	    }
	}
	# Image row 0 shows no row of the file: every month no data.
	set j [::nivora::data::file_row $y]
	if {$j < 0} {
	    set series {}
	    foreach ym [::nivora::months] {
		lappend series $ym missing
	    }
	} else {
	    set series [archive series $x $j]
	}
	set rows [table $series $reference $incomplete]
    }
    draw
}

# ::nivora::record::month_shown --
#
#	Follows the month shown: its trend, its marker and the map's mode.
#	Another year of the same calendar month only moves the marker and
#	renews the text.  Data other than real data closes the window.

proc ::nivora::record::month_shown {} {
    variable month
    variable rows
    variable scale
    if {![winfo exists .record]} {
	return
    }
    if {![::nivora::real]} {
	data_changed
    } elseif {$rows ne "" && $scale ne ""
	    && [::nivora::month_number] == $month} {
	# The text names the map's mode, whose reference follows the year.
	.record.info configure -text [info_text]
	marker_update
    } else {
	draw
    }
}

# ::nivora::record::marker_update --
#
#	Moves the record chart's marker to the month shown.

proc ::nivora::record::marker_update {{c .record.plot} {drawn ""}} {
    variable scale
    if {$drawn eq ""} {
	set drawn $scale
    }
    set t [expr {[::nivora::year] + ([::nivora::month_number] - 0.5) / 12.0}]
    set x [lindex [::nivora::chart::point $drawn $t 0] 0]
    $c coords shown $x [dict get $drawn y1] $x [dict get $drawn y2]
}

# ::nivora::record::data_changed --
#
#	Closes the record window when the data it showed is replaced.

proc ::nivora::record::data_changed {} {
    variable point
    variable rows
    set point {}
    set rows {}
    ::nivora::data::month_totals_forget
    destroy .record
}

bind . <<DataChanged>> {+::nivora::record::data_changed}

# ::nivora::record::info_text --
#
#	Returns the text over the record chart: the cell and its location,
#	the climatology with the years it rests on, the trend of the
#	calendar month shown with its standard error and 95% interval, and
#	the map's mode.  A cell without a value in any month is said to be
#	what it is (land, coast, lake, ...) instead.

proc ::nivora::record::info_text {} {
    variable rows
    variable reference
    variable ::nivora::data::MONTH_NAMES
    set month [::nivora::month_number]
    set name [lindex $MONTH_NAMES [expr {$month - 1}]]
    set mark [::nivora::mark]
    lassign [geo_of {*}$mark] lon lat
    set text "[::nivora::data::cell_name {*}$mark]:\
	    [location_text $lon $lat]\n"
    set classes [cell_classes $rows]
    if {$classes ne ""} {
	return "$text[no_value_text $classes]\n[mode_text]"
    }
    set used [climatology_years $rows $reference $month]
    if {$used < 20} {
	append text "Climatology [::nivora::stats::reference_text $reference]:\
		[::nivora::stats::reference_text $reference $used]"
    } else {
	append text "Climatology [::nivora::stats::reference_text $reference $used]"
    }
    append text "\n$name trend: "
    set trend [trend $rows $month]
    if {$trend eq ""} {
	append text "fewer than three years with a value"
    } else {
	append text [::nivora::stats::trend_text $trend .2f 1 "percentage points"]
    }
    set incomplete [llength [lsearch -all -index 4 $rows 1]]
    if {$incomplete == 1} {
	append text "\n1 month marked incomplete (mostly missing): shown as a\
		gap, left out of the climatology and the trend"
    } elseif {$incomplete > 1} {
	append text "\n$incomplete months marked incomplete (mostly missing):\
		shown as gaps, left out of the climatology and the trend"
    }
    set mixed [::nivora::data::products_text [lmap row $rows {lindex $row 0}]]
    if {$mixed ne ""} {
	append text "\n$mixed"
    }
    append text "\n[mode_text]"
    return $text
}

# ::nivora::record::draw --
#
#	Draws the record window's text and chart from rows; a cell
#	without a value in any month gets the sentence saying what it is in
#	place of an empty chart.

proc ::nivora::record::draw {} {
    variable rows
    variable scale
    variable month
    if {![winfo exists .record]} {
	return
    }
    set c .record.plot
    set month 0
    set scale {}
    if {$rows eq ""} {
	$c delete all
	.record.info configure -text "Pick a location on the map."
	return
    }
    .record.info configure -text [info_text]
    set classes [cell_classes $rows]
    if {$classes ne ""} {
	$c delete all
	$c create text [expr {[winfo width $c] / 2}] \
		[expr {[winfo height $c] / 2}] -anchor center -justify center \
		-width [expr {max(100, [winfo width $c] - 40)}] \
		-text [no_value_text $classes] -tags novalue
	return
    }
    set scale [chart $c]
    set month [::nivora::month_number]
}

# ::nivora::record::chart --
#
#	Draws the record chart from rows on a canvas, to its size:
#	its title, legend and source line, the values (or anomalies) as a
#	line broken at months not held or incomplete, the climatology over
#	them, the points of the calendar month shown with their trend line
#	(cut to the plot), and a band at the month shown.  Returns the
#	chart's scale.
#
# Arguments:
#	c	The canvas.

proc ::nivora::record::chart {c} {
    variable rows
    variable reference
    variable anomaly
    variable COLOURS
    variable ::nivora::data::MONTH_NAMES
    # The chart drawn before goes once the new one stands (before the
    # marker, which moves the item "shown"): its colours and graphics
    # contexts stay in use, so Tk does not free and make them again.
    set old [$c find all]
    set month [::nivora::month_number]
    set name [lindex $MONTH_NAMES [expr {$month - 1}]]
    set trend [trend $rows $month]

    # Times as fractional years, the month in its middle; a month not
    # held breaks the lines.
    set times {}
    set ys {}
    set clims {}
    set previous ""
    foreach row $rows {
	lassign $row ym value clim departure incomplete
	scan $ym %d-%d y m
	set index [expr {12 * $y + $m - 1}]
	if {$previous ne "" && $index != $previous + 1} {
	    lappend times [expr {($previous + 0.5) / 12.0 + 1 / 12.0}]
	    lappend ys ""
	    lappend clims ""
	}
	set previous $index
	lappend times [expr {$y + ($m - 0.5) / 12.0}]
	set usable [usable $row]
	if {$anomaly} {
	    lappend ys [expr {$usable ? $departure : ""}]
	    lappend clims [expr {$clim eq "" ? "" : 0}]
	} else {
	    lappend ys [expr {$usable ? $value : ""}]
	    lappend clims $clim
	}
    }
    set first [expr {floor([lindex $times 0])}]
    set last [expr {floor([lindex $times end]) + 1}]
    set mark [::nivora::mark]
    lassign [geo_of {*}$mark] lon lat
    set title "Point record,\
	    [string tolower [::nivora::data::cell_name {*}$mark] 0 0]:\
	    [string map {"Location: " ""} [location_text $lon $lat]]"
    if {$anomaly} {
	set top 10
	foreach v $ys {
	    if {$v ne "" && abs($v) > $top} {
		set top [expr {abs($v)}]
	    }
	}
	set top [expr {10 * ceil($top / 10.0)}]
	set lo -$top
	set scale [::nivora::chart::axes $c $first $last $lo $top "Year" \
		"Anomaly (percentage points)" "$title, anomaly" \
		[::nivora::export::source_line] 1]
    } else {
	set lo 0
	set top 100
	set scale [::nivora::chart::axes $c $first $last 0 100 "Year" \
		"Concentration (%)" $title [::nivora::export::source_line] 1]
    }

    # The month shown: a band behind the lines, which cross it.
    $c create line 0 0 0 0 -fill [dict get $COLOURS shown] -width 5 \
	    -tags shown
    ::nivora::chart::runs $c $scale $times $ys \
	    [list -fill [dict get $COLOURS value]]
    ::nivora::chart::runs $c $scale $times $clims \
	    [list -fill [dict get $COLOURS climatology] -width 2 \
	    -dash {6 4}]

    # The calendar month shown: its points and its trend.
    set colour [dict get $COLOURS month]
    foreach row $rows {
	scan [lindex $row 0] %d-%d y m
	if {$m != $month || ![usable $row]} {
	    continue
	}
	set v [lindex $row [expr {$anomaly ? 3 : 1}]]
	if {$v eq ""} {
	    continue
	}
	lassign [::nivora::chart::point $scale [expr {$y + ($m - 0.5) / 12.0}] $v] x yy
	$c create rectangle [expr {$x - 2}] [expr {$yy - 2}] \
		[expr {$x + 2}] [expr {$yy + 2}] -outline $colour \
		-fill $colour
    }
    if {$trend ne "" && !$anomaly} {
	set a [expr {[dict get $trend per] / 10}]
	set b [dict get $trend intercept]
	# In fractional years the month's line is shifted to its middle.
	set shift [expr {($month - 0.5) / 12.0}]
	::nivora::chart::trend_line $c $scale $a [expr {$b - $a * $shift}] \
		[expr {[dict get $trend first] + $shift}] \
		[expr {[dict get $trend last] + $shift}] $lo $top \
		[list -fill $colour -width 2]
    }
    set legend [list \
	    [list line [dict get $COLOURS value] \
		[expr {$anomaly ? "anomaly" : "concentration"}]] \
	    [list dash [dict get $COLOURS climatology] \
		"climatology [lindex $reference 0]-[lindex \
		$reference 1]"] \
	    [expr {$trend ne "" && !$anomaly
		? [list pointline $colour "$name and its trend"]
		: [list point $colour $name]}]]
    lappend legend [list band [dict get $COLOURS shown] "month shown"]
    ::nivora::chart::legend $c $scale $legend
    if {[llength $old] > 0} {
	$c delete {*}$old
    }
    marker_update $c $scale
    return $scale
}

# ::nivora::record::csv --
#
#	Returns the record as CSV: comment lines naming the data, the
#	location, the units, the climatology and each calendar month's
#	trend, then "date,value,climatology,anomaly" and a row a month,
#	numbers with one decimal, classes as words.

proc ::nivora::record::csv {} {
    variable rows
    variable reference
    variable ::nivora::data::MONTH_NAMES
    set mark [::nivora::mark]
    lassign [geo_of {*}$mark] lon lat
    set lines [list "Point record: [::nivora::export::source_text]" \
	    "[::nivora::data::cell_name {*}$mark]:\
	    [location_text $lon $lat]" \
	    {*}[::nivora::data::cell_csv_lines {*}$mark] \
	    "Units: value and climatology in percent of sea-ice concentration,\
	    anomaly in percentage points; classes as words" \
	    "Climatology: the mean of each calendar month over\
	    [::nivora::stats::reference_text $reference], complete months with a value"]
    for {set m 1} {$m <= 12} {incr m} {
	set name [lindex $MONTH_NAMES [expr {$m - 1}]]
	set used [climatology_years $rows $reference $m]
	set held [llength [lsearch -all -regexp -index 0 $rows \
		[format {^\d+-%02d$} $m]]]
	if {$held == 0} {
	    continue
	}
	set trend [trend $rows $m]
	set years [::nivora::stats::reference_text $reference $used]
	set text [expr {$used < 20 ? "$name: $years; trend "
		: "$name: climatology $years; trend "}]
	if {$trend eq ""} {
	    append text "none, fewer than three years with a value"
	} else {
	    append text [::nivora::stats::trend_text $trend .2f 1 "percentage points"]
	}
	lappend lines $text
    }
    set incomplete {}
    foreach row $rows {
	if {[lindex $row 4]} {
	    lappend incomplete [lindex $row 0]
	}
    }
    if {[llength $incomplete]} {
	lappend lines "Months marked incomplete (mostly missing), left out of\
		climatology and trend: [join $incomplete {, }]"
    }
    set mixed [::nivora::data::products_text [lmap row $rows {lindex $row 0}]]
    if {$mixed ne ""} {
	lappend lines $mixed
    }
    lappend lines "Column incomplete: 1 for a month marked incomplete (its\
	    value as read, left out of climatology and trend), else 0"
    set csv [::nivora::export::comment_lines $lines]
    append csv "date,value,climatology,anomaly,incomplete,product\n"
    foreach row $rows {
	lassign $row ym value clim anomaly partial
	if {$clim ne ""} {
	    set clim [format %.1f $clim]
	}
	if {$anomaly ne ""} {
	    set anomaly [format %.1f $anomaly]
	}
	append csv "$ym,$value,$clim,$anomaly,[expr {$partial ? 1 : 0}]" \
		,[::nivora::data::month_source $ym]\n
    }
    return $csv
}

# ::nivora::record::save_csv --
#
#	Saves the record as CSV in a file chosen by the user; without a
#	point picked there is nothing to save, and the window says so.

proc ::nivora::record::save_csv {} {
    variable rows
    if {$rows eq ""} {
	.record.info configure -text "Pick a location on the map first:\
		there is no record to save."
	return
    }
    ::nivora::export::save_as .record "Save Point Record" csv \
	    [list ::nivora::export::write_text_of ::nivora::record::csv]
}

# ::nivora::record::save_image --
#
#	Saves the record chart as an image, drawn anew off the screen; as
#	save_csv, only with a point picked, and only with a chart:
#	a cell without a value in any month has none.

proc ::nivora::record::save_image {} {
    variable rows
    if {$rows eq ""} {
	.record.info configure -text "Pick a location on the map first:\
		there is no record to save."
	return
    }
    set classes [cell_classes $rows]
    if {$classes ne ""} {
	.record.info configure -text "[no_value_text $classes]\
		There is no chart to save."
	return
    }
    ::nivora::export::chart_save .record.plot ::nivora::record::chart \
	    "Save Point Record"
}

# A double-click on the map opens the window on the point.
bind $map <Double-Button-1> ::nivora::record::view
