# map.tcl --
#
#	The map for analysis.  On real data the map can show, besides the
#	concentration, the anomaly of the month shown from its period's
#	mean or its difference from a reference month (View, Map), in a
#	choice of colour maps, with the median ice edge 1981-2010 and the
#	month's own 15% contour drawn over it as outlines between cells,
#	latitude and longitude labels on the grid, and a colour bar beside
#	it; from the days held, the ice season of the year shown (the days
#	of at least 15%) and its anomaly.  The map grows with the window by
#	whole magnifications and can
#	be zoomed (wheel, + and -) and panned (drag); the point query, the
#	marker, the grid and the overlays follow, so that the cell queried
#	is always the one under the pointer.  The field shown can be saved
#	as GeoTIFF or NetCDF, the year's months as an animated GIF.  Here
#	too: the Region choice of the extent window (the hemisphere, the
#	Antarctic sectors, a latitude/longitude box or the regions of a
#	mask file).
#
#	How it is drawn.  The twelve monthly images stay on the canvas at
#	their own size, as the rest of the viewer knows them.  Whenever the
#	view is not the plain one (magnified, panned, another mode or
#	colour map), one image item "mapview", just above the month in
#	front, shows the front month's field magnified and cut to the
#	canvas; the lines, the marker and the labels are moved and scaled
#	to match.  A cell (c, r) then covers the canvas square from
#	((c - ox) z, (r - oy) z) to one magnification z further, (ox, oy)
#	being the first cell shown.  Items drawn at a cell's pixel (the
#	grid, the marker, the labels) carry the tag "mapcentre" and are
#	placed at the middle of its square; the outlines, drawn between
#	cells, at its corners.  Every placed item carries "mapitem".
#
#	Its procedures and state fill the namespace ::nivora::map.  Sourced
#	by nivora.tcl after the main window exists; the viewer calls the
#	hook ::nivora::map::grid_changed, and the parts follow the model's
#	events (month_shown, point_shown and data_changed).  The map's
#	mode and its title, the reference month and the Region choice are
#	read by the other parts through ::nivora::map::mode, mode_title,
#	reference_text, real, region_options and region_label.

namespace eval ::nivora::map {
    # Colours of the outlines, apart from the ice scales and the red grid.
    variable MEDIAN_COLOUR #ff8c00
    variable CONTOUR_COLOUR #e0007a
    variable SIGNIFICANT_COLOUR #000000
    variable REGION_COLOUR #00a000

    # The largest magnification.
    variable MAX_ZOOM 8

    # Pointer travel, in pixels, that makes a press on the map a drag.
    variable DRAG_START 4


    # Titles of the modes.
    variable MODE_TITLES {
	concentration Concentration anomaly {Anomaly from the 1981-2010 mean}
	difference Difference trend {Trend per decade}
	season {Ice season}
    }

    # The mode: concentration, anomaly or difference.
    variable mode concentration
    # The year a difference subtracts, or "before": the year before the
    # one shown.
    variable reference before
    # The ends of the diverging scale, percentage points.
    variable range 100
    # The colour map of anomaly and difference.
    variable diverging blue-white-red
    # 1 while the median edge is drawn.
    variable show_median 0
    # 1 while the month's 15% contour is drawn.
    variable show_contour 0
    # 1 for labels on the grid when it is shown.
    variable show_labels 0
    # 1 while the colour bar is packed.
    variable show_bar 0
    # The magnification the window's size allows.
    variable fit 1
    # The magnification added by the user.
    variable zoom 0
    # The first column and row shown.
    variable ox 0
    variable oy 0
    # {z ox oy}: the view the placed items are drawn at.
    variable applied {1 0 0}
    # 1 for the trend of the annual mean, 0 for that of the month shown.
    variable trend_annual 0
    # The outline of the significant cells of the trend field drawn, and
    # the years it rests on.
    variable trend_outline {}
    variable trend_years {}
    # 1 for the ice season's anomaly from the period's mean, 0 for its
    # days; the summary of the season field drawn (its year, the days
    # the year has and holds complete, an anomaly's years).
    variable season_anomaly 0
    variable season_summary {}
    # The label of the month in front.
    variable front_month {}
    # What the field image holds.
    variable field_key {}
    # What the outlines show.
    variable edge_key {}
    # The years the median edge rests on.
    variable edge_years {}
    # What the colour bar shows: the inputs it was last drawn from.
    variable bar_key {}
    # {x y ox oy dragging} of a press on the map.
    variable drag {}
    # The label's text before the mode's line.
    variable label_base {}
    # The 15% contour of each month of the bundled set shown, by label.
    variable sample_outlines
}

image create photo map_field
image create photo map_view

# ::nivora::map::magnification --
#
#	Returns the magnification of the map: the window's and the user's.

proc ::nivora::map::magnification {} {
    variable fit
    variable zoom
    expr {$fit + $zoom}
}

# ::nivora::map::real --
#
#	Returns 1 when real data is shown (the modes need the archive).

proc ::nivora::map::real {} {
    expr {[data_loaded] && [::nivora::real]}
}

# ::nivora::map::mode --
#
#	Returns the mode shown: concentration, anomaly or difference.

proc ::nivora::map::mode {} {
    variable mode
    return $mode
}

# ::nivora::map::mode_title --
#
#	Returns the title of the mode shown, as the map's line names it.

proc ::nivora::map::mode_title {} {
    variable mode
    variable MODE_TITLES
    if {$mode eq "anomaly" && [real]} {
	# The period chosen and the years its climatology rests on: the
	# complete months of the calendar month shown.
	scan [front_ym] %d-%d shown_year shown_month
	set years {}
	foreach ym [::nivora::months] {
	    scan $ym %d-%d y m
	    if {$m == $shown_month && ![::nivora::data::month_incomplete $ym]} {
		lappend years $y
	    }
	}
	set clim [::nivora::stats::climatology $years \
		[lmap y $years {expr 0}]]
	if {[dict get $clim mean] eq ""} {
	    return "Anomaly: [dict get $clim text]"
	}
	return "Anomaly from the [dict get $clim period] mean\
		([dict get $clim years] of 30 years)"
    }
    set title [dict get $MODE_TITLES $mode]
    if {$mode eq "season" && [real]} {
	return [season_title]
    }
    if {$mode eq "trend" && [real] && [::nivora::data::month_held [front_ym]]} {
	# Of which month, over which years.
	variable trend_annual
	variable trend_years
	variable ::nivora::data::MONTH_NAMES
	front_image
	set of [expr {$trend_annual ? "the annual mean" : [lindex $MONTH_NAMES \
		[expr {[scan [string range [front_ym] 5 6] %d] - 1}]]}]
	append title " of $of, $trend_years"
    }
    return $title
}

# ::nivora::map::season_title --
#
#	Returns the title of the ice season shown: the calendar year and
#	how many of its days are held and complete, and for the anomaly
#	the period with the years it rests on.

