# extent.tcl --
#
#	The extent window of real data: the hemisphere's sea-ice extent and
#	area for the calendar month shown, one point a year held, with the
#	mean extent of the period chosen (1981-2010 or 1991-2020, at least
#	20 of its 30 years, else none) and the linear trends of the extent and the area, per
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
#	The window's procedures and state live in the namespace
#	::nivora::extent; those of the monthly values from the days keep
#	their own names, at the end.  Sourced by nivora.tcl after data.tcl.

namespace eval ::nivora::extent {
    # rows: the calendar month's rows, as table returns them.
    variable rows {}
    # month: the calendar month of rows, 1 to 12.
    variable month 0
    # scale: the scale of the chart drawn, empty when none is; the marker
    # of the year shown moves on it alone.
    variable scale {}

    # Colours of the window's chart.
    variable COLOURS {
	extent navy  area teal  mean gray50  trend red  areatrend #d95f02
	shown darkorange
    }
}

# ::nivora::extent::view --
#
#	View, Extent and Area: opens the extent window, beside the main
#	window so that it leaves the map in view, or brings it to the front.

proc ::nivora::extent::view {} {
    if {![::nivora::real]} {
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
	button .extent.buttons.csv -text "Save CSV..." \
		-command ::nivora::extent::save_csv
	button .extent.buttons.table -text "Save Table..." \
		-command ::nivora::extent::save_table
	button .extent.buttons.extremes -text "Save Extremes..." \
		-command ::nivora::extent::save_extremes
	button .extent.buttons.png -text "Save Image..." \
		-command {::nivora::export::chart_save .extent.plot \
		::nivora::extent::chart "Save Extent and Area"}
	button .extent.buttons.close -text "Close" -command {destroy .extent}
	::nivora::map::region_selector .extent.buttons
	pack .extent.buttons.close .extent.buttons.png .extent.buttons.csv \
		.extent.buttons.table .extent.buttons.extremes \
		-side right -padx 4 -pady 4
	label .extent.extremes -justify left -anchor w -wraplength 700
	pack .extent.info -side top -fill x -padx 8 -pady 4
	pack .extent.extremes -side bottom -fill x -padx 8 -pady 4
	pack .extent.buttons -side bottom -fill x
	pack .extent.plot -side top -fill both -expand true
	bind .extent.plot <Configure> {
	    .extent.info configure -wraplength [expr {max(200, %w - 20)}]
	    .extent.extremes configure -wraplength [expr {max(200, %w - 20)}]
	    ::nivora::extent::draw
	}
	bind .extent <<MonthShown>> ::nivora::extent::month_shown
	bind .extent <<RegionShown>> ::nivora::extent::reread
	bind .extent <<PeriodChanged>> ::nivora::extent::draw
	place_beside_main .extent
    }
    extent_from_selector
    raise .extent
    reread
}

# ::nivora::extent::reread --
#
#	Reads the calendar month's rows afresh and draws them, when the
#	window is open: on opening it, and when the region has changed.

proc ::nivora::extent::reread {} {
    variable month
    set month 0
    month_shown
}

# ::nivora::extent::table --
#
#	Returns the extent and area of a calendar month in every year the
#	archive holds it: a list of {year extent area incomplete}, in km^2,
#	incomplete 1 for a month the archive marks incomplete in the region
#	chosen (more than 5% of the region's ocean missing); where the
#	archive holds days, each row goes on with the means of the month's
#	daily extent and area (extent_day_means, below).
#
# Arguments:
#	month	The calendar month, 1 to 12.

proc ::nivora::extent::table {month} {
    set rows {}
    foreach ym [::nivora::months] {
	scan $ym %d-%d y m
	if {$m == $month} {
	    set region [::nivora::map::region_options]
	    set totals [::nivora::data::month_totals_of $ym {*}$region]
	    lappend rows [list $y [dict get $totals extent] \
		    [dict get $totals area] \
		    [::nivora::data::month_incomplete $ym {*}$region] \
		    {*}[extent_day_means $ym]]
	}
    }
    return $rows
}

