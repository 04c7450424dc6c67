# map.tcl --
#
#	The map for analysis.  On real data the map can show, besides the
#	concentration, the anomaly of the month shown from its 1981-2010
#	mean or its difference from a reference month (View, Map), in a
#	choice of colour maps, with the median ice edge 1981-2010 and the
#	month's own 15% contour drawn over it as outlines between cells,
#	latitude and longitude labels on the grid, and a colour bar beside
#	it.  The map grows with the window by whole magnifications and can
#	be zoomed (wheel, + and -) and panned (drag); the point query, the
#	marker, the grid and the overlays follow, so that the cell queried
#	is always the one under the pointer.  The field shown can be saved
#	as GeoTIFF or NetCDF, the year's months as an animated GIF.  Here too: the Region choice of the extent
#	window (the hemisphere, the Antarctic sectors, a latitude/longitude
#	box or the regions of a mask file).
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
#	Sourced by nivora.tcl after the main window exists; the viewer
#	calls the hooks map_front (a month brought to the front, the
#	animation too), map_grid_changed, and from data.tcl
#	map_month_shown, map_point_shown and map_data_changed.

# Constants.

# Colours of the outlines, apart from the ice scales and the red grid.
set MAP_MEDIAN_COLOUR #ff8c00
set MAP_CONTOUR_COLOUR #e0007a

# Ranges offered for the diverging scale, percentage points.
set MAP_RANGES {10 25 50 100}

# The largest magnification.
set MAP_MAX_ZOOM 8

# Pointer travel, in pixels, that makes a press on the map a drag.
set MAP_DRAG_START 4

# Colours of the classes in the colour bar, as the archive draws them.
set MAP_CLASS_COLOURS {
    land #cdb38b coast #a08660 {no data} #006837 {no climatology} #969696
}

# Titles of the modes.
set MAP_MODE_TITLES {
    concentration Concentration anomaly {Anomaly from the 1981-2010 mean}
    difference Difference
}

# State.

set map_mode concentration	;# concentration, anomaly or difference
set map_reference {}		;# year a difference subtracts; {}: the year before
set map_range 100		;# ends of the diverging scale
set map_colours ramp		;# colour map of the concentration
set map_diverging blue-white-red	;# colour map of anomaly and difference
set map_show_median 0		;# the median edge drawn
set map_show_contour 0		;# the month's 15% contour drawn
set map_show_labels 0		;# labels on the grid when it is shown
set map_show_bar 0		;# the colour bar packed
set map_fit 1			;# magnification the window's size allows
set map_zoom 0			;# magnification added by the user
set map_ox 0			;# first column shown
set map_oy 0			;# first row shown
set map_applied {1 0 0}		;# {z ox oy} the placed items are drawn at
set map_front_month {}		;# label of the month in front
set map_field_key {}		;# what the field image holds
set map_edge_key {}		;# what the outlines show
set map_edge_years {}		;# years the median edge rests on
set map_drag {}			;# {x y ox oy dragging} of a press on the map
set map_label_base {}		;# the label's text before the mode's line

image create photo map_field
image create photo map_view

# map_scale --
#
#	Returns the magnification of the map: the window's and the user's.

proc map_scale {} {
    global map_fit map_zoom
    expr {$map_fit + $map_zoom}
}

# map_real --
#
#	Returns 1 when real data is shown (the modes need the archive).

proc map_real {} {
    global data_source
    expr {[data_loaded] && $data_source eq "archive"}
}

# map_plain --
#
#	Returns 1 when the month images show the map as it is to be seen.

proc map_plain {} {
    global map_mode map_colours map_ox map_oy
    expr {[map_scale] == 1 && $map_ox == 0 && $map_oy == 0
	    && ($map_mode eq "concentration" && $map_colours eq "ramp"
		|| ![map_real])}
}

# map_front_ym --
#
#	Returns the YYYY-MM of the month in front, for real data.

proc map_front_ym {} {
    global data_year map_front_month
    year_month $data_year $map_front_month
}

# map_field_options --
#
#	Returns the options of archive map and field for the mode shown.
#
# Arguments:
#	ym	The month the field is of, YYYY-MM.

proc map_field_options {ym} {
    global map_mode map_reference map_range map_colours map_diverging
    set options [list -mode $map_mode]
    if {$map_mode eq "difference" && $map_reference ne ""} {
	lappend options -reference [format %04d-%s $map_reference \
		[string range $ym 5 6]]
    }
    if {$map_mode ne "concentration"} {
	lappend options -range $map_range -colours $map_diverging
    } else {
	lappend options -colours $map_colours
    }
    return $options
}