proc ::nivora::map::season_title {} {
    variable season_anomaly
    variable season_summary
    front_image
    if {![dict exists $season_summary year]} {
	return "Ice season: no days held"
    }
    dict with season_summary {
	set text "Ice season [expr {$season_anomaly ? "anomaly " : ""}]of\
		calendar year $year, days of at least 15%\
		($complete of $days days)"
	if {$season_anomaly} {
	    append text ", from the $period mean ($years of 30 years)"
	}
    }
    return $text
}

# ::nivora::map::view --
#
#	Returns what the map shows, for the export helpers that draw its
#	image: a dict of real (1 for real data), mode, title (the mode's
#	title), reference (of a difference), season_anomaly, season_days
#	and season_blank (the ice season's key texts), diverging (the
#	colour map of the anomalies), range (their range in points) and
#	overlays (the key of the outlines drawn, as overlay_key).  A part
#	the mode shown does not use is empty, and left unasked.

proc ::nivora::map::view {} {
    variable mode
    variable range
    variable diverging
    variable season_anomaly
    set real [real]
    set view [dict create real $real mode $mode title {} reference {} \
	    season_anomaly $season_anomaly season_days {} season_blank {} \
	    diverging $diverging range $range overlays {}]
    if {!$real} {
	return $view
    }
    if {$mode ne "concentration"} {
	dict set view title [mode_title]
    }
    if {$mode eq "difference"} {
	dict set view reference [reference_text]
    }
    if {$mode eq "season"} {
	dict set view season_days [season_days_text]
	dict set view season_blank [season_blank_text]
    }
    dict set view overlays [overlay_key]
    return $view
}

# ::nivora::map::season_blank_text --
#
#	Returns the key's words for the cells of the ice season without a
#	value: the point's readout gives each cell's own reason.

proc ::nivora::map::season_blank_text {} {
    variable season_anomaly
    expr {$season_anomaly ? "no season or climatology" : "days missing"}
}

# ::nivora::map::season_days_text --
#
#	Returns the days of the season's year held and complete, as the
#	keys say them: "2021: 365 of 365 days held complete".

proc ::nivora::map::season_days_text {} {
    variable season_summary
    if {![dict exists $season_summary year]} {
	return "no days held"
    }
    dict with season_summary {
	return "$year: $complete of $days days held complete"
    }
}

# ::nivora::map::season_shown --
#
#	Returns 1 when the ice season can be drawn: real data with days.

proc ::nivora::map::season_shown {} {
    variable mode
    expr {$mode eq "season" && [real] && [llength [::nivora::days::held]] > 0}
}

# ::nivora::map::plain --
#
#	Returns 1 when the month images show the map as it is to be seen.

proc ::nivora::map::plain {} {
    variable mode
    set colours [::nivora::colours]
    variable ox
    variable oy
    expr {[magnification] == 1 && $ox == 0 && $oy == 0
	    && [::nivora::day] eq ""
	    && ($mode eq "concentration" && $colours eq "ramp"
		|| ![real])}
}

# ::nivora::map::front_ym --
#
#	Returns the YYYY-MM of the month in front, for real data.

proc ::nivora::map::front_ym {} {
    variable front_month
    ::nivora::data::year_month [::nivora::year] $front_month
}

# ::nivora::map::shown_key --
#
#	Returns what the map shows for real data: the day shown,
#	YYYY-MM-DD, or else the month in front, YYYY-MM.

proc ::nivora::map::shown_key {} {
    set day [::nivora::day]
    if {$day ne ""} {
	return $day
    }
    front_ym
}

# ::nivora::map::shown_held --
#
#	Returns 1 when the archive holds what the map shows.

proc ::nivora::map::shown_held {} {
    set key [shown_key]
    if {[string length $key] == 10 || [season_shown]} {
	return 1
    }
    ::nivora::data::month_held $key
}

# ::nivora::map::field_options --
#
#	Returns the options of archive map and field for the mode shown.
#
# Arguments:
#	ym	The month the field is of, YYYY-MM, or the day, YYYY-MM-DD.

proc ::nivora::map::field_options {ym} {
    variable mode
    variable reference
    variable range
    set colours [::nivora::colours]
    variable diverging
    variable trend_annual
    variable season_anomaly
    set options [list -mode $mode]
    if {$mode eq "trend" && $trend_annual} {
	lappend options -trend annual
    }
    if {$mode eq "season" && $season_anomaly} {
	lappend options -season anomaly -period [::nivora::stats::period]
    } elseif {$mode eq "season"} {
	# The days over the sequential colour map.
	return [list {*}$options -colours $colours]
    }
    if {$mode eq "difference" && [string is integer -strict $reference]} {
	lappend options -reference [format %04d-%s $reference \
		[string range $ym 5 end]]
    }
    if {$mode eq "anomaly"} {
	lappend options -period [::nivora::stats::period]
    }
    if {$mode ne "concentration"} {
	lappend options -range $range -colours $diverging
    } else {
	lappend options -colours $colours
    }
    return $options
}

# ::nivora::map::front_image --
#
#	Returns the photo image of the front month or the day shown as the
#	mode draws it: the month's own image, or the field image filled by
#	the archive (a month not held shows the month's own image, without
#	data; a day is always drawn by the archive).

proc ::nivora::map::front_image {} {
    global im
    variable front_month
    variable field_key
    variable mode
    set colours [::nivora::colours]
    set day [::nivora::day]
    if {![real] || ($day eq "" && ![season_shown] && (($mode eq "concentration"
	    && $colours eq "ramp") || ![::nivora::data::month_held [front_ym]]))} {
	return $im($front_month)
    }
    set ym [shown_key]
    set key [list $ym {*}[field_options $ym]]
    if {$key ne $field_key} {
	variable trend_outline
	set summary [archive map $ym map_field {*}[field_options $ym]]
	set trend_outline [expr {[dict exists $summary outline]
		? [dict get $summary outline] : {}}]
	variable trend_years [expr {[dict exists $summary first]
		? "[dict get $summary first]-[dict get $summary last],\
		   [dict get $summary years] years" : ""}]
	variable season_summary [expr {[dict exists $summary season]
		? $summary : {}}]
	set field_key $key
    }
    return map_field
}

# ::nivora::map::redraw --
#
#	Draws the front month in the view: the magnified image above the
#	month's own, or none when the month images show it as it is; then
#	places the lines and marks.