# ::nivora::extent::summary --
#
#	Returns the means and trends of rows of the table, over the
#	complete years: a dict with reference (as reference_years returns),
#	used (the complete years in it), mean and areamean (km^2, as
#	archive climatology makes them: empty with fewer than 20 of the
#	period's 30 years), trend and areatrend (as trend_of
#	gives them, in km^2 per decade, empty for fewer than three years),
#	percent and areapercent (per decade, of the means, empty without
#	them), and incomplete (the years left out).
#
# Arguments:
#	rows	The rows.

proc ::nivora::extent::summary {rows} {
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
    set reference [::nivora::stats::reference_years [lindex $all 0] [lindex $all end]]
    set clim [::nivora::stats::climatology $years $extents]
    set summary [dict create reference $reference \
	    used [dict get $clim years] mean [dict get $clim mean] \
	    areamean [dict get [::nivora::stats::climatology $years $areas] \
		mean] incomplete $incomplete]
    foreach key {trend areatrend} values [list $extents $areas] \
	    meankey {mean areamean} percent {percent areapercent} {
	set trend [::nivora::stats::trend_of $years $values]
	dict set summary $key $trend
	set m [dict get $summary $meankey]
	dict set summary $percent [expr {$trend eq "" || $m eq "" || $m == 0
		? "" : [dict get $trend per] / $m * 100}]
    }
    return $summary
}

# ::nivora::extent::month_shown --
#
#	Follows the month shown: a new calendar month reads its totals
#	afresh; a new year only moves the marker.  Data other than real
#	data closes the window.

proc ::nivora::extent::month_shown {} {
    variable rows
    variable month
    variable scale
    if {![winfo exists .extent]} {
	return
    }
    if {![::nivora::real]} {
	data_changed
	return
    }
    set shown [::nivora::month_number]
    if {$shown != $month} {
	set month $shown
	set rows [table $month]
    } elseif {$scale ne ""} {
	marker_update
	return
    }
    draw
}

# ::nivora::extent::marker_update --
#
#	Moves the extent chart's marker to the year shown.

proc ::nivora::extent::marker_update {{c .extent.plot} {drawn ""}} {
    variable scale
    if {$drawn eq ""} {
	set drawn $scale
    }
    set x [lindex [::nivora::chart::point $drawn [::nivora::year] 0] 0]
    $c coords shown $x [dict get $drawn y1] $x [dict get $drawn y2]
}

# ::nivora::extent::data_changed --
#
#	Closes the extent window when the data it showed is replaced.

proc ::nivora::extent::data_changed {} {
    variable rows
    variable month
    set rows {}
    set month 0
    set ::nivora::extent::day_cache [dict create]
    ::nivora::data::month_totals_forget
    destroy .extent
}

bind . <<DataChanged>> {+::nivora::extent::data_changed}

# ::nivora::extent::data_kept --
#
#	The other hemisphere of the same data is shown: the extent window
#	comes back when it was open.

proc ::nivora::extent::data_kept {} {
    if {".extent" in [dict get [::nivora::kept] windows]} {
	view
    }
}

bind . <<DataKept>> {+::nivora::extent::data_kept}

# ::nivora::extent::trend_words --
#
#	Returns a trend of the extent window in words: "-0.52 million km²
#	per decade (-7.9% of the 1981-2010 mean), standard error ...", or
#	in whole km² as the CSV file's rows give them.
#
# Arguments:
#	summary	A dict as summary returns it.
#	key	trend or areatrend.
#	units	"million" (million km², two decimals) or "km2" (whole km²).

proc ::nivora::extent::trend_words {summary key {units million}} {
    set trend [dict get $summary $key]
    if {$trend eq ""} {
	return "fewer than three complete years"
    }
    set percent [dict get $summary [expr {$key eq "trend"
	    ? "percent" : "areapercent"}]]
    set note ""
    if {$percent ne ""} {
	lassign [dict get $summary reference] first last
	set note [format "(%+.1f%% of the %d-%d mean)" $percent $first $last]
    }
    if {$units eq "km2"} {
	return [::nivora::stats::trend_text $trend .0f 1 "km\u00b2" $note]
    }
    ::nivora::stats::trend_text $trend .2f 1e-6 "million km\u00b2" $note
}