# map_source --
#
#	Returns the photo image of the front month as the mode draws it:
#	the month's own image, or the field image filled by the archive
#	(a month not held shows the month's own image, without data).

proc map_source {} {
    global im map_front_month map_field_key map_mode map_colours
    if {![map_real] || ($map_mode eq "concentration" && $map_colours eq "ramp")
	    || ![month_held [map_front_ym]]} {
	return $im($map_front_month)
    }
    set ym [map_front_ym]
    set key [list $ym {*}[map_field_options $ym]]
    if {$key ne $map_field_key} {
	archive map $ym map_field {*}[map_field_options $ym]
	set map_field_key $key
    }
    return map_field
}

# map_redraw --
#
#	Draws the front month in the view: the magnified image above the
#	month's own, or none when the month images show it as it is; then
#	places the lines and marks.

proc map_redraw {} {
    global map tag map_front_month map_ox map_oy
    if {![data_loaded] || ![info exists tag($map_front_month)]} {
	return
    }
    if {[map_plain]} {
	$map delete mapview
    } else {
	set z [map_scale]
	set width [$map cget -width]
	set height [$map cget -height]
	set source [map_source]
	set x2 [expr {min([image width $source], $map_ox + ($width + $z - 1) / $z)}]
	set y2 [expr {min([image height $source], $map_oy + ($height + $z - 1) / $z)}]
	map_view configure -width $width -height $height
	map_view blank
	map_view copy $source -from $map_ox $map_oy $x2 $y2 -to 0 0 -zoom $z
	if {[$map find withtag mapview] eq ""} {
	    $map create image 0 0 -anchor nw -image map_view -tags mapview
	}
	$map raise mapview $tag($map_front_month)
    }
    set under [expr {[map_plain] ? $tag($map_front_month) : "mapview"}]
    if {[$map find withtag mapedge] ne ""} {
	$map raise mapedge $under
    }
    map_place
}

# map_place --
#
#	Moves the placed items from the view they were drawn for to the
#	present one, and places the items not yet placed (the grid, the
#	marker: drawn at image pixels).

proc map_place {} {
    global map map_applied map_ox map_oy
    lassign $map_applied az aox aoy
    set z [map_scale]
    if {$z != $az || $map_ox != $aox || $map_oy != $aoy} {
	$map move mapcentre [expr {-($az - 1) / 2.0}] [expr {-($az - 1) / 2.0}]
	$map scale mapitem 0 0 [expr {double($z) / $az}] [expr {double($z) / $az}]
	$map move mapitem [expr {($aox - $map_ox) * $z}] [expr {($aoy - $map_oy) * $z}]
	$map move mapcentre [expr {($z - 1) / 2.0}] [expr {($z - 1) / 2.0}]
	set map_applied [list $z $map_ox $map_oy]
    }
    foreach item [$map find all] {
	if {[$map type $item] ne "image" && "mapitem" ni [$map gettags $item]} {
	    map_place_item $item mapcentre
	}
    }
}

# map_place_item --
#
#	Places an item drawn in image pixels into the present view.
#
# Arguments:
#	item	Canvas item.
#	kind	mapcentre (at a pixel) or mapcorner (between pixels).

proc map_place_item {item kind} {
    global map map_applied
    lassign $map_applied z ox oy
    $map addtag mapitem withtag $item
    $map addtag $kind withtag $item
    $map move $item [expr {-$ox}] [expr {-$oy}]
    $map scale $item 0 0 $z $z
    if {$kind eq "mapcentre"} {
	$map move $item [expr {($z - 1) / 2.0}] [expr {($z - 1) / 2.0}]
    }
}

# map_cell --
#
#	Returns the cell {column row} under a point of the map canvas.
#
# Arguments:
#	x y	Canvas coordinates.

proc map_cell {x y} {
    global map_ox map_oy
    set z [map_scale]
    list [expr {$map_ox + int(floor($x / double($z)))}] \
	    [expr {$map_oy + int(floor($y / double($z)))}]
}

# map_clamp --
#
#	Keeps the first cell shown where the view stays on the map.