proc ::nivora::map::redraw {} {
    global map tag
    variable front_month
    variable ox
    variable oy
    if {![data_loaded] || ![info exists tag($front_month)]} {
	return
    }
    if {[plain]} {
	$map delete mapview
    } else {
	set z [magnification]
	set width [$map cget -width]
	set height [$map cget -height]
	set source [front_image]
	set x2 [expr {min([image width $source], $ox + ($width + $z - 1) / $z)}]
	set y2 [expr {min([image height $source], $oy + ($height + $z - 1) / $z)}]
	map_view configure -width $width -height $height
	map_view blank
	map_view copy $source -from $ox $oy $x2 $y2 -to 0 0 -zoom $z
	if {[$map find withtag mapview] eq ""} {
	    $map create image 0 0 -anchor nw -image map_view -tags mapview
	}
	$map raise mapview $tag($front_month)
    }
    set under [expr {[plain] ? $tag($front_month) : "mapview"}]
    if {[$map find withtag mapedge] ne ""} {
	$map raise mapedge $under
    }
    # The grid's labels over the map and the outlines, the marker on top.
    if {[$map find withtag gridlabel] ne ""} {
	$map raise gridlabel
	foreach item [$map find withtag marker_halo] {
	    $map raise $item
	}
	global marker
	if {[info exists marker]} {
	    $map raise $marker
	}
    }
    place_items
}

# ::nivora::map::place_items --
#
#	Moves the placed items from the view they were drawn for to the
#	present one, and places the items not yet placed (the grid, the
#	marker: drawn at image pixels).

proc ::nivora::map::place_items {} {
    global map
    variable applied
    variable ox
    variable oy
    lassign $applied az aox aoy
    set z [magnification]
    if {$z != $az || $ox != $aox || $oy != $aoy} {
	$map move mapcentre [expr {-($az - 1) / 2.0}] [expr {-($az - 1) / 2.0}]
	$map scale mapitem 0 0 [expr {double($z) / $az}] [expr {double($z) / $az}]
	$map move mapitem [expr {($aox - $ox) * $z}] [expr {($aoy - $oy) * $z}]
	$map move mapcentre [expr {($z - 1) / 2.0}] [expr {($z - 1) / 2.0}]
	set applied [list $z $ox $oy]
    }
    foreach item [$map find all] {
	if {[$map type $item] ne "image" && "mapitem" ni [$map gettags $item]} {
	    place_item $item mapcentre
	}
    }
}

# ::nivora::map::place_item --
#
#	Places an item drawn in image pixels into the present view.
#
# Arguments:
#	item	Canvas item.
#	kind	mapcentre (at a pixel) or mapcorner (between pixels).

proc ::nivora::map::place_item {item kind} {
    global map
    variable applied
    lassign $applied z ox oy
    $map addtag mapitem withtag $item
    $map addtag $kind withtag $item
    $map move $item [expr {-$ox}] [expr {-$oy}]
    $map scale $item 0 0 $z $z
    if {$kind eq "mapcentre"} {
	$map move $item [expr {($z - 1) / 2.0}] [expr {($z - 1) / 2.0}]
    }
}

# ::nivora::map::cell --
#
#	Returns the cell {column row} under a point of the map canvas.
#
# Arguments:
#	x y	Canvas coordinates.

proc ::nivora::map::cell {x y} {
    variable ox
    variable oy
    set z [magnification]
    list [expr {$ox + int(floor($x / double($z)))}] \
	    [expr {$oy + int(floor($y / double($z)))}]
}

# ::nivora::map::clamp --
#
#	Keeps the first cell shown where the view stays on the map.

proc ::nivora::map::clamp {} {
    global map map_width map_height
    variable ox
    variable oy
    set z [magnification]
    set columns [expr {[$map cget -width] / double($z)}]
    set rows [expr {[$map cget -height] / double($z)}]
    set ox [expr {max(0, min($ox, int(ceil($map_width - $columns))))}]
    set oy [expr {max(0, min($oy, int(ceil($map_height - $rows))))}]
}

# ::nivora::map::zoom_by --
#
#	Changes the user's magnification by a step, keeping the cell under
#	a canvas point (default: the middle) where it is.
#
# Arguments:
#	step	1 or -1.
#	x y	Canvas point.

proc ::nivora::map::zoom_by {step {x ""} {y ""}} {
    global map
    variable zoom
    variable fit
    variable ox
    variable oy
    variable MAX_ZOOM
    if {![data_loaded]} {
	return
    }
    if {$x eq ""} {
	set x [expr {[$map cget -width] / 2}]
	set y [expr {[$map cget -height] / 2}]
    }
    set z [magnification]
    set new [expr {max($fit, min($MAX_ZOOM, $z + $step))}]
    if {$new == $z} {
	return
    }
    # The cell under the point stays under it.
    set cx [expr {$ox + $x / double($z)}]
    set cy [expr {$oy + $y / double($z)}]
    set zoom [expr {$new - $fit}]
    set ox [expr {int(round($cx - $x / double($new)))}]
    set oy [expr {int(round($cy - $y / double($new)))}]
    clamp
    redraw
}

# ::nivora::map::reset --
#
#	View, Reset Zoom: the whole map at the window's magnification.

proc ::nivora::map::reset {} {
    variable zoom
    variable ox
    variable oy
    set zoom 0
    set ox 0
    set oy 0
    redraw
}

# ::nivora::map::press --
#
#	A press on the map: notes where a drag would start.  Nothing is
#	queried yet: a press that becomes a drag pans, one released
#	without moving picks (release).
#
# Arguments:
#	x y	Canvas coordinates.

proc ::nivora::map::press {x y} {
    variable drag
    variable ox
    variable oy
    set drag [list $x $y $ox $oy 0]
}

# ::nivora::map::motion --
#
#	Dragging on the map pans it, once the pointer has moved a little.
#
# Arguments:
#	x y	Canvas coordinates.

proc ::nivora::map::motion {x y} {
    variable drag
    variable ox
    variable oy
    variable DRAG_START
    if {$drag eq ""} {
	return
    }
    lassign $drag x0 y0 ox0 oy0 dragging
    if {!$dragging && abs($x - $x0) + abs($y - $y0) < $DRAG_START} {
	return
    }
    lset drag 4 1
    set z [magnification]
    set ox [expr {$ox0 - int(round(($x - $x0) / double($z)))}]
    set oy [expr {$oy0 - int(round(($y - $y0) / double($z)))}]
    clamp
    redraw
}

# ::nivora::map::release --
#
#	The button released: a press that did not become a drag queries
#	the cell under the point where it was pressed.
#
# Arguments:
#	x y	Canvas coordinates.

proc ::nivora::map::release {x y} {
    variable drag
    if {$drag eq ""} {
	return
    }
    lassign $drag x0 y0 ox0 oy0 dragging
    set drag {}
    if {!$dragging} {
	map_position {*}[cell $x0 $y0]
    }
}

# ::nivora::map::fit_update --
#
#	The window has changed size: the map takes the largest whole
#	magnification that fits beside the rest of the window.

proc ::nivora::map::fit_update {} {
    global map map_width map_height
    variable fit
    variable zoom
    variable show_bar
    if {![data_loaded]} {
	return
    }
    set bar [expr {$show_bar ? [winfo reqwidth .w.bar] + 8 : 0}]
    set free_x [expr {[winfo width .w] - [winfo reqwidth .w.legend] - 32 - $bar}]
    set free_y [expr {[winfo height .w] - [winfo reqheight .w.title] - 16}]
    set best [expr {max(1, min($free_x / $map_width, $free_y / $map_height))}]
    if {$best == $fit} {
	return
    }
    set z [magnification]
    set fit $best
    set zoom [expr {max(0, $z - $best)}]
    $map configure -width [expr {$best * $map_width}] \
	    -height [expr {$best * $map_height}]
    clamp
    redraw
    bar_draw
}