# ::nivora::extent::info_text --
#
#	Returns the text over the extent chart: what the totals count and
#	how the products shown treat the pole hole, the mean with the years
#	it rests on, the two trends.

proc ::nivora::extent::info_text {summary name} {
    set text "$name extent (cells of at least 15%) and area (the ice in\
	    those cells)"
    set pole [::nivora::data::pole_hole_text]
    if {$pole ne ""} {
	append text ". $pole"
    }
    append text \n
    set mean [dict get $summary mean]
    set reference [dict get $summary reference]
    if {$mean eq ""} {
	append text "Mean extent [::nivora::stats::reference_text $reference]:\
		[::nivora::stats::reference_text $reference \
		[dict get $summary used]]"
    } else {
	append text "Mean extent [::nivora::stats::reference_text $reference \
		[dict get $summary used]]: [format %.2f [expr {$mean / 1e6}]]\
		million km\u00b2"
    }
    append text "\nExtent trend: [trend_words $summary trend]"
    append text "\nArea trend: [trend_words $summary areatrend]"
    set incomplete [dict get $summary incomplete]
    if {[llength $incomplete]} {
	append text "\nMarked incomplete (mostly missing), gaps left out of\
		the means and trends: [join $incomplete {, }]"
    }
    set mixed [::nivora::data::products_text [month_labels]]
    if {$mixed ne ""} {
	append text "\n$mixed"
    }
    return $text
}

# ::nivora::extent::month_labels --
#
#	Returns the months of the rows, YYYY-MM.

proc ::nivora::extent::month_labels {} {
    variable rows
    variable month
    lmap row $rows {format %04d-%02d [lindex $row 0] $month}
}

# ::nivora::extent::draw --
#
#	Draws the extent window's text and chart from rows.

proc ::nivora::extent::draw {} {
    variable month
    variable scale
    variable ::nivora::data::MONTH_NAMES
    if {![winfo exists .extent]} {
	return
    }
    set c .extent.plot
    $c delete all
    set scale {}
    set name [lindex $MONTH_NAMES [expr {$month - 1}]]
    if {[extent_rows_drawn] eq ""} {
	.extent.info configure -text "No $name held.[extent_from_text]"
	return
    }
    .extent.info configure -text [info_text \
	    [summary [extent_rows_drawn]] $name][disagreement_text][extent_from_text]
    .extent.extremes configure -text [extremes_text]
    set scale [chart $c]
}

# ::nivora::extent::disagreement_text --
#
#	Returns the line on the cells where a region mask and the product
#	disagree on land and ocean, for the month shown, or "" for a region
#	that is not a mask's.

proc ::nivora::extent::disagreement_text {} {
    set options [::nivora::map::region_options]
    set ym [::nivora::map::front_ym]
    if {[lindex $options 0] ne "-region" || ![::nivora::data::month_held $ym]
	    || [catch {archive extent $ym {*}$options} totals]
	    || ![dict exists $totals disagree]} {
	return ""
    }
    return "\nRegion mask: [dict get $totals disagree] cells where the mask\
	    and the product of $ym disagree on land and ocean (counted as\
	    the product has them)"
}

# ::nivora::extent::extremes --
#
#	Returns archive extremes for the region chosen, kept until the
#	region or the data changes.

proc ::nivora::extent::extremes {} {
    variable extremes_key
    variable extremes_value
    set key [list [::nivora::map::region_options] [::nivora::months]]
    if {![info exists extremes_key] || $extremes_key ne $key} {
	set extremes_value [archive extremes {*}[::nivora::map::region_options]]
	set extremes_key $key
    }
    return $extremes_value
}

# ::nivora::extent::extremes_words --
#
#	The words of a trend of the yearly extremes, million km^2 per
#	decade with its standard error.

proc ::nivora::extent::extremes_words {trend} {
    if {![dict exists $trend slope]} {
	return "no trend (fewer than three years)"
    }
    format "%+.3f million km\u00b2 per decade, standard error %.3f" \
	    [expr {[dict get $trend slope] / 1e6}] [expr {[dict get $trend se] / 1e6}]
}