proc map_clamp {} {
    global map map_ox map_oy map_width map_height
    set z [map_scale]
    set columns [expr {[$map cget -width] / double($z)}]
    set rows [expr {[$map cget -height] / double($z)}]
    set map_ox [expr {max(0, min($map_ox, int(ceil($map_width - $columns))))}]
    set map_oy [expr {max(0, min($map_oy, int(ceil($map_height - $rows))))}]
}

# map_zoom_by --
#
#	Changes the user's magnification by a step, keeping the cell under
#	a canvas point (default: the middle) where it is.
#
# Arguments:
#	step	1 or -1.
#	x y	Canvas point.

proc map_zoom_by {step {x ""} {y ""}} {
    global map map_zoom map_fit map_ox map_oy MAP_MAX_ZOOM
    if {![data_loaded]} {
	return
    }
    if {$x eq ""} {
	set x [expr {[$map cget -width] / 2}]
	set y [expr {[$map cget -height] / 2}]
    }
    set z [map_scale]
    set new [expr {max($map_fit, min($MAP_MAX_ZOOM, $z + $step))}]
    if {$new == $z} {
	return
    }
    # The cell under the point stays under it.
    set cx [expr {$map_ox + $x / double($z)}]
    set cy [expr {$map_oy + $y / double($z)}]
    set map_zoom [expr {$new - $map_fit}]
    set map_ox [expr {int(round($cx - $x / double($new)))}]
    set map_oy [expr {int(round($cy - $y / double($new)))}]
    map_clamp
    map_redraw
}

# map_reset --
#
#	View, Reset Zoom: the whole map at the window's magnification.

proc map_reset {} {
    global map_zoom map_ox map_oy
    set map_zoom 0
    set map_ox 0
    set map_oy 0
    map_redraw
}

# map_press --
#
#	A press on the map: queries the cell under the pointer and notes
#	where a drag would start.
#
# Arguments:
#	x y	Canvas coordinates.

proc map_press {x y} {
    global map_drag map_ox map_oy
    set map_drag [list $x $y $map_ox $map_oy 0]
    map_position {*}[map_cell $x $y]
}

# map_motion --
#
#	Dragging on the map pans it, once the pointer has moved a little.
#
# Arguments:
#	x y	Canvas coordinates.

proc map_motion {x y} {
    global map_drag map_ox map_oy MAP_DRAG_START
    if {$map_drag eq ""} {
	return
    }
    lassign $map_drag x0 y0 ox0 oy0 dragging
    if {!$dragging && abs($x - $x0) + abs($y - $y0) < $MAP_DRAG_START} {
	return
    }
    lset map_drag 4 1
    set z [map_scale]
    set map_ox [expr {$ox0 - int(round(($x - $x0) / double($z)))}]
    set map_oy [expr {$oy0 - int(round(($y - $y0) / double($z)))}]
    map_clamp
    map_redraw
}

# map_fit_update --
#
#	The window has changed size: the map takes the largest whole
#	magnification that fits beside the rest of the window.

proc map_fit_update {} {
    global map map_fit map_width map_height map_show_bar
    if {![data_loaded]} {
	return
    }
    set bar [expr {$map_show_bar ? [winfo reqwidth .w.bar] + 8 : 0}]
    set free_x [expr {[winfo width .w] - [winfo reqwidth .w.legend] - 32 - $bar}]
    set free_y [expr {[winfo height .w] - [winfo reqheight .w.title] - 16}]
    set fit [expr {max(1, min($free_x / $map_width, $free_y / $map_height))}]
    if {$fit == $map_fit} {
	return
    }
    set z [map_scale]
    set map_fit $fit
    set map_zoom [expr {max(0, $z - $fit)}]
    $map configure -width [expr {$fit * $map_width}] \
	    -height [expr {$fit * $map_height}]
    map_clamp
    map_redraw
    map_bar_draw
}

# map_front --
#
#	Hook: a month has come to the front of the map.
#
# Arguments:
#	month	Month label.

proc map_front {month} {
    global map_front_month
    set map_front_month $month
    map_redraw
}

# map_month_shown --
#
#	Hook: the month shown has changed (or the year): the view, the
#	outlines, the title's mode and the point's readout follow it.
#
# Arguments:
#	month	Month label.

proc map_month_shown {month} {
    global map_front_month
    if {$month eq ""} {
	return
    }
    set map_front_month $month
    map_edges_update
    map_redraw
    map_title_update
    map_readout_update
    map_bar_draw
}

bind . <<MonthShown>> {+map_month_shown [::nivora::month]}