# ::nivora::map::front --
#
#	Hook: a month has come to the front of the map.
#
# Arguments:
#	month	Month label.

proc ::nivora::map::front {month} {
    variable front_month
    set front_month $month
    redraw
}

# ::nivora::map::month_shown --
#
#	Hook: the month shown has changed (or the year): the view, the
#	outlines, the title's mode and the point's readout follow it.
#
# Arguments:
#	month	Month label.

proc ::nivora::map::month_shown {month} {
    variable front_month
    if {$month eq ""} {
	return
    }
    set front_month $month
    edges_update
    redraw
    title_update
    readout_update
    bar_draw
}

bind . <<MonthShown>> {+::nivora::map::month_shown [::nivora::month]}

# ::nivora::map::day_shown --
#
#	A day's map came to the front, or went: the map is drawn again for
#	the day shown or the month, the view, the outlines, the point's
#	readout and the colour bar, and a day's title is given the mode.

proc ::nivora::map::day_shown {} {
    edges_update
    redraw
    readout_update
    bar_draw
    if {[::nivora::day] ne ""} {
	title_update
    }
}

bind . <<DayShown>> {+::nivora::map::day_shown}

# ::nivora::map::title_update --
#
#	Adds the mode to the line over the map.

proc ::nivora::map::title_update {} {
    variable mode
    variable MODE_TITLES
    variable reference
    if {![real] || $mode eq "concentration"} {
	return
    }
    set text "[.w.title cget -text] - [mode_title]"
    if {$mode eq "difference"} {
	append text " from [reference_text]"
    }
    if {$mode in {trend season}} {
	set text "[.w.title cget -text] - [mode_title]"
    }
    .w.title configure -text $text
}

# ::nivora::map::reference_text --
#
#	Returns the reference of a difference: the month, YYYY-MM, or for
#	a day shown the day, YYYY-MM-DD (29 February a year before is the
#	28th).

proc ::nivora::map::reference_text {} {
    variable reference
    set ym [shown_key]
    set year [expr {[string is integer -strict $reference] ? $reference
	    : [scan [string range $ym 0 3] %d] - 1}]
    set rest [string range $ym 5 end]
    if {$rest eq "02-29" && [clock format [clock scan $year-02-29 \
	    -format %Y-%m-%d -gmt 1] -format %m-%d -gmt 1] ne "02-29"} {
	set rest 02-28
    }
    format %04d-%s $year $rest
}

# ::nivora::map::point_shown --
#
#	Hook: a point has been queried; its marker is placed in the view
#	and the readout says the mode's value there.

proc ::nivora::map::point_shown {} {
    global image_label map
    variable label_base
    variable ox
    variable oy
    # A point moved out of the view by the keys brings the view along.
    lassign [::nivora::mark] x y
    set z [magnification]
    set columns [expr {[$map cget -width] / $z}]
    set rows [expr {[$map cget -height] / $z}]
    if {$x < $ox || $x >= $ox + $columns
	    || $y < $oy || $y >= $oy + $rows} {
	set ox [expr {$x - $columns / 2}]
	set oy [expr {$y - $rows / 2}]
	clamp
	redraw
    }
    place_items
    set label_base [$image_label cget -text]
    readout_update
}

bind . <<PointShown>> {+::nivora::map::point_shown}

# ::nivora::map::readout_update --
#
#	In a mode other than concentration, adds the mode's value at the
#	point to the label over the month list and puts the mode's values
#	of every month in the value list.

proc ::nivora::map::readout_update {} {
    global image_label value_list label_list
    variable mode
    variable label_base
    variable front_month
    set point [::nivora::point]
    if {![real] || $point eq "" || $label_base eq ""} {
	return
    }
    lassign $point x y
    set day [::nivora::day]
    set day_line ""
    if {$day ne ""} {
	set value [archive field $day {*}[field_options $day] \
		-cell [list $x $y]]
	set day_line "\n$day: [expr {$mode eq "concentration"
		? [::nivora::map::concentration_text $value]
		: $mode eq "season" ? [season_text $value]
		: [value_text $value]}]"
    }
    if {$mode eq "concentration"} {
	$image_label configure -text $label_base$day_line
	return
    }
    set rows {}
    # Image row 0 shows no row of the file.
    set j [::nivora::data::file_row $y]
    foreach month $label_list {
	set ym [::nivora::data::year_month [::nivora::year] $month]
	if {!([::nivora::data::month_held $ym] || [season_shown]) || $j < 0} {
	    lappend rows --
	    continue
	}
	set value [archive field $ym {*}[field_options $ym] \
		-cell [list $x $j]]
	if {$mode eq "season"} {
	    lappend rows [season_text $value]
	    continue
	}
	if {$mode eq "trend"} {
	    set text [value_text [dict get $value value]]
	    if {[string is double -strict [dict get $value value]]} {
		append text [expr {[dict get $value significant]
			? " (significant)" : ""}]
	    }
	    lappend rows $text
	    continue
	}
	lappend rows [value_text $value]
    }
    $value_list delete 0 end
    $value_list insert end {*}$rows
    set i [lsearch -exact $label_list $front_month]
    variable season_anomaly
    set line [expr {$mode eq "anomaly" ? "Anomaly" : $mode eq "trend"
	    ? "Trend, points per decade" : $mode eq "season"
	    ? ($season_anomaly ? "Ice season anomaly" : "Ice season")
	    : "Difference from [reference_text]"}]
    $image_label configure -text "$label_base\n$line: [lindex $rows $i]$day_line"
}

# ::nivora::map::season_text --
#
#	Returns a cell of the ice season as the readout shows it: its days,
#	or an anomaly's signed days, or why it has none.

proc ::nivora::map::season_text {value} {
    variable season_anomaly
    if {![string is double -strict $value]} {
	return [value_text $value]
    }
    if {$season_anomaly} {
	return [format "%+.1f days" $value]
    }
    format "%.0f days" $value
}

# ::nivora::map::concentration_text --
#
#	Returns a concentration as the readout shows it: percent, or the
#	class's words.

proc ::nivora::map::concentration_text {value} {
    if {[string is double -strict $value]} {
	return [format %.0f%% $value]
    }
    value_text $value
}

# ::nivora::map::value_text --
#
#	Returns a field's value as the readout shows it: signed points with
#	one decimal, or the class's words.

proc ::nivora::map::value_text {value} {
    variable ::nivora::data::CLASS_WORDS
    if {[string is double -strict $value]} {
	return [format %+.1f $value]
    }
    if {[dict exists $CLASS_WORDS $value]} {
	return [dict get $CLASS_WORDS $value]
    }
    return $value
}