# ::nivora::extent::extremes_text --
#
#	The section of the yearly minimum and maximum: what they are taken
#	from, their trends, the ties and gaps.

proc ::nivora::extent::extremes_text {} {
    if {[catch {extremes} x]} {
	return ""
    }
    set years [dict get $x years]
    if {![llength $years]} {
	return "Yearly minimum and maximum: no year with a value"
    }
    set from [expr {[dict get $x source] eq "days"
	    ? "the [dict get $x window]-day trailing mean of the daily extent"
	    : "the monthly extent, complete months only"}]
    set ties 0
    set gaps 0
    foreach y $years {
	incr ties [expr {[dict get $y min_ties] + [dict get $y max_ties]}]
	incr gaps [expr {[dict get $y values] < [dict get $y expected]}]
    }
    set last [lindex $years end]
    set text "Yearly minimum and maximum, from $from: [llength $years] years;\
	    [dict get $last year] minimum [format %.2f [expr {[dict get $last min] / 1e6}]]\
	    on [dict get $last min_date], maximum\
	    [format %.2f [expr {[dict get $last max] / 1e6}]] on [dict get $last max_date]"
    append text "\nMinimum trend: [extremes_words [dict get $x min_trend]];\
	    maximum trend: [extremes_words [dict get $x max_trend]]"
    append text "\nTies (dates of the same value after the first, the first\
	    given): $ties; years with gaps (values missing): $gaps"
    return $text
}

# ::nivora::extent::extremes_csv --
#
#	The yearly extremes as CSV, with comment lines.

proc ::nivora::extent::extremes_csv {} {
    set x [extremes]
    set lines [list "Yearly minimum and maximum extent:\
	    [::nivora::export::source_text]" \
	    "Region: [::nivora::map::region_label]" \
	    [expr {[dict get $x source] eq "days"
		? "From the [dict get $x window]-day trailing mean of the daily\
		  extent (the day and the four before it, all held with data)"
		: "From the monthly extent, complete months only"}] \
	    "Units: km\u00b2; a tie is given by its first date, the\
	    further dates counted" \
	    "Minimum trend: [extremes_words [dict get $x min_trend]]" \
	    "Maximum trend: [extremes_words [dict get $x max_trend]]"]
    set csv [::nivora::export::comment_lines $lines]
    append csv "year,min_date,min,min_ties,max_date,max,max_ties,values,expected\n"
    foreach y [dict get $x years] {
	append csv [format "%d,%s,%.0f,%d,%s,%.0f,%d,%d,%d\n" [dict get $y year] \
		[dict get $y min_date] [dict get $y min] [dict get $y min_ties] \
		[dict get $y max_date] [dict get $y max] [dict get $y max_ties] \
		[dict get $y values] [dict get $y expected]]
    }
    return $csv
}

# ::nivora::extent::save_extremes --
#
#	Save Extremes...: the yearly extremes as CSV.

proc ::nivora::extent::save_extremes {} {
    ::nivora::export::save_as .extent "Save Yearly Extremes" csv \
	    [list ::nivora::export::write_text_of ::nivora::extent::extremes_csv]
}

# ::nivora::extent::table_csv --
#
#	The whole table, every month held (every day held too, where the
#	archive holds days) of the region chosen, or of every region of
#	its set.

proc ::nivora::extent::table_csv {} {
    set options [::nivora::map::region_options]
    if {[lindex $options 0] eq "-region"} {
	foreach set [archive regions -sets] {
	    lassign $set name file names
	    if {[lindex $options 1] in $names} {
		set options [list -set $name]
		break
	    }
	}
    }
    return [archive table {*}$options]
}

# ::nivora::extent::save_table --
#
#	Save Table...: every month and year (a region set's regions each
#	in its columns) as one CSV file.

proc ::nivora::extent::save_table {} {
    ::nivora::export::save_as .extent "Save Table" csv \
	    [list ::nivora::export::write_text_of ::nivora::extent::table_csv]
}