# map_title_update --
#
#	Adds the mode to the line over the map.

proc map_title_update {} {
    global map_mode MAP_MODE_TITLES map_reference
    if {![map_real] || $map_mode eq "concentration"} {
	return
    }
    set text "[.w.title cget -text] - [dict get $MAP_MODE_TITLES $map_mode]"
    if {$map_mode eq "difference"} {
	append text " from [map_reference_text]"
    }
    .w.title configure -text $text
}

# map_reference_text --
#
#	Returns the reference month of a difference, YYYY-MM.

proc map_reference_text {} {
    global map_reference
    set ym [map_front_ym]
    if {$map_reference eq ""} {
	return [format %04d-%s [expr {[string range $ym 0 3] - 1}] \
		[string range $ym 5 6]]
    }
    format %04d-%s $map_reference [string range $ym 5 6]
}

# map_point_shown --
#
#	Hook: a point has been queried; its marker is placed in the view
#	and the readout says the mode's value there.

proc map_point_shown {} {
    global image_label map_label_base map mark_x mark_y map_ox map_oy
    # A point moved out of the view by the keys brings the view along.
    set z [map_scale]
    set columns [expr {[$map cget -width] / $z}]
    set rows [expr {[$map cget -height] / $z}]
    if {$mark_x < $map_ox || $mark_x >= $map_ox + $columns
	    || $mark_y < $map_oy || $mark_y >= $map_oy + $rows} {
	set map_ox [expr {$mark_x - $columns / 2}]
	set map_oy [expr {$mark_y - $rows / 2}]
	map_clamp
	map_redraw
    }
    map_place
    set map_label_base [$image_label cget -text]
    map_readout_update
}

bind . <<PointShown>> {+map_point_shown}

# map_readout_update --
#
#	In a mode other than concentration, adds the mode's value at the
#	point to the label over the month list and puts the mode's values
#	of every month in the value list.

proc map_readout_update {} {
    global map_mode image_label value_list label_list data_year mark_x mark_y
    global show_marker map_label_base map_front_month
    if {![map_real] || !$show_marker || $map_label_base eq ""} {
	return
    }
    if {$map_mode eq "concentration"} {
	$image_label configure -text $map_label_base
	return
    }
    set rows {}
    foreach month $label_list {
	set ym [year_month $data_year $month]
	if {![month_held $ym]} {
	    lappend rows --
	    continue
	}
	set value [archive field $ym {*}[map_field_options $ym] \
		-cell [list $mark_x $mark_y]]
	lappend rows [map_value_text $value]
    }
    $value_list delete 0 end
    $value_list insert end {*}$rows
    set i [lsearch -exact $label_list $map_front_month]
    set line [expr {$map_mode eq "anomaly" ? "Anomaly" :
	    "Difference from [map_reference_text]"}]
    $image_label configure -text "$map_label_base\n$line: [lindex $rows $i]"
}

# map_value_text --
#
#	Returns a field's value as the readout shows it: signed points with
#	one decimal, or the class's words.

proc map_value_text {value} {
    global CLASS_WORDS
    if {[string is double -strict $value]} {
	return [format %+.1f $value]
    }
    if {[dict exists $CLASS_WORDS $value]} {
	return [dict get $CLASS_WORDS $value]
    }
    return $value
}

# map_edges_update --
#
#	Draws the outlines asked for: the median ice edge 1981-2010 of the
#	calendar month shown and the 15% contour of the month shown.

proc map_edges_update {} {
    global map map_show_median map_show_contour map_edge_key map_edge_years
    global map_front_month
    global MAP_MEDIAN_COLOUR MAP_CONTOUR_COLOUR
    set key {}
    if {[map_real] && [month_held [map_front_ym]]} {
	set key [list [map_front_ym] $map_show_median $map_show_contour]
    } elseif {[data_loaded] && ![map_real]} {
	set key [list sample $map_front_month $map_show_median $map_show_contour]
    }
    if {$key eq $map_edge_key} {
	return
    }
    set map_edge_key $key
    set map_edge_years {}
    $map delete mapedge
    if {$key eq ""} {
	return
    }
    if {[lindex $key 0] eq "sample"} {
	# A bundled map is itself the month's mean: its contour is both.
	set segments [map_sample_outline $map_front_month]
	if {$map_show_median} {
	    set map_edge_years "the bundled map"
	    map_draw_segments $segments $MAP_MEDIAN_COLOUR median
	}
	if {$map_show_contour} {
	    map_draw_segments $segments $MAP_CONTOUR_COLOUR contour
	}
	return
    }
    set ym [map_front_ym]
    if {$map_show_median} {
	set edge [archive edge $ym -median]
	set map_edge_years [dict get $edge years]
	map_draw_segments [dict get $edge segments] $MAP_MEDIAN_COLOUR median
    }
    if {$map_show_contour} {
	map_draw_segments [dict get [archive edge $ym] segments] \
		$MAP_CONTOUR_COLOUR contour
    }
}