# ::nivora::map::edges_update --
#
#	Draws the outlines asked for: the median ice edge 1981-2010 of the
#	calendar month shown and the 15% contour of the month shown.

proc ::nivora::map::edges_update {} {
    global map
    variable show_median
    variable show_contour
    variable edge_key
    variable edge_years
    variable front_month
    variable MEDIAN_COLOUR
    variable CONTOUR_COLOUR
    variable SIGNIFICANT_COLOUR
    variable REGION_COLOUR
    variable region_applied
    variable mode
    variable trend_annual
    set key {}
    if {[real] && [shown_held]} {
	set key [list [shown_key] $show_median $show_contour \
		[::nivora::stats::period] $mode $trend_annual $region_applied]
    } elseif {[data_loaded] && ![real]} {
	set key [list sample $front_month $show_median $show_contour]
    }
    if {$key eq $edge_key} {
	return
    }
    set edge_key $key
    set edge_years {}
    $map delete mapedge
    if {$key eq ""} {
	return
    }
    if {[lindex $key 0] eq "sample"} {
	# A bundled map is itself the month's mean: its contour is both.
	# Traced only when asked for: the tracing loads the archive's part.
	if {!$show_median && !$show_contour} {
	    return
	}
	set segments [sample_outline $front_month]
	if {$show_median} {
	    set edge_years "the bundled map"
	    draw_segments $segments $MEDIAN_COLOUR median
	}
	if {$show_contour} {
	    draw_segments $segments $CONTOUR_COLOUR contour
	}
	return
    }
    set ym [shown_key]
    if {$show_median} {
	set edge [archive edge $ym -median -period [::nivora::stats::period]]
	set edge_years [dict get $edge years]
	draw_segments [dict get $edge segments] $MEDIAN_COLOUR median
    }
    if {$show_contour} {
	draw_segments [dict get [archive edge $ym] segments] \
		$CONTOUR_COLOUR contour
    }
    if {$mode eq "trend"} {
	variable trend_outline
	front_image
	draw_segments $trend_outline $SIGNIFICANT_COLOUR significant
    }
    if {$region_applied ni {hemisphere box}
	    && ![catch {archive regions -outline $region_applied} segments]} {
	draw_segments $segments $REGION_COLOUR region
    }
}

# ::nivora::map::overlay_key --
#
#	Returns the key of the outlines drawn, {kind colour text} each:
#	the median edge with its period and the years it rests on, the 15%
#	edge of the day or month shown, a trend's significant cells and the
#	region chosen.

proc ::nivora::map::overlay_key {} {
    variable show_median
    variable show_contour
    variable edge_years
    variable MEDIAN_COLOUR
    variable CONTOUR_COLOUR
    set key {}
    if {$show_median} {
	set years [expr {[string is integer -strict $edge_years]
		? "$edge_years years" : $edge_years}]
	lappend key line $MEDIAN_COLOUR \
		"median ice edge [::nivora::stats::period] ($years)"
    }
    if {$show_contour} {
	set of [expr {[real] ? " of [shown_key]" : ""}]
	lappend key line $CONTOUR_COLOUR "15% edge$of"
    }
    variable mode
    variable region_applied
    variable SIGNIFICANT_COLOUR
    variable REGION_COLOUR
    if {$mode eq "trend" && [real]} {
	lappend key line $SIGNIFICANT_COLOUR \
		"trend significant at 95% (adjusted for autocorrelation)"
    }
    if {[real] && $region_applied ni {hemisphere box}} {
	lappend key line $REGION_COLOUR \
		"region [::nivora::export::region_text [region_options]]"
    }
    return $key
}

# ::nivora::map::sample_outline --
#
#	Returns the 15% contour of a bundled map, read from its colours as
#	ice_of_color reads them (the pole hole counted as ice), as archive
#	outline segments; kept for each month of the set shown.
#
# Arguments:
#	month	Month label.

proc ::nivora::map::sample_outline {month} {
    global im
    variable sample_outlines
    if {![info exists sample_outlines($month)]} {
	set states ""
	foreach row [$im($month) data] {
	    foreach colour $row {
		scan $colour #%2x%2x%2x red green blue
		if {$red == $green} {
		    append states [expr {$red * 100 / 255 >= 15 ? 1 : 2}]
		} elseif {$red == 0} {
		    append states 1
		} else {
		    append states 0
		}
	    }
	}
	set sample_outlines($month) [archive outline \
		[image width $im($month)] [image height $im($month)] $states]
    }
    return $sample_outlines($month)
}

# ::nivora::map::draw_segments --
#
#	Draws outline segments given between image pixels.
#
# Arguments:
#	segments	x0 y0 x1 y1 ...
#	colour		Line colour.
#	kind		median or contour, a tag of the lines.

proc ::nivora::map::draw_segments {segments colour kind} {
    global map
    foreach {x0 y0 x1 y1} $segments {
	$map create line $x0 $y0 $x1 $y1 -fill $colour -width 2 \
		-capstyle projecting -tags [list mapedge $kind mapnew]
    }
    place_item mapnew mapcorner
    $map dtag mapnew
}

# ::nivora::map::grid_changed --
#
#	The grid has been built, shown or hidden (<<GridShown>>), or the
#	labels chosen: its lines are placed and its labels follow it.

proc ::nivora::map::grid_changed {} {
    global map show_grid
    variable show_labels
    $map delete gridlabel
    if {$show_grid && $show_labels} {
	set s [expr {[::nivora::hemisphere] eq "N" ? 1 : -1}]
	set pole [expr {$s > 0 ? "N" : "S"}]
	for {set lon 0} {$lon < 360} {incr lon 30} {
	    set text [expr {$lon == 0 || $lon == 180 ? "$lon\u00b0"
		: $lon < 180 ? "$lon\u00b0E" : "[expr {360 - $lon}]\u00b0W"}]
	    $map create text {*}[xy_of $lon [expr {$s * 55}]] -text $text \
		    -fill red -font {Helvetica 8} -tags gridlabel
	}
	foreach lat {80 70 60 50} {
	    $map create text {*}[xy_of 15 [expr {$s * $lat}]] \
		    -text "$lat\u00b0$pole" -fill red -font {Helvetica 8} \
		    -tags gridlabel
	}
    }
    place_items
}

bind . <<GridShown>> {+::nivora::map::grid_changed}

# ::nivora::map::bar_draw --
#
#	Draws the colour bar of the mode shown: the scale with its ends and
#	middle, the classes, and the outlines with the years the median
#	edge rests on.  A bar that would be drawn as it stands is left:
#	its 256 lines' colours and graphics contexts would be freed and
#	made again for the same picture, on every month and year shown.