# ::nivora::extent::chart --
#
#	Draws the extent chart from rows on a canvas, to its size:
#	its title, legend and source line, the extent and the area as
#	points joined from year to year and broken at years not held or
#	incomplete, the mean extent, the two trend lines (cut to the
#	plot), and a marker at the year shown.  Returns the chart's scale.
#
# Arguments:
#	c	The canvas.

proc ::nivora::extent::chart {c} {
    variable month
    variable COLOURS
    variable ::nivora::data::MONTH_NAMES
    variable ::nivora::data::HEMISPHERE_NAMES
    $c delete all
    set name [lindex $MONTH_NAMES [expr {$month - 1}]]
    set drawn [extent_rows_drawn]
    set summary [summary $drawn]
    set years {}
    set extents {}
    set areas {}
    set previous ""
    foreach row $drawn {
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
    set first [lindex $drawn 0 0]
    set last [lindex $drawn end 0]
    set hemisphere [dict get $HEMISPHERE_NAMES \
	    [dict get [::nivora::facts] hemisphere]]
    set scale [::nivora::chart::axes $c [expr {$first - 1}] [expr {$last + 1}] 0 $top \
	    "Year" "Extent and area (million km\u00b2)" \
	    "$hemisphere sea-ice extent and area, $name,\
	    [::nivora::export::region_text \
	    [::nivora::map::region_options]]" \
	    [::nivora::export::source_line] 1]
    $c create line 0 0 0 0 -fill [dict get $COLOURS shown] -dash . \
	    -tags shown
    set x1 [dict get $scale x1]
    set x2 [dict get $scale x2]
    set mean [dict get $summary mean]
    if {$mean ne ""} {
	set ym [lindex [::nivora::chart::point $scale 0 [expr {$mean / 1e6}]] 1]
	$c create line $x1 $ym $x2 $ym -fill [dict get $COLOURS mean] \
		-dash -
    }
    foreach series [list $extents $areas] key {extent area} {
	set colour [dict get $COLOURS $key]
	foreach y $years v $series {
	    if {$v eq ""} {
		continue
	    }
	    lassign [::nivora::chart::point $scale $y $v] x yy
	    $c create rectangle [expr {$x - 2}] [expr {$yy - 2}] \
		    [expr {$x + 2}] [expr {$yy + 2}] -outline $colour \
		    -fill $colour
	}
	::nivora::chart::runs $c $scale $years $series [list -fill $colour]
    }
    foreach key {trend areatrend} {
	set trend [dict get $summary $key]
	if {$trend eq ""} {
	    continue
	}
	set a [expr {[dict get $trend per] / 10 / 1e6}]
	set b [expr {[dict get $trend intercept] / 1e6}]
	::nivora::chart::trend_line $c $scale $a $b [dict get $trend first] \
		[dict get $trend last] 0 $top \
		[list -fill [dict get $COLOURS $key] -width 2]
    }
    set legend [list [list point [dict get $COLOURS extent] extent] \
	    [list point [dict get $COLOURS area] area]]
    if {$mean ne ""} {
	lassign [dict get $summary reference] rfirst rlast
	lappend legend [list dash [dict get $COLOURS mean] \
		"mean extent $rfirst-$rlast"]
    }
    lappend legend [list line [dict get $COLOURS trend] "extent trend"] \
	    [list line [dict get $COLOURS areatrend] "area trend"] \
	    [list dash [dict get $COLOURS shown] "year shown"]
    ::nivora::chart::legend $c $scale $legend
    marker_update $c $scale
    return $scale
}

# ::nivora::extent::csv --
#
#	Returns the extent window's rows as CSV: comment lines naming the
#	data, the month, the units, the mean and both trends, then
#	"year,extent,area" and a row a year, in km^2 rounded to whole km^2.

proc ::nivora::extent::csv {} {
    variable rows
    variable month
    variable ::nivora::data::MONTH_NAMES
    set name [lindex $MONTH_NAMES [expr {$month - 1}]]
    set summary [summary [extent_rows_drawn]]
    set units "Units: km\u00b2; extent the area of the cells of at least\
	    15%, area the ice in those cells"
    set pole [::nivora::data::pole_hole_text]
    if {$pole ne ""} {
	append units ". $pole"
    }
    set lines [list "Extent and area: [::nivora::export::source_text]" \
	    "Region: [::nivora::export::region_text \
	    [::nivora::map::region_options]]" "Month: $name" $units]
    set reference [dict get $summary reference]
    if {[dict get $summary mean] eq ""} {
	lappend lines "Mean extent [::nivora::stats::reference_text $reference]:\
		[::nivora::stats::reference_text $reference \
		[dict get $summary used]]"
    } else {
	set years [::nivora::stats::reference_text $reference \
		[dict get $summary used]]
	lappend lines [format "Mean extent %s: %.0f km\u00b2; mean area: %.0f\
		km\u00b2" $years [dict get $summary mean] \
		[dict get $summary areamean]]
    }
    lappend lines "Extent trend: [trend_words $summary trend km2]" \
	    "Area trend: [trend_words $summary areatrend km2]"
    set incomplete [dict get $summary incomplete]
    if {[llength $incomplete]} {
	lappend lines "Years marked incomplete (mostly missing), left out of\
		the means and trends: [join $incomplete {, }]"
    }
    lappend lines {*}[extent_from_comments]
    set mixed [::nivora::data::products_text [month_labels]]
    if {$mixed ne ""} {
	lappend lines $mixed
    }
    lappend lines "Column incomplete: 1 for a year whose month is marked\
	    incomplete (its values as read, left out of the means and trends),\
	    else 0"
    set csv [::nivora::export::comment_lines $lines]
    set daily [expr {[llength [lindex $rows 0]] > 4}]
    append csv [expr {$daily
	    ? "year,extent,area,daily_extent,daily_area,daily_days,incomplete"
	    : "year,extent,area,incomplete"}] ,product\n
    foreach row $rows {
	lassign $row y e a partial de da days
	append csv [format "%d,%.0f,%.0f" $y $e $a]
	if {$daily} {
	    foreach v [list $de $da] {
		append csv , [expr {$v eq "" ? "" : [format %.0f $v]}]
	    }
	    append csv ,$days
	}
	append csv , [expr {$partial ? 1 : 0}]
	append csv ,[::nivora::data::month_source [format %04d-%02d $y $month]]
	append csv \n
    }
    return $csv
}

# ::nivora::extent::save_csv --
#
#	Saves the extent window's rows as CSV in a file chosen by the user.

proc ::nivora::extent::save_csv {} {
    ::nivora::export::save_as .extent "Save Extent and Area" csv \
	    [list ::nivora::export::write_text_of ::nivora::extent::csv]
}

# The monthly values from the days, where the archive holds days: both
# are offered, from the monthly mean field or the mean of the month's
# daily extents and areas (the published index's method).

namespace eval ::nivora::extent {
    # from: the monthly values the window draws where days are held,
    # "field" (the monthly mean field's totals) or "days" (the means of
    # the month's daily values).  day_cache: from the region options to
    # the monthly means of the daily series, made once per open.
    variable from field
    variable day_cache [dict create]
}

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
    variable ::nivora::extent::day_cache
    if {[::nivora::days::held] eq ""} {
	return {}
    }
    set key [::nivora::map::region_options]
    if {![dict exists $day_cache $key]} {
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
	dict set day_cache $key $means
    }
    set means [dict get $day_cache $key]
    expr {[dict exists $means $ym] ? [dict get $means $ym]
	    : {{} {} {no complete day}}}
}

# extent_rows_drawn --
#
#	Returns the Extent and Area window's rows as drawn, {year extent
#	area incomplete}: the monthly field's totals, or, when the days'
#	means are chosen, those means for the years that hold some.

proc extent_rows_drawn {} {
    variable ::nivora::extent::from
    if {$from ne "days" || [::nivora::days::held] eq ""} {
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
		-variable ::nivora::extent::from -value field \
		-command ::nivora::extent::draw
	radiobutton .extent.from.days -text "Mean of the daily extents" \
		-variable ::nivora::extent::from -value days \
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
    expr {$::nivora::extent::from eq "days"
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
	    "Means and trends above: [expr {$::nivora::extent::from eq "days"
		? "of the daily means" : "of the monthly mean field"}]"
}