# map_sample_outline --
#
#	Returns the 15% contour of a bundled map, read from its colours as
#	ice_of_color reads them (the pole hole counted as ice), as archive
#	outline segments; kept for each month of the set shown.
#
# Arguments:
#	month	Month label.

proc map_sample_outline {month} {
    global im map_sample_outlines
    if {![info exists map_sample_outlines($month)]} {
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
	set map_sample_outlines($month) [archive outline \
		[image width $im($month)] [image height $im($month)] $states]
    }
    return $map_sample_outlines($month)
}

# map_draw_segments --
#
#	Draws outline segments given between image pixels.
#
# Arguments:
#	segments	x0 y0 x1 y1 ...
#	colour		Line colour.
#	kind		median or contour, a tag of the lines.

proc map_draw_segments {segments colour kind} {
    global map
    foreach {x0 y0 x1 y1} $segments {
	$map create line $x0 $y0 $x1 $y1 -fill $colour -width 2 \
		-capstyle projecting -tags [list mapedge $kind mapnew]
    }
    map_place_item mapnew mapcorner
    $map dtag mapnew
}

# map_grid_changed --
#
#	Hook: the grid has been built, shown or hidden; its lines are
#	placed and its labels follow it.

proc map_grid_changed {} {
    global map show_grid map_show_labels hemisphere
    $map delete gridlabel
    if {$show_grid && $map_show_labels} {
	set s [expr {$hemisphere eq "N" ? 1 : -1}]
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
    map_place
}

# map_bar_draw --
#
#	Draws the colour bar of the mode shown: the scale with its ends and
#	middle, the classes, and the outlines with the years the median
#	edge rests on.

proc map_bar_draw {} {
    global map_show_bar map_mode map_colours map_diverging map_range
    global map_show_median
    global map_show_contour map_edge_years MAP_CLASS_COLOURS
    global MAP_MEDIAN_COLOUR MAP_CONTOUR_COLOUR
    set c .w.bar
    if {!$map_show_bar} {
	return
    }
    $c delete all
    set real [map_real]
    set diverging [expr {$real && $map_mode ne "concentration"}]
    set name [expr {!$real ? "ramp" : $diverging ? $map_diverging
	    : $map_colours}]
    set colours [archive colours $name]
    set top 20
    set height [expr {max(100, min(256, [winfo height $c] - 150))}]
    for {set i 0} {$i < $height} {incr i} {
	set t [expr {1.0 - double($i) / ($height - 1)}]
	set colour [lindex $colours [expr {int(round($t * 255))}]]
	$c create line 6 [expr {$top + $i}] 26 [expr {$top + $i}] -fill $colour
    }
    $c create rectangle 6 $top 26 [expr {$top + $height}] -outline black
    if {$diverging} {
	set ticks [list "+$map_range" 0 "-$map_range"]
	$c create text 4 4 -anchor nw -text points -font {Helvetica 8}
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
    foreach {text colour} $MAP_CLASS_COLOURS {
	if {$text eq "no climatology" && !($diverging && $map_mode eq "anomaly")} {
	    continue
	}
	$c create rectangle 6 $y 16 [expr {$y + 10}] -fill $colour
	$c create text 20 [expr {$y + 5}] -anchor w -text $text -font {Helvetica 8}
	incr y 14
    }
    if {$map_show_median} {
	$c create line 6 [expr {$y + 5}] 16 [expr {$y + 5}] -width 2 \
		-fill $MAP_MEDIAN_COLOUR
	$c create text 20 [expr {$y - 1}] -anchor nw -font {Helvetica 8} \
		-text "median edge,\n$map_edge_years years"
	incr y 28
    }
    if {$map_show_contour} {
	$c create line 6 [expr {$y + 5}] 16 [expr {$y + 5}] -width 2 \
		-fill $MAP_CONTOUR_COLOUR
	$c create text 20 [expr {$y + 5}] -anchor w -font {Helvetica 8} \
		-text "15% edge"
    }
}

# map_bar_toggle --
#
#	View, Colour Bar: packs or removes the colour bar beside the map.

proc map_bar_toggle {} {
    global map map_show_bar
    if {$map_show_bar} {
	pack .w.bar -side left -after $map -fill y -pady 8
	update idletasks
	map_bar_draw
    } else {
	pack forget .w.bar
    }
}

# map_mode_changed --
#
#	The mode, the reference, the range or the colour map has changed.

proc map_mode_changed {} {
    global map_front_month
    if {![data_loaded]} {
	return
    }
    month_shown $map_front_month
    if {[map_real]} {
	show_year_values
    }
}

# show_year_values --
#
#	Queries the point again so that the value list and the readout
#	show the mode chosen.

proc show_year_values {} {
    global show_marker mark_x mark_y
    if {$show_marker} {
	map_position $mark_x $mark_y
    }
}

# map_overlays_changed --
#
#	An outline has been switched on or off.

proc map_overlays_changed {} {
    map_edges_update
    map_redraw
    map_bar_draw
}

# map_data_changed --
#
#	Hook: another data set is shown.  Clears the outlines, resets the
#	view and offers the modes and outlines only for real data.

proc map_data_changed {} {
    global map map_edge_key map_field_key map_applied map_zoom map_ox map_oy
    global map_fit map_front_month data_years map_reference map_mode
    global map_show_bar region_choice region_label map_sample_outlines
    $map delete mapview mapedge gridlabel
    array unset map_sample_outlines
    set map_edge_key {}
    set map_field_key {}
    set map_applied {1 0 0}
    set map_fit 1
    set map_zoom 0
    set map_ox 0
    set map_oy 0
    set map_front_month [current_month]
    set state [expr {[map_real] ? "normal" : "disabled"}]
    foreach label {Anomaly Difference} {
	.mbar.view.menu.map entryconfigure $label -state $state
    }
    .mbar.view.menu entryconfigure "Colour Map" -state $state
    foreach label {"Save Map as GeoTIFF..." "Save Map as NetCDF..."
	    "Save Animation as GIF..."} {
	.mbar.file.menu entryconfigure $label -state $state
    }
    if {![map_real]} {
	set map_mode concentration
    }
    set years .mbar.view.menu.map.reference
    $years delete 0 end
    $years add radiobutton -label "Year Before" -variable map_reference \
	    -value {} -command map_mode_changed
    if {[map_real]} {
	foreach year $data_years {
	    $years add radiobutton -label $year -variable map_reference \
		    -value $year -command map_mode_changed \
		    -columnbreak [expr {[$years index end] % 20 == 0}]
	}
    }
    if {$map_reference ni $data_years} {
	set map_reference {}
    }
    set map_show_bar [map_real]
    map_bar_toggle
    set region_choice hemisphere
    set region_label Hemisphere
    after idle map_fit_update
}

bind . <<DataChanged>> {+map_data_changed}

# map_save --
#
#	File, Save Map as GeoTIFF... and as NetCDF...: writes the field
#	shown on its published grid to a file chosen by the user.
#
# Arguments:
#	format	geotiff or netcdf.

proc map_save {format} {
    global map_mode
    if {![map_real] || ![month_held [map_front_ym]]} {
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
    set ym [map_front_ym]
    if {[catch {archive export $format $path $ym {*}[map_field_options $ym]} \
	    result]} {
	tk_messageBox -parent . -icon error -title $title \
		-message "The map could not be saved." -detail $result
    }
}

# map_save_animation --
#
#	File, Save Animation as GIF...: the months of the year shown, as
#	the animation shows them, in the mode shown, at the animation's
#	pace and the map's magnification, to a GIF file chosen by the user.

proc map_save_animation {} {
    global label_list data_year CYCLE_SPEEDS cycle_speed
    if {![map_real]} {
	return
    }
    set months {}
    foreach month $label_list {
	set ym [year_month $data_year $month]
	if {[month_held $ym]} {
	    lappend months $ym
	}
    }
    set path [tk_getSaveFile -parent . -title "Save Animation as GIF" \
	    -filetypes {{{GIF animation} .gif}} -defaultextension .gif]
    if {$path eq ""} {
	return
    }
    if {[catch {archive gif $path $months {*}[map_field_options [map_front_ym]] \
	    -zoom [map_scale] -delay [dict get $CYCLE_SPEEDS $cycle_speed]} \
	    result]} {
	tk_messageBox -parent . -icon error -title "Save Animation as GIF" \
		-message "The animation could not be saved." -detail $result
    }
}

# The regions of the extent window.

set region_choice hemisphere	;# a name of archive regions, or box
set region_box {-90 90 0 360}	;# latmin latmax lonwest loneast of box
set region_label Hemisphere	;# the selector's text

# region_options --
#
#	Returns the options of archive extent for the region chosen.

proc region_options {} {
    global region_choice region_box
    switch -- $region_choice {
	hemisphere {return {}}
	box {return [list -box $region_box]}
	default {return [list -region $region_choice]}
    }
}

# region_selector --
#
#	Puts the Region menubutton into a frame of the extent window.
#
# Arguments:
#	parent	The frame; the menubutton is packed at its left.

proc region_selector {parent} {
    menubutton $parent.region -textvariable region_label -relief raised \
	    -menu $parent.region.menu -indicatoron true
    menu $parent.region.menu -tearoff false \
	    -postcommand [list region_fill_menu $parent.region.menu]
    pack $parent.region -side left -padx 4 -pady 4
}

# region_fill_menu --
#
#	Fills the Region menu with the regions of the grid shown (the
#	hemisphere, the Antarctic sectors, those of a mask file loaded), a
#	box and the loading of a mask file.

proc region_fill_menu {menu} {
    $menu delete 0 end
    foreach name [archive regions] {
	set label [expr {$name eq "hemisphere" ? "Hemisphere" : $name}]
	$menu add radiobutton -label $label -variable region_choice \
		-value $name -command region_changed
    }
    set top [winfo toplevel $menu]
    $menu add radiobutton -label "Latitude/Longitude Box..." \
	    -variable region_choice -value box \
	    -command [list region_ask_box $top]
    $menu add separator
    $menu add command -label "Load Region Mask..." \
	    -command [list region_load $top]
}

# region_changed --
#
#	The region has changed: the extent window reads its rows afresh,
#	and the daily chart its series.

proc region_changed {} {
    global region_choice region_box region_label extent_month
    switch -- $region_choice {
	hemisphere {set region_label Hemisphere}
	box {
	    lassign $region_box s n w e
	    set region_label "Box ${s}\u00b0 to ${n}\u00b0, ${w}\u00b0 to ${e}\u00b0E"
	}
	default {set region_label $region_choice}
    }
    set extent_month 0
    extent_month_shown
    ::nivora::daily::refresh
}

# region_ask_box --
#
#	Asks for the latitude/longitude box in a small dialog; Cancel
#	keeps the region that was chosen.
#
# Arguments:
#	parent	The window whose Region menu asked.

proc region_ask_box {{parent .extent}} {
    global region_box region_choice region_box_done region_box_entry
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
    button $w.ok -text OK -command {set region_box_done 1}
    button $w.cancel -text Cancel -command {set region_box_done 0}
    grid $w.ok $w.cancel -pady 4
    bind $w <Return> {set region_box_done 1}
    bind $w <Escape> {set region_box_done 0}
    set region_box_done ""
    focus $w.e0
    vwait region_box_done
    set box [lmap k {0 1 2 3} {$w.e$k get}]
    destroy $w
    if {$region_box_done && [llength [lmap v $box {
	    expr {[string is double -strict $v] ? $v : [continue]}}]] == 4} {
	set region_box $box
    } elseif {[lindex [region_options] 0] eq "-box" && !$region_box_done} {
	set region_choice hemisphere
    }
    region_changed
}

# region_load --
#
#	Region, Load Region Mask...: loads a mask file of region codes on
#	the grid shown (NetCDF, or one byte a cell with a names file).
#
# Arguments:
#	parent	The window whose Region menu asked.

proc region_load {{parent .extent}} {
    set path [tk_getOpenFile -parent $parent -title "Load Region Mask" \
	    -filetypes {{{Region masks} {.nc .msk .bin}} {{All files} *}}]
    if {$path eq ""} {
	return
    }
    if {[catch {archive regions $path} result]} {
	tk_messageBox -parent $parent -icon error -title "Load Region Mask" \
		-message "The region mask could not be loaded." -detail $result
    }
}

# The View menu's map entries, after the entries it already holds.

.mbar.view.menu add separator
menu .mbar.view.menu.map -background blue -foreground white -tearoff false
.mbar.view.menu add cascade -label "Map" -menu .mbar.view.menu.map
foreach {label mode} {Concentration concentration Anomaly anomaly
	Difference difference} {
    .mbar.view.menu.map add radiobutton -label $label -variable map_mode \
	    -value $mode -command map_mode_changed
}
.mbar.view.menu.map add separator
menu .mbar.view.menu.map.reference -background blue -foreground white \
	-tearoff false
.mbar.view.menu.map add cascade -label "Reference Year" \
	-menu .mbar.view.menu.map.reference
menu .mbar.view.menu.map.range -background blue -foreground white \
	-tearoff false
.mbar.view.menu.map add cascade -label "Range" \
	-menu .mbar.view.menu.map.range
foreach range $MAP_RANGES {
    .mbar.view.menu.map.range add radiobutton -label "\u00b1$range points" \
	    -variable map_range -value $range -command map_mode_changed
}
menu .mbar.view.menu.colours -background blue -foreground white \
	-tearoff false
.mbar.view.menu add cascade -label "Colour Map" -menu .mbar.view.menu.colours
foreach {label name} {Ramp ramp Viridis viridis Cividis cividis
	"Sea Ice" sea-ice} {
    .mbar.view.menu.colours add radiobutton -label $label \
	    -variable map_colours -value $name \
	    -command {map_mode_changed; help_data_changed}
}
.mbar.view.menu.colours add separator
foreach {label name} {"Anomaly: Blue-White-Red" blue-white-red
	"Anomaly: Blue-Grey-Red (RGB)" blue-red} {
    .mbar.view.menu.colours add radiobutton -label $label \
	    -variable map_diverging -value $name -command map_mode_changed
}
.mbar.view.menu add checkbutton -label "Median Ice Edge 1981-2010" \
	-variable map_show_median -command map_overlays_changed
.mbar.view.menu add checkbutton -label "Ice Edge (15%)" \
	-variable map_show_contour -command map_overlays_changed
.mbar.view.menu add checkbutton -label "Grid Labels" \
	-variable map_show_labels -command map_grid_changed
.mbar.view.menu add checkbutton -label "Colour Bar" \
	-variable map_show_bar -command map_bar_toggle
.mbar.view.menu add command -label "Zoom In" -accelerator + \
	-command {map_zoom_by 1}
.mbar.view.menu add command -label "Zoom Out" -accelerator - \
	-command {map_zoom_by -1}
.mbar.view.menu add command -label "Reset Zoom" -accelerator 0 \
	-command map_reset
.mbar.file.menu add separator
.mbar.file.menu add command -label "Save Map as GeoTIFF..." \
	-command {map_save geotiff} -state disabled
.mbar.file.menu add command -label "Save Map as NetCDF..." \
	-command {map_save netcdf} -state disabled
.mbar.file.menu add command -label "Save Animation as GIF..." \
	-command map_save_animation -state disabled
foreach label {Anomaly Difference} {
    .mbar.view.menu.map entryconfigure $label -state disabled
}
.mbar.view.menu entryconfigure "Colour Map" -state disabled

canvas .w.bar -width 100 -height 300 -highlightthickness 0

# The map's own mouse bindings: the press queries the cell under the
# pointer in the view shown, a drag pans, the wheel zooms about the
# pointer.  The window's size sets the magnification.

bind $map <Button-1> {stop_cycling; map_press %x %y}
bind $map <B1-Motion> {map_motion %x %y}
bind $map <ButtonRelease-1> {set map_drag {}}
bind $map <Button-4> {map_zoom_by 1 %x %y}
bind $map <Button-5> {map_zoom_by -1 %x %y}
bind $map <MouseWheel> {map_zoom_by [expr {%D > 0 ? 1 : -1}] %x %y}
bind .w <Configure> {after idle map_fit_update}
bind .w.bar <Configure> {after idle map_bar_draw}

foreach {event key command} {
    <<zoom_in>>		<Key-plus>		{map_zoom_by 1}
    <<zoom_in>>		<Key-equal>		{map_zoom_by 1}
    <<zoom_in>>		<Key-KP_Add>		{map_zoom_by 1}
    <<zoom_out>>	<Key-minus>		{map_zoom_by -1}
    <<zoom_out>>	<Key-KP_Subtract>	{map_zoom_by -1}
    <<zoom_reset>>	<Key-0>			map_reset
} {
    event add $event $key
    bind . $event $command
}