proc ::nivora::map::bar_draw {} {
    variable show_bar
    variable bar_key
    variable mode
    set colours [::nivora::colours]
    variable diverging
    variable range
    variable show_median
    variable show_contour
    variable edge_years
    variable MEDIAN_COLOUR
    variable CONTOUR_COLOUR
    set c .w.bar
    if {!$show_bar} {
	return
    }
    variable season_anomaly
    variable season_summary
    set real [real]
    set days [expr {$real && $mode eq "season" && !$season_anomaly}]
    set signed [expr {$real && $mode ne "concentration" && !$days}]
    set name [expr {!$real ? "ramp" : $signed ? $diverging
	    : $colours}]
    set height [expr {max(100, min(256, [winfo height $c] - 150))}]
    set key [list $name $height $signed $mode $range $show_median \
	    $show_contour $edge_years $season_summary]
    if {$key eq $bar_key && [$c find all] ne ""} {
	return
    }
    set bar_key $key
    $c delete all
    set table [archive colours $name]
    set top 20
    for {set i 0} {$i < $height} {incr i} {
	set t [expr {1.0 - double($i) / ($height - 1)}]
	set colour [lindex $table [expr {int(round($t * 255))}]]
	$c create line 6 [expr {$top + $i}] 26 [expr {$top + $i}] -fill $colour
    }
    $c create rectangle 6 $top 26 [expr {$top + $height}] -outline black
    if {$signed} {
	set ticks [list "+$range" 0 "-$range"]
	$c create text 4 4 -anchor nw -font {Helvetica 8} \
		-text [expr {$mode eq "trend" ? "points/decade"
		    : $mode eq "season" ? "days" : "points"}]
    } elseif {$days} {
	set ticks {366 183 0}
	$c create text 4 4 -anchor nw -text "days \u226515%" \
		-font {Helvetica 8}
    } else {
	set ticks {100 50 0}
	$c create text 4 4 -anchor nw -text % -font {Helvetica 8}
    }
    foreach text $ticks frac {0 0.5 1} {
	set y [expr {$top + $frac * ($height - 1)}]
	$c create line 26 $y 30 $y
	$c create text 32 $y -anchor w -text $text -font {Helvetica 8}
    }
    set y [expr {$top + $height + 12}]
    foreach {text colour} [::nivora::data::class_colours] {
	if {$text eq "no climatology" && !($signed && $mode in {anomaly trend})
		&& !($real && $mode eq "season")} {
	    continue
	}
	if {$text eq "no climatology" && $mode eq "trend"} {
	    set text "fewer than 20 years"
	}
	if {$text eq "no climatology" && $mode eq "season"} {
	    set text [season_blank_text]
	}
	$c create rectangle 6 $y 16 [expr {$y + 10}] -fill $colour
	$c create text 20 [expr {$y + 5}] -anchor w -text $text -font {Helvetica 8}
	incr y 14
    }
    if {$show_median} {
	$c create line 6 [expr {$y + 5}] 16 [expr {$y + 5}] -width 2 \
		-fill $MEDIAN_COLOUR
	$c create text 20 [expr {$y - 1}] -anchor nw -font {Helvetica 8} \
		-text "median edge\n1981-2010,\n$edge_years years"
	incr y 42
    }
    if {$show_contour} {
	$c create line 6 [expr {$y + 5}] 16 [expr {$y + 5}] -width 2 \
		-fill $CONTOUR_COLOUR
	$c create text 20 [expr {$y + 5}] -anchor w -font {Helvetica 8} \
		-text "15% edge"
	incr y 14
    }
    if {$real && $mode eq "season" && [dict exists $season_summary year]} {
	# The days the year has, and how many of them are held complete.
	dict with season_summary {
	    $c create text 6 [expr {$y + 4}] -anchor nw -font {Helvetica 8} \
		    -text "$year: $complete of\n$days days held\ncomplete"
	}
    }
    if {$real && $mode eq "trend"} {
	variable SIGNIFICANT_COLOUR
	$c create line 6 [expr {$y + 5}] 16 [expr {$y + 5}] -width 2 \
		-fill $SIGNIFICANT_COLOUR
	$c create text 20 [expr {$y - 1}] -anchor nw -font {Helvetica 8} \
		-text "significant at 95%,\nautocorrelation\nadjusted"
    }
}

# ::nivora::map::bar_toggle --
#
#	View, Colour Bar: packs or removes the colour bar beside the map.

proc ::nivora::map::bar_toggle {} {
    global map
    variable show_bar
    if {$show_bar} {
	pack .w.bar -side left -after $map -fill y -pady 8
	update idletasks
	bar_draw
    } else {
	pack forget .w.bar
    }
}

# ::nivora::map::mode_changed --
#
#	The mode, the reference, the range or the colour map has changed.

proc ::nivora::map::mode_changed {} {
    variable front_month
    if {![data_loaded]} {
	return
    }
    # The viewer's month_shown (data.tcl), not this part's hook: the
    # month is shown again and announced to every part.
    ::nivora::data::month_shown $front_month
    if {[real]} {
	show_year_values
    }
}

# ::nivora::map::show_year_values --
#
#	Queries the point again so that the value list and the readout
#	show the mode chosen.

proc ::nivora::map::show_year_values {} {
    set point [::nivora::point]
    if {$point ne ""} {
	map_position {*}$point
    }
}

# ::nivora::map::overlays_changed --
#
#	An outline has been switched on or off.

proc ::nivora::map::overlays_changed {} {
    edges_update
    redraw
    bar_draw
}

# ::nivora::map::data_changed --
#
#	Hook: another data set is shown.  Clears the outlines, resets the
#	view and offers the modes and outlines only for real data.

proc ::nivora::map::data_changed {} {
    global map
    variable edge_key
    variable field_key
    variable applied
    variable zoom
    variable ox
    variable oy
    variable fit
    variable front_month
    variable reference
    variable mode
    variable show_bar
    variable region_choice
    variable region_label
    variable sample_outlines
    $map delete mapview mapedge gridlabel
    array unset sample_outlines
    set edge_key {}
    set field_key {}
    set applied {1 0 0}
    set fit 1
    set zoom 0
    set ox 0
    set oy 0
    set front_month [::nivora::month]
    set state [expr {[real] ? "normal" : "disabled"}]
    if {[real]} {
	load_remembered_regions
    }
    foreach label {Anomaly Difference "Trend per Decade"} {
	.mbar.view.menu.map entryconfigure $label -state $state
    }
    # The ice season needs the days of a year.
    set days [expr {[real] && [::nivora::days] ne ""}]
    .mbar.view.menu.map entryconfigure "Ice Season" \
	    -state [expr {$days ? "normal" : "disabled"}]
    if {$mode eq "season" && !$days} {
	set mode concentration
    }
    .mbar.view.menu entryconfigure "Colour Map" -state $state
    foreach label {"Save Map as GeoTIFF..." "Save Map as NetCDF..."
	    "Save Animation as GIF..."} {
	.mbar.file.menu entryconfigure $label -state $state
    }
    if {![real]} {
	set mode concentration
    }
    set years .mbar.view.menu.map.reference
    $years delete 0 end
    # A radiobutton entry with an empty value stores its label: the year
    # before has a word of its own.
    $years add radiobutton -label "Year Before" \
	    -variable ::nivora::map::reference \
	    -value before -command ::nivora::map::mode_changed
    if {[real]} {
	foreach year [::nivora::years] {
	    $years add radiobutton -label $year \
		    -variable ::nivora::map::reference \
		    -value $year -command ::nivora::map::mode_changed \
		    -columnbreak [expr {[$years index end] % 20 == 0}]
	}
    }
    if {$reference ni [::nivora::years]} {
	set reference before
    }
    set show_bar [real]
    bar_toggle
    set region_choice hemisphere
    set region_applied hemisphere
    set region_label Hemisphere
    after idle ::nivora::map::fit_update
}

bind . <<DataChanged>> {+::nivora::map::data_changed}
bind . <<PeriodChanged>> {+::nivora::map::mode_changed}

# ::nivora::map::save --
#
#	File, Save Map as GeoTIFF... and as NetCDF...: writes the field
#	shown on its published grid to a file chosen by the user.
#
# Arguments:
#	format	geotiff or netcdf.

proc ::nivora::map::save {format} {
    variable mode
    if {![real] || ![shown_held]} {
	return
    }
    if {$format eq "geotiff"} {
	set types {{GeoTIFF .tif}}
	set title "Save Map as GeoTIFF"
    } else {
	set types {{NetCDF .nc}}
	set title "Save Map as NetCDF"
    }
    set path [tk_getSaveFile -parent . -title $title -filetypes $types \
	    -defaultextension [lindex $types 0 1]]
    if {$path eq ""} {
	return
    }
    set ym [shown_key]
    if {[catch {archive export $format $path $ym {*}[field_options $ym]} \
	    result]} {
	tk_messageBox -parent . -icon error -title $title \
		-message "The map could not be saved." -detail $result
    }
}

# ::nivora::map::save_animation --
#
#	File, Save Animation as GIF...: the months of the year shown, as
#	the animation shows them, in the mode shown, at the animation's
#	pace and the map's magnification, to a GIF file chosen by the user.
#	Each frame is the map image as Save Map Image draws it for that
#	month: its title with the date, the map, the colour bar and key,
#	the source line.

proc ::nivora::map::save_animation {} {
    global label_list
    variable ::nivora::main::CYCLE_SPEEDS
    variable ::nivora::main::cycle_speed
    if {![real]} {
	return
    }
    set rows {}
    foreach month $label_list {
	set ym [::nivora::data::year_month [::nivora::year] $month]
	if {[::nivora::data::month_held $ym]} {
	    lappend rows [lsearch -exact $label_list $month]
	}
    }
    set path [tk_getSaveFile -parent . -title "Save Animation as GIF" \
	    -filetypes {{{GIF animation} .gif}} -defaultextension .gif]
    if {$path eq ""} {
	return
    }
    if {[catch {
	# archive gif saves the file through the atomic save itself.
	AnimationTo $rows [dict get $CYCLE_SPEEDS $cycle_speed] $path
    } result]} {
	tk_messageBox -parent . -icon error -title "Save Animation as GIF" \
		-message "The animation could not be saved." -detail $result
    }
}

# ::nivora::map::AnimationTo --
#
#	Writes the animation of the months at rows of the month list to a
#	file: each month brought to the front and drawn as the map image,
#	then the month (or day) shown before brought back.

proc ::nivora::map::AnimationTo {rows delay path} {
    global label_list
    set month [::nivora::month]
    set day [::nivora::day]
    set photos {}
    # Each frame is rendered to a temporary file of its own, not beside
    # the animation.
    close [file tempfile png .png]
    set code [catch {
	foreach row $rows {
	    step_to $row
	    update idletasks
	    lassign [::nivora::export::map_items [view]] width height items
	    canvas_render -crisp $png png $width $height 1 #ffffff $items
	    lappend photos [image create photo -file $png -format png]
	}
	# One size for every frame: the largest, on white.
	set w 0
	set h 0
	foreach photo $photos {
	    set w [expr {max($w, [image width $photo])}]
	    set h [expr {max($h, [image height $photo])}]
	}
	foreach photo $photos {
	    if {[image width $photo] != $w || [image height $photo] != $h} {
		set copy [image create photo -width $w -height $h]
		$copy put white -to 0 0 $w $h
		$copy copy $photo
		$photo configure -width $w -height $h
		$photo copy $copy
		image delete $copy
	    }
	}
	archive gif -photos $photos $delay $path
    } result options]
    foreach photo $photos {
	image delete $photo
    }
    catch {file delete $png}
    step_to [lsearch -exact $label_list $month]
    if {$day ne ""} {
	::nivora::days::show $day
    }
    return -options $options $result
}

# The regions of the extent window.

namespace eval ::nivora::map {
    # The region chosen: a name of archive regions, or box; and the one
    # the windows show, which Cancel in the box dialog goes back to.
    variable region_choice hemisphere
    variable region_applied hemisphere
    # The box: latmin latmax lonwest loneast.
    variable region_box {-90 90 0 360}
    # The selector's text.
    variable region_label Hemisphere
    # The answer of the box dialog: 1 for OK, 0 for Cancel.
    variable region_box_done ""
}

# ::nivora::map::region_options --
#
#	Returns the options of archive extent for the region chosen.

proc ::nivora::map::region_options {} {
    variable region_choice
    variable region_box
    switch -- $region_choice {
	hemisphere {return {}}
	box {return [list -box $region_box]}
	default {return [list -region $region_choice]}
    }
}

# ::nivora::map::region_label --
#
#	Returns the name of the region chosen, as the Region selector
#	shows it.

proc ::nivora::map::region_label {} {
    variable region_label
    return $region_label
}

# ::nivora::map::region_selector --
#
#	Puts the Region menubutton into a frame of the extent window.
#
# Arguments:
#	parent	The frame; the menubutton is packed at its left.

proc ::nivora::map::region_selector {parent} {
    menubutton $parent.region -textvariable ::nivora::map::region_label \
	    -relief raised -menu $parent.region.menu -indicatoron true
    menu $parent.region.menu -tearoff false \
	    -postcommand [list ::nivora::map::region_fill_menu $parent.region.menu]
    pack $parent.region -side left -padx 4 -pady 4
}

# ::nivora::map::region_fill_menu --
#
#	Fills the Region menu with the regions of the grid shown (the
#	hemisphere, the Antarctic sectors, those of a mask file loaded), a
#	box and the loading of a mask file.

proc ::nivora::map::region_fill_menu {menu} {
    $menu delete 0 end
    foreach name [archive regions] {
	set label [expr {$name eq "hemisphere" ? "Hemisphere" : $name}]
	$menu add radiobutton -label $label \
		-variable ::nivora::map::region_choice -value $name \
		-command ::nivora::map::region_changed
    }
    # The window of the menubutton (a menu is a toplevel of its own).
    set top [winfo toplevel [winfo parent $menu]]
    $menu add radiobutton -label "Latitude/Longitude Box..." \
	    -variable ::nivora::map::region_choice -value box \
	    -command [list ::nivora::map::region_ask_box $top]
    $menu add separator
    $menu add command -label "Load Region Mask..." \
	    -command [list ::nivora::map::region_load $top]
}

# ::nivora::map::region_changed --
#
#	The region has changed: the map draws its outline, and the windows
#	that show the region's totals hear of it (<<RegionShown>>): the
#	extent window reads its rows afresh, the daily chart its series.

proc ::nivora::map::region_changed {} {
    variable region_choice
    variable region_applied
    variable region_box
    variable region_label
    set region_applied $region_choice
    switch -- $region_choice {
	hemisphere {set region_label Hemisphere}
	box {
	    lassign $region_box s n w e
	    set region_label "Box ${s}\u00b0 to ${n}\u00b0, ${w}\u00b0 to ${e}\u00b0E"
	}
	default {set region_label $region_choice}
    }
    ::nivora::announce <<RegionShown>>
    edges_update
    redraw
}

# ::nivora::map::region_ask_box --
#
#	Asks for the latitude/longitude box in a small dialog; Cancel, or a
#	box that is not four numbers, keeps the region shown before.
#
# Arguments:
#	parent	The window whose Region menu asked.

proc ::nivora::map::region_ask_box {{parent .extent}} {
    variable region_box
    variable region_choice
    variable region_applied
    variable region_box_done
    set w $parent.box
    destroy $w
    toplevel $w
    wm title $w "Region Box"
    wm transient $w $parent
    foreach text {"Latitude from" "to" "Longitude from (east)" "eastward to"} \
	    value $region_box k {0 1 2 3} {
	label $w.l$k -text $text
	entry $w.e$k -width 8
	$w.e$k insert 0 $value
	grid $w.l$k $w.e$k -sticky w -padx 4 -pady 2
    }
    button $w.ok -text OK -command {set ::nivora::map::region_box_done 1}
    button $w.cancel -text Cancel \
	    -command {set ::nivora::map::region_box_done 0}
    grid $w.ok $w.cancel -pady 4
    bind $w <Return> {set ::nivora::map::region_box_done 1}
    bind $w <Escape> {set ::nivora::map::region_box_done 0}
    set region_box_done ""
    focus $w.e0
    vwait ::nivora::map::region_box_done
    set box [lmap k {0 1 2 3} {$w.e$k get}]
    destroy $w
    if {$region_box_done && [llength [lmap v $box {
	    expr {[string is double -strict $v] ? $v : [continue]}}]] == 4} {
	set region_box $box
    } else {
	set region_choice $region_applied
    }
    region_changed
}

# ::nivora::map::region_load --
#
#	Region, Load Region Mask...: loads a mask file of region codes on
#	the grid shown (NetCDF, or one byte a cell with a names file).
#
# Arguments:
#	parent	The window whose Region menu asked.

proc ::nivora::map::region_load {{parent .extent}} {
    set path [tk_getOpenFile -parent $parent -title "Load Region Mask" \
	    -filetypes {{{Region masks} {.nc .msk .bin}} {{All files} *}}]
    if {$path eq ""} {
	return
    }
    if {[catch {archive regions $path} result]} {
	tk_messageBox -parent $parent -icon error -title "Load Region Mask" \
		-message "The region mask could not be loaded." -detail $result
	return
    }
    remember_region_file $path
}

# ::nivora::map::settings_path --
#
#	Returns the viewer's settings file, under $XDG_CONFIG_HOME/nivora
#	(~/.config/nivora without it).

proc ::nivora::map::settings_path {} {
    global env
    set base [expr {[info exists env(XDG_CONFIG_HOME)]
	    && $env(XDG_CONFIG_HOME) ne "" ? $env(XDG_CONFIG_HOME)
	    : [file join ~ .config]}]
    file join $base nivora settings
}

# ::nivora::map::settings --
#
#	Returns the settings, a dict; empty when there are none.

proc ::nivora::map::settings {} {
    if {[catch {open [settings_path]} f]} {
	return {}
    }
    set text [read $f]
    close $f
    if {[catch {dict size $text}]} {
	return {}
    }
    return $text
}

# ::nivora::map::remember_region_file --
#
#	Keeps a region mask loaded in the settings (the last four), so that
#	the next start loads them again.  The folder and the file are the
#	user's alone.

proc ::nivora::map::remember_region_file {path} {
    set path [file normalize $path]
    set settings [settings]
    set files [expr {[dict exists $settings regions]
	    ? [dict get $settings regions] : {}}]
    set files [lsearch -all -inline -not -exact $files $path]
    lappend files $path
    dict set settings regions [lrange $files end-3 end]
    set file [settings_path]
    catch {
	file mkdir [file dirname $file]
	file attributes [file dirname $file] -permissions 0700
	set f [open $file.tmp {WRONLY CREAT TRUNC} 0600]
	puts $f $settings
	close $f
	file rename -force $file.tmp $file
    }
}

# ::nivora::map::load_remembered_regions --
#
#	Loads the region masks the settings remember; one that is gone or
#	refused is left out quietly.

proc ::nivora::map::load_remembered_regions {} {
    set settings [settings]
    if {![dict exists $settings regions]} {
	return
    }
    foreach path [dict get $settings regions] {
	catch {archive regions $path}
    }
}

canvas .w.bar -width 100 -height 300 -highlightthickness 0

# The map's own mouse bindings: the press queries the cell under the
# pointer in the view shown, a drag pans, the wheel zooms about the
# pointer.  The window's size sets the magnification.

bind $map <Button-1> {stop_cycling; ::nivora::map::press %x %y}
bind $map <B1-Motion> {::nivora::map::motion %x %y}
bind $map <ButtonRelease-1> {::nivora::map::release %x %y}
bind $map <Button-4> {::nivora::map::zoom_by 1 %x %y}
bind $map <Button-5> {::nivora::map::zoom_by -1 %x %y}
bind $map <MouseWheel> {::nivora::map::zoom_by [expr {%D > 0 ? 1 : -1}] %x %y}
bind .w <Configure> {after idle ::nivora::map::fit_update}
bind .w.bar <Configure> {after idle ::nivora::map::bar_draw}

foreach {event key command} {
    <<zoom_in>>		<Key-plus>		{::nivora::map::zoom_by 1}
    <<zoom_in>>		<Key-equal>		{::nivora::map::zoom_by 1}
    <<zoom_in>>		<Key-KP_Add>		{::nivora::map::zoom_by 1}
    <<zoom_out>>	<Key-minus>		{::nivora::map::zoom_by -1}
    <<zoom_out>>	<Key-KP_Subtract>	{::nivora::map::zoom_by -1}
    <<zoom_reset>>	<Key-0>			::nivora::map::reset
} {
    event add $event $key
    bind . $event $command
}
