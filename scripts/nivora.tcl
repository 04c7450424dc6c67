# nivora.tcl --
#
#	The sea-ice viewer.  At start it asks which set of monthly average
#	sea-ice concentration maps to show, the Arctic or the Southern Ocean,
#	loads that hemisphere's twelve colour-coded GIF images onto the map
#	canvas and waits for the user.  A click on the map converts the pixel
#	to latitude and longitude with the polar grid commands geo_of, xy_of
#	and set_pole, reads the pixel's concentration in all twelve months,
#	lists and plots them and marks the point.  The months can be stepped
#	through or animated, the point moved with the keyboard, a latitude and
#	longitude grid laid over the map, and a legend, a metadata text and a
#	version box opened from the Help menu.
#
#	The script runs once, at global level: it sets the globals, defines
#	the procedures, builds the main window and its bindings and finally
#	runs the start sequence.  Everything afterwards runs from Tk's event
#	loop.

# Constants.

# Concentration codes that are not a percentage.
set MISSING_CODE 157
set LAND_CODE 168

# The main window's own settings and texts, held in its namespace.

namespace eval ::nivora::main {
    # The two data sets: map size (the grid's, from nivora_facts), title
    # lines, the directories searched for the images (relative to the
    # working directory, first match wins) and the ending of the image
    # file names (01n.gif ... 12n.gif).
    variable DATA_SETS {
	N {
	    title {{Arctic Ocean Monthly Average} {Sea-Ice Concentration}}
	    dirs {data/n ../data/n n}
	    ending n.gif
	}
	S {
	    title {{Southern Ocean Monthly Average} {Sea-Ice Concentration}}
	    dirs {data/s ../data/s s}
	    ending s.gif
	}
    }
    variable DATA_SETS [apply {{sets} {
	dict for {pole grid} [dict get [nivora_facts] grids] {
	    dict set sets $pole width [dict get $grid columns]
	    dict set sets $pole height [dict get $grid rows]
	}
	return $sets
    }} $DATA_SETS]

    # Directories searched for the help files, in order.
    variable HELP_DIRS {doc ../doc .}

    # The folder of the bundled data and help installed with the
    # program, relative to the folder of its executable ("bin" under the
    # prefix).  When it exists it is searched before the working
    # directory's folders.
    variable INSTALLED_DATA_DIR ../share/nivora

    # Largest metadata file, in bytes, that the documentation window
    # shows.
    variable MAX_METADATA_SIZE [expr {16 * 1024 * 1024}]

    # Time each month stays in front during the animation, in
    # milliseconds, by speed, and the labels of the speeds in the View
    # menu.
    variable CYCLE_SPEEDS {slow 1000 normal 500 fast 125}
    variable CYCLE_SPEED_LABELS {slow Slow normal Normal fast Fast}

    # What the animation runs through, and the labels of the choices in
    # the View menu; the last two need real data of several years.
    variable CYCLE_OVER_LABELS {
	year {The Months of the Year Shown}
	month {The Month Shown, Every Year}
	all {Every Month, Year after Year}
    }

    # Narrowest plot the main window's minimum size keeps, in widths of
    # "0" of the font "fixed": the narrowest for which the axes are
    # drawn.
    variable PLOT_MIN_WIDTH 21

    # Marker colour threshold: a marker drawn on a concentration above
    # this is black, otherwise white.
    variable MARKER_DARK_ABOVE 40

    # The viewer's windows beside the main one: Escape closes them, and
    # the month and year keys work in them as in the main window.
    variable VIEWER_WINDOWS {
	.legend .meta .record .extent .daily .notread .goto
    }

    # Moves of the query point by nudge direction: column and row steps.
    variable NUDGE_STEPS {
	up {0 -1}	down {0 1}	left {-1 0}	right {1 0}
	upleft {-1 -1}	upright {1 -1}	downleft {-1 1}	downright {1 1}
    }

    # What the window says while it shows no data.
    variable EMPTY_HINT "To see data: File, Open Data... opens a folder\
	    of monthly files; File, Open Sample Data a bundled set."

    # The credit lines of the About box.
    variable ABOUT_CREDITS {
	nivora
	{nivora developers}
	{Contact: the nivora issue tracker}
    }

    # The animation's choices in the View menu: the speed, and what
    # Cycle runs through with real data of several years ("year", the
    # months of the year shown; "month", the month shown in every year;
    # "all", every month in order).
    variable cycle_speed normal
    variable cycle_over year

    # Set when the animation's wait for its next step should end.
    variable cycle_wake 0

    # The image the legend window shows, empty while it is closed.
    variable legend_image ""

    # 1 after the start dialog's Open data folder..., 0 otherwise.
    variable query_folder 0
}

# Global state.

set hemisphere N
set map .w.map
set plot .w.legend.plot
set image_label .w.legend.layer.label
set image_list .w.legend.layer.list
set value_list .w.legend.layer.value
set map_width [dict get $::nivora::main::DATA_SETS N width]
set map_height [dict get $::nivora::main::DATA_SETS N height]
set month_label {Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec}
set label_list $month_label
set count 0
set mark_x 0
set mark_y 0
set show_marker 0
set show_grid 0
set gridline_count 0
set axis_tags {}
set legend_file legend.gif
set metadata_file metadata.met

# file_quit --
#
#	Ends the program.

proc file_quit {} {
    exit
}

# data_loaded --
#
#	Returns 1 when a whole data set is on the map, 0 before the load,
#	after Cancel and after a load that failed part-way.  The commands
#	that work on the monthly images do nothing in the latter states.

proc data_loaded {} {
    global count label_list
    expr {$count > 0 && $count == [llength $label_list]}
}

# select_row --
#
#	Makes a row of the month list the only selected row and the active
#	row.
#
# Arguments:
#	i	Index of the row.

proc select_row {i} {
    global image_list
    $image_list selection clear 0 end
    $image_list selection set $i
    $image_list activate $i
}

# query_user --
#
#	Asks the user which data set to show, in a modal dialog, and returns
#	once Display, Open data folder... or Cancel has been pressed.  The
#	choice is left in hemisphere: "N", "S", or empty for the other two;
#	query_folder is 1 after Open data folder....  Return presses Display,
#	the default button, and Escape presses Cancel; closing the dialog
#	through the window manager counts as Cancel.  Closing the main
#	window meanwhile ends the program.  The dialog is kept above the
#	main window.

proc query_user {} {
    global done
    variable ::nivora::main::query_folder
    set query_folder 0
    toplevel .query -class NivoraQuery
    wm title .query "nivora: choose a data set"
    label .query.title -text "Monthly Average Polar Sea-Ice Concentration" \
	    -font "Helvetica 18 bold"
    label .query.label -text "Select a set of images:"
    radiobutton .query.n -text "Arctic Ocean and adjoining seas" \
	    -variable hemisphere -value N
    radiobutton .query.s -text "Southern Ocean and Antarctica" \
	    -variable hemisphere -value S
    button .query.display -text "Display" -default active \
	    -command {set done 1}
    button .query.cancel -text "Cancel" -default normal \
	    -command {set hemisphere ""; set done 1}
    button .query.folder -text "Open data folder..." -default normal \
	    -command {
		set hemisphere ""
		set ::nivora::main::query_folder 1
		set done 1
	    }
    grid .query.title -row 0 -column 0 -sticky w
    grid .query.label -row 1 -column 0 -sticky w
    grid .query.n -row 2 -column 0 -sticky w -padx 16
    grid .query.s -row 3 -column 0 -sticky w -padx 16
    grid .query.display -row 4 -column 0 -sticky w -padx 4 -pady 4
    grid .query.folder -row 4 -column 0 -sticky e -padx 4 -pady 4
    grid .query.cancel -row 4 -column 1 -sticky e -padx 4 -pady 4
    if {![real_data_readable]} {
	.query.folder configure -state disabled
    }
    wm protocol .query WM_DELETE_WINDOW {.query.cancel invoke}
    bind .query <Key-Return> {.query.display invoke}
    bind .query <Key-KP_Enter> {.query.display invoke}
    bind .query <Key-Escape> {.query.cancel invoke}


    # Without a window manager the iconified main window is mapped all the
    # same and may cover the dialog: keep the dialog on top.
    update idletasks
    raise .query

    set old_focus [focus]
    focus .query
    catch {grab .query}

    # The wait would outlive a main window destroyed meanwhile (by a task
    # bar, say), leaving a process without windows: end the program then,
    # as the wait for events does later.
    set on_destroy [bind . <Destroy>]
    bind . <Destroy> {+if {"%W" eq "."} exit}
    tkwait variable done
    bind . <Destroy> $on_destroy
    catch {grab release .query}
    if {$old_focus ne ""} {
	catch {focus $old_focus}
    }
    destroy .query
}

# real_data_readable --
#
#	Returns 1 when the program can read real data: when it has the
#	real-data part to load (the Windows program has none, and shows the
#	bundled sets only).

proc real_data_readable {} {
    expr {[module_find archive] ne ""}
}

# load_north --
#
#	Loads the Arctic data set.

proc load_north {} {
    load_data_set N
}

# load_south --
#
#	Loads the Antarctic data set.

proc load_south {} {
    load_data_set S
}

# data_directory --
#
#	Returns the first of the given directories that exists as a
#	directory, or the empty string when none does.
#
# Arguments:
#	dirs	Directories to try, in order.

proc data_directory {dirs} {
    foreach dir $dirs {
	if {[file isdirectory $dir]} {
	    return $dir
	}
    }
    return ""
}

# read_image --
#
#	Reads a GIF file into a new photo image and returns the image.  The
#	file is decoded by the native gif_read, never by Tk's GIF reader:
#	only a regular file is read, and a file that does not give every
#	pixel of its image, or whose screen or image is larger than 2048
#	pixels either way, is refused.  The error always names the file.
#
# Arguments:
#	path	The file.

proc read_image {path} {
    set image [image create photo]
    if {[catch {gif_read $image $path} result options]} {
	image delete $image
	return -options $options $result
    }
    return $image
}

# installed_dirs --
#
#	Returns the folders below the installed data folder for the given
#	relative ones ("data/n" or "doc"), when the installed data folder
#	exists beside the executable: the folders searched before the
#	working directory's.
#
# Arguments:
#	dirs	Relative folders.

proc installed_dirs {dirs} {
    variable ::nivora::main::INSTALLED_DATA_DIR
    set exe [info nameofexecutable]
    if {$exe eq ""} {
	return {}
    }
    set root [file normalize [file join [file dirname $exe] $INSTALLED_DATA_DIR]]
    if {![file isdirectory $root]} {
	return {}
    }
    lmap dir $dirs {file join $root $dir}
}

# load_data_set --
#
#	Selects the grid of a hemisphere and loads its twelve monthly images
#	onto the map canvas, January in front.  The images are read from the
#	first of the data set's folders that exists, or from the first one
#	when none does.  An image that cannot be read raises an error naming
#	its full path and the folders searched; the months before it stay
#	loaded and count says how many there are.
#
# Arguments:
#	pole	"N" or "S", a key of DATA_SETS.

proc load_data_set {pole} {
    global map image_label image_list map_width map_height
    variable ::nivora::main::DATA_SETS
    global hemisphere dataset_name label_list month_label count
    global filename im tag mark_x mark_y

    set data [dict get $DATA_SETS $pole]
    stop_cycling
    ::nivora::data::unload_maps
    set map_width [dict get $data width]
    set map_height [dict get $data height]
    $map configure -width $map_width -height $map_height
    set hemisphere $pole
    set_pole $pole
    set dataset_name [join [dict get $data title] \n]
    $image_label configure \
	    -text "$dataset_name\nPick a location on the map"
    set dirs [dict get $data dirs]
    set dirs [concat [installed_dirs [lrange $dirs 0 0]] $dirs]
    set dir [data_directory $dirs]
    if {$dir eq ""} {
	set dir [lindex $dirs 0]
    }
    set label_list $month_label
    $image_list delete 0 end
    set i 0
    foreach month $label_list {
	incr i
	$image_list insert end $month
	set filename($month) [format %02d%s $i [dict get $data ending]]
	set path $dir/$filename($month)
	if {[catch {read_image $path} image options]} {
	    return -options [dict remove $options -errorinfo] \
		    [load_error $image $path $dirs]
	}
	set im($month) $image
	set tag($month) [$map create image 0 0 -anchor nw -image $im($month)]
	set count $i
	update idletasks
    }
    $map raise $tag([lindex $label_list 0])
    draw_plot_axes
    select_row 0
    set mark_x 0
    set mark_y 0
    ::nivora::data::sample_shown
}

# load_error --
#
#	Returns the message of an image that could not be read: a first
#	line that names the file and the reason ("05n.gif: not a GIF
#	image"), short enough to be read whole in the background-error
#	dialog, which cuts long lines; then the file's full path and the
#	folders searched for the data set.
#
# Arguments:
#	message	The error of the image.
#	path	The file, as it was opened.
#	dirs	The data set's folders, in the order tried.

proc load_error {message path dirs} {
    set full [file normalize $path]
    set reason $message
    foreach prefix [list "couldn't read image file \"$path\": " \
	    "couldn't open \"$path\": " \
	    "couldn't recognize data in image file \"$path\""] {
	if {[string first $prefix $reason] == 0} {
	    set reason [string range $reason [string length $prefix] end]
	    break
	}
    }
    if {$reason eq ""} {
	set reason "not a GIF image"
    }
    set reason [string map [list \"$path\" [file tail $path]] $reason]
    set searched [lmap dir $dirs {format {"%s"} [file normalize $dir]}]
    return "[file tail $path]: $reason\nThe file: \"$full\"\nThe images\
	    are read from the first of these folders that exists:\
	    [join $searched {, }]"
}

# show_empty_state --
#
#	Shows the window without data as it is after Cancel (an empty label
#	and the twelve "--" rows of the value list), and says in the status
#	line what to do to see some: the File menu's entries that open data.

proc show_empty_state {} {
    global image_label value_list
    variable ::nivora::main::EMPTY_HINT
    $image_label configure -text ""
    $value_list delete 0 end
    foreach row [lrepeat 12 --] {
	$value_list insert end $row
    }
    .status.text configure -text $EMPTY_HINT
}

# clear_data_set --
#
#	Takes away what a load that failed part-way put on the map and in
#	the lists, leaving the window as after Cancel: no data set, an empty
#	month list, a small empty map and the empty state's hint.

proc clear_data_set {} {
    global map image_label hemisphere dataset_name
    ::nivora::data::unload_maps
    unset -nocomplain dataset_name
    $map configure -width 128 -height 128
    set hemisphere ""
    show_empty_state
}

# show_map --
#
#	Brings a month's image to the front of the map, with the grid
#	overlay (when shown) and the query marker (when there is one) above
#	it.  A month without an image (no data set loaded) is ignored.
#
# Arguments:
#	month	Month label, a key of tag.

proc show_map {month} {
    global map tag show_grid gridline gridline_count show_marker marker
    if {![info exists tag($month)]} {
	return
    }
    $map raise $tag($month)
    if {$show_grid == 1} {
	for {set i 0} {$i < $gridline_count} {incr i} {
	    $map raise $gridline($i)
	}
    }
    if {$show_marker == 1} {
	$map raise marker_halo
	$map raise $marker
    }
    ::nivora::data::month_shown $month
}

# set_current --
#
#	Shows the month of a listbox's active row.
#
# Arguments:
#	listbox	The month list.

proc set_current {listbox} {
    show_map [$listbox get active]
}

# step_to --
#
#	Shows the month of a row of the month list and selects that row.
#
# Arguments:
#	i	Index of the row.

proc step_to {i} {
    global image_list
    show_map [$image_list get $i]
    select_row $i
}

# view_prev --
#
#	Steps to the previous month, from the first to the last: of the
#	year before, when real data holds one.

proc view_prev {} {
    global image_list count
    if {![data_loaded]} {
	return
    }
    set i [expr {[$image_list index active] - 1}]
    if {$i < 0} {
	::nivora::data::year_wrap -1
	set i [expr {$count - 1}]
    }
    step_to $i
}

# view_next --
#
#	Steps to the next month, from the last to the first: of the year
#	after, when real data holds one.

proc view_next {} {
    global image_list count
    if {![data_loaded]} {
	return
    }
    set i [expr {[$image_list index active] + 1}]
    if {$i >= $count} {
	::nivora::data::year_wrap 1
	set i 0
    }
    step_to $i
}

# view_first --
#
#	Shows the first month.

proc view_first {} {
    if {[data_loaded]} {
	step_to 0
    }
}

# view_last --
#
#	Shows the last month.

proc view_last {} {
    global count
    if {[data_loaded]} {
	step_to [expr {$count - 1}]
    }
}

# cycle --
#
#	Animates the maps: shows each month in turn, at the pace of
#	cycle_speed, until stop_cycling is called from an event handled
#	meanwhile.  Between two months the program waits for events and is
#	otherwise idle.  Each month is shown as a step shows it, with the
#	grid and the marker above it and the title, status line and plot
#	following.  With real data of several years, cycle_over chooses the
#	months: the twelve of the year shown, the month shown in every year,
#	or every month in order (::nivora::data::cycle_steps).  Choosing
#	Cycle again during the animation runs a nested one; one stop ends
#	both.

proc cycle {} {
    global ok
    variable ::nivora::main::cycle_over
    if {![data_loaded]} {
	return
    }
    set ok 1
    while 1 {
	foreach step [::nivora::data::cycle_steps $cycle_over] {
	    lassign $step year row
	    if {$year ne ""} {
		::nivora::data::cycle_year $year
	    }
	    step_to $row
	    cycle_pause
	    if {$ok == 0} {
		return
	    }
	}
    }
}

# cycle_pause --
#
#	Handles events until it is time for the animation's next month, or
#	until stop_cycling is called.

proc cycle_pause {} {
    variable ::nivora::main::CYCLE_SPEEDS
    variable ::nivora::main::cycle_speed
    set id [after [dict get $CYCLE_SPEEDS $cycle_speed] \
	    {set ::nivora::main::cycle_wake 1}]
    vwait ::nivora::main::cycle_wake
    after cancel $id
}

# stop_cycling --
#
#	Stops the animation, if one is running, and ends its pause.

proc stop_cycling {} {
    global ok
    variable ::nivora::main::cycle_wake
    set ok 0
    set cycle_wake 1
}

# ice_of_color --
#
#	Returns the concentration code of a map pixel's colour: grey levels
#	are percentages, other colours without red are missing data, and the
#	rest is land.  Blue plays no part.
#
# Arguments:
#	r g b	The pixel's colour components, 0 to 255.

proc ice_of_color {r g b} {
    global MISSING_CODE LAND_CODE
    if {$r == $g} {
	return [expr {$r * 100 / 255}]
    } elseif {$r == 0} {
	return $MISSING_CODE
    } else {
	return $LAND_CODE
    }
}

# pixel_code --
#
#	Returns the concentration code of a pixel of a month's image; a
#	pixel beyond the image's edge (an image smaller than the grid) has
#	no data.
#
# Arguments:
#	image	The photo image.
#	x y	Column and row of the pixel.

proc pixel_code {image x y} {
    global MISSING_CODE
    if {$x >= [image width $image] || $y >= [image height $image]} {
	return $MISSING_CODE
    }
    ice_of_color {*}[$image get $x $y]
}

# location_text --
#
#	Returns the location line for a longitude and latitude as geo_of
#	gives them: "Location: 75.3°N, 120.5°W".  Longitudes above 180 are
#	shown as west longitudes; one that shows as 0.0 either way is the
#	prime meridian, "0.0°E".
#
# Arguments:
#	lon lat	Longitude (0 to 360) and latitude, in degrees.

proc location_text {lon lat} {
    global hemisphere
    if {$lon > 180} {
	set lon [format %.1f [expr {360 - $lon}]]
	set east_west W
    } else {
	set lon [format %.1f $lon]
	set east_west E
    }
    if {$lon == 0} {
	set lon 0.0
	set east_west E
    }
    set lat [format %.1f [expr {abs($lat)}]]
    return "Location: $lat\u00b0$hemisphere, $lon\u00b0$east_west"
}

# map_position --
#
#	Queries a map pixel: shows its position, lists its concentration in
#	every month (read from the maps' colours, or for real data from the
#	archive), marks it on the map and plots the values.  Pixels
#	outside the grid (a click on the canvas's highlight ring) are
#	ignored, and so is every query while no data set is loaded; a month
#	whose image is smaller than the grid has no data beyond its edge.
#
# Arguments:
#	x y	Column and row of the pixel.

proc map_position {x y} {
    global mark_x mark_y map_width map_height dataset_name image_label
    global value_list image_list label_list im ice marker show_marker map
    global MISSING_CODE LAND_CODE
    variable ::nivora::main::MARKER_DARK_ABOVE

    if {![data_loaded]
	    || $x < 0 || $y < 0 || $x >= $map_width || $y >= $map_height} {
	return
    }
    set mark_x $x
    set mark_y $y
    lassign [geo_of $x $y] lon lat
    set text "$dataset_name\n[location_text $lon $lat]"
    set cell [::nivora::data::cell_text $x $y]
    if {$cell ne ""} {
	append text \n$cell
    }
    $image_label configure -text $text

    set rows {}
    if {[::nivora::real]} {
	# Real data: the year's codes in one call, by the archive's words;
	# ice takes the codes the colours of its maps read as.  A month not
	# held (or not read) has no data.
	# Image row 0 shows no row of the file: no data.  A product in 0.1%
	# steps gives 14.8: the list shows it, ice takes its code, the
	# value rounded half up.
	set j [::nivora::data::file_row $y]
	set codes [expr {$j < 0 ? [lrepeat 12 missing]
		: [archive codes [::nivora::year] $x $j]}]
	foreach month $label_list code $codes {
	    if {[string is integer -strict $code]} {
		set ice($month) $code
	    } elseif {[string is double -strict $code]} {
		set ice($month) [expr {int(floor($code + 0.5))}]
	    } elseif {$code in {land coast lake}} {
		set ice($month) $LAND_CODE
	    } else {
		set ice($month) $MISSING_CODE
	    }
	    lappend rows [value_text $month $code]
	}
    } else {
	foreach month $label_list {
	    set ice($month) [pixel_code $im($month) $x $y]
	    lappend rows [value_text $month $ice($month)]
	}
    }
    $value_list delete 0 end
    $value_list insert end {*}$rows

    if {$ice([$image_list get active]) > $MARKER_DARK_ABOVE} {
	set colour black
	set halo white
    } else {
	set colour white
	set halo black
    }
    # The marker, of the colour that stands out from the month's value,
    # in a ring of the other, so that it shows on any colour.  The old
    # marker goes once the new one exists: its colours and graphics
    # contexts stay in use, so Tk does not free and make them again (a
    # third of a query's time when the old went first).
    set old {}
    if {[info exists marker]} {
	set old [list {*}[$map find withtag marker_halo] $marker]
    }
    $map create rectangle [expr {$x - 4}] [expr {$y - 4}] \
	    [expr {$x + 4}] [expr {$y + 4}] -outline $halo -tags marker_halo
    set marker [$map create rectangle [expr {$x - 3}] [expr {$y - 3}] \
	    [expr {$x + 3}] [expr {$y + 3}] -outline $colour]
    if {[llength $old] > 0} {
	$map delete {*}$old
    }
    set show_marker 1
    draw_plot_data
    ::nivora::data::point_shown
}

# value_text --
#
#	Returns the value list's row for a month's code: the percentage, or
#	"--" for land and missing data.  Real data names its classes
#	instead.
#
# Arguments:
#	month	Month label.
#	code	The month's concentration code; for real data the code as
#		archive codes gives it.

proc value_text {month code} {
    global MISSING_CODE LAND_CODE
    if {[::nivora::real]} {
	return [::nivora::data::value_text $month $code]
    }
    if {$code == $LAND_CODE || $code == $MISSING_CODE} {
	return --
    }
    return $code
}

# nudge --
#
#	Moves the query point by one pixel and queries it.  A straight move
#	off the map does nothing; a diagonal move keeps each coordinate that
#	would leave the map and queries in any case.
#
# Arguments:
#	direction	up, down, left, right, upleft, upright, downleft or
#			downright; anything else does nothing.

proc nudge {direction} {
    global mark_x mark_y map_width map_height
    variable ::nivora::main::NUDGE_STEPS
    if {![dict exists $NUDGE_STEPS $direction]} {
	return
    }
    lassign [dict get $NUDGE_STEPS $direction] dx dy
    set x [expr {$mark_x + $dx}]
    set y [expr {$mark_y + $dy}]
    set x_ok [expr {$x >= 0 && $x < $map_width}]
    set y_ok [expr {$y >= 0 && $y < $map_height}]
    if {$dx == 0 || $dy == 0} {
	if {!($x_ok && $y_ok)} {
	    return
	}
    } else {
	if {!$x_ok} {
	    set x $mark_x
	}
	if {!$y_ok} {
	    set y $mark_y
	}
    }
    map_position $x $y
}

# draw_plot_axes --
#
#	Draws the plot's axes, ticks and labels for the canvas's current
#	size and sets the scale upa, upb (month index to x) and upc, upd
#	(percent to y).  Margins are measured in units of the font "fixed";
#	below the minimum size the old axes and scale stay as they are.
#	Without any month loaded there is nothing to draw.

proc draw_plot_axes {} {
    global plot axis_tags count label_list upa upb upc upd
    variable ::nivora::main::PLOT_MIN_WIDTH

    if {$count == 0} {
	return
    }
    set height [winfo height $plot]
    set width [winfo width $plot]
    set em [font measure fixed 0]
    set line [font metrics fixed -linespace]
    if {$height < 4 * $line || $width < $PLOT_MIN_WIDTH * $em} {
	return
    }
    foreach item $axis_tags {
	$plot delete $item
    }
    set axis_tags {}

    set x1 [expr {7 * $em}]
    set y1 [expr {$height - 2 * $line}]
    set x2 [expr {$width - 2 * $em}]
    set y2 $line
    set upa [expr {double($x2 - $x1) / $count}]
    set upb [expr {$x1 + 0.5 * $upa}]
    set upc [expr {double($y2 - $y1) / 100}]
    set upd [expr {double($y1)}]

    lappend axis_tags [$plot create line $x1 $y2 $x1 $y1]
    lappend axis_tags [$plot create line $x1 $y1 $x2 $y1]
    set short [expr {$width < 48 * $em}]
    for {set i 0} {$i < $count} {incr i} {
	set month [lindex $label_list $i]
	set x [expr {$upa * $i + $upb}]
	if {$short} {
	    set text [string index $month 0]
	} else {
	    set text $month
	}
	lappend axis_tags [$plot create line $x $y1 $x [expr {$y1 + 4}]]
	lappend axis_tags [$plot create text $x [expr {$y1 + 5}] \
		-anchor n -justify center -text $text]
    }
    foreach v {0 20 40 60 80 100} {
	set y [expr {$upc * $v + $upd}]
	lappend axis_tags [$plot create line $x1 $y [expr {$x1 - 4}] $y]
	lappend axis_tags [$plot create text [expr {$x1 - 5}] [expr {$y + 2}] \
		-anchor e -justify center -text $v%]
    }
    ::nivora::data::plot_guides $x1 $y1 $x2 $y2
}

# draw_plot_data --
#
#	Plots the concentrations of the last query, one point per month with
#	a value, joined in month order by lines that bridge the months
#	without one; a month that ::nivora::data::plot_gap names (real data
#	only) breaks the line instead.  Nothing is plotted until the axes
#	have been drawn once.

proc draw_plot_data {} {
    global plot label_list ice symbol segment upa upb upc upd
    global MISSING_CODE LAND_CODE

    set items {}
    foreach month $label_list {
	if {[info exists symbol($month)]} {
	    lappend items $symbol($month)
	}
	if {[info exists segment($month)]} {
	    lappend items $segment($month)
	}
    }
    if {[llength $items] > 0} {
	$plot delete {*}$items
    }
    if {![info exists upa]} {
	return
    }
    set previous {}
    set i 0
    foreach month $label_list {
	set v $ice($month)
	if {[::nivora::data::plot_gap $month $v]} {
	    set previous {}
	} elseif {$v != $MISSING_CODE && $v != $LAND_CODE} {
	    set x [expr {$upa * $i + $upb}]
	    set y [expr {$upc * $v + $upd}]
	    set symbol($month) [$plot create rectangle \
		    [expr {$x - 2}] [expr {$y - 2}] [expr {$x + 2}] [expr {$y + 2}] \
		    -fill black]
	    if {$previous ne ""} {
		set segment($month) [$plot create line {*}$previous $x $y]
	    }
	    set previous [list $x $y]
	}
	incr i
    }
}

# plot_resized --
#
#	Redraws the plot for its new size: the axes, and the last query's
#	points on the new scale.  Before the user has picked a point there
#	is no query to redraw.

proc plot_resized {} {
    global mark_x mark_y show_marker
    if {![data_loaded]} {
	return
    }
    draw_plot_axes
    if {$show_marker} {
	map_position $mark_x $mark_y
    }
}

# plot_press --
#
#	Shows the month whose plot column holds a click.  A click beside the
#	columns, or before the axes have been drawn, does nothing.
#
# Arguments:
#	x	The click's x coordinate on the plot.

proc plot_press {x} {
    global upa upb count image_list
    if {![data_loaded] || ![info exists upa]} {
	return
    }
    set i [expr {round(($x - $upb) / $upa)}]
    if {$i >= 0 && $i < $count} {
	step_to $i
    }
}

# set_grid_label --
#
#	Sets the label of the View menu's grid entry, found by its label,
#	to what the next choice of it will do.
#
# Arguments:
#	label	"Show Grid" or "Hide Grid".

proc set_grid_label {label} {
    set menu .mbar.view.menu
    for {set i 0} {$i <= [$menu index end]} {incr i} {
	if {[$menu type $i] eq "command"
		&& [$menu entrycget $i -label] in {"Show Grid" "Hide Grid"}} {
	    $menu entryconfigure $i -label $label
	    return
	}
    }
}

# view_grid --
#
#	Shows or hides the red latitude and longitude grid over the map and
#	relabels the View menu's grid entry after the next choice.  The grid
#	is built on the first request; later requests move its items above
#	or below the images, and hide them too, so that none shows where an
#	image does not cover the canvas.

proc view_grid {} {
    global map gridline gridline_count show_grid
    if {![data_loaded]} {
	return
    }
    if {$gridline_count == 0} {
	build_grid
	set show_grid 1
	set_grid_label "Hide Grid"
    } elseif {$show_grid == 1} {
	set show_grid 0
	for {set i 0} {$i < $gridline_count} {incr i} {
	    $map lower $gridline($i)
	    $map itemconfigure $gridline($i) -state hidden
	}
	set_grid_label "Show Grid"
    } else {
	set show_grid 1
	for {set i 0} {$i < $gridline_count} {incr i} {
	    $map raise $gridline($i)
	    $map itemconfigure $gridline($i) -state normal
	}
	set_grid_label "Hide Grid"
    }
    ::nivora::announce <<GridShown>>
}

# build_grid --
#
#	Draws the grid on the current hemisphere's grid: twelve meridians
#	from 30 to 89 degrees, a dashed parallel at 66.7 degrees and circles
#	of latitude 80 to 40 around the pole.  The items go into gridline in
#	that order.

proc build_grid {} {
    global map hemisphere gridline gridline_count
    if {$hemisphere eq "N"} {
	set s 1
    } else {
	set s -1
    }
    set n 0
    for {set lon 0} {$lon < 360} {incr lon 30} {
	set gridline($n) [$map create line {*}[xy_of $lon [expr {$s * 30}]] \
		{*}[xy_of $lon [expr {$s * 89}]] -fill red]
	incr n
    }
    set lat [expr {$s * 66.7}]
    for {set lon 0} {$lon < 360} {incr lon 10} {
	set gridline($n) [$map create line {*}[xy_of $lon $lat] \
		{*}[xy_of [expr {$lon + 5}] $lat] -fill red]
	incr n
    }
    lassign [xy_of 0 90] px py
    foreach lat {80 70 60 50 40} {
	lassign [xy_of 0 [expr {$s * $lat}]] x y
	set r [expr {sqrt(($x - $px) ** 2 + ($y - $py) ** 2)}]
	set gridline($n) [$map create oval [expr {$px - $r}] [expr {$py - $r}] \
		[expr {$px + $r}] [expr {$py + $r}] -outline red]
	incr n
    }
    set gridline_count $n
}

# set_minimum_size --
#
#	Sets the main window's minimum size to what keeps every part of it
#	usable: the map whole, the title and the widest location line
#	unclipped, both lists whole and the plot wide enough for its axes.
#	The size is measured with the label and the plot set to that text
#	and width for a moment.  The plot keeps its requested height: being
#	packed first, it takes that height before the lists above it get
#	any, so a smaller minimum would squeeze the lists.

proc set_minimum_size {} {
    global image_label plot dataset_name
    variable ::nivora::main::DATA_SETS
    variable ::nivora::main::PLOT_MIN_WIDTH
    set font [$image_label cget -font]
    set widest ""
    set lines {"Pick a location on the map" "Location: 88.8\u00b0S, 188.8\u00b0W"}
    dict for {pole data} $DATA_SETS {
	lappend lines {*}[dict get $data title]
    }
    # Real data: its name's lines, the widest cell line, a mode's line
    # and a day's line beneath the location.
    set count 3
    if {[data_loaded] && [::nivora::real]} {
	lappend lines {*}[split $dataset_name \n] \
		"Cell: column 315, row 331 (x -3937.5 km, y -5337.5 km)" \
		"Difference from 2020-12-31: no climatology" \
		"2021-12-31: no climatology"
	set count [expr {[llength [split $dataset_name \n]] + 4}]
    }
    foreach line $lines {
	if {[font measure $font $line] > [font measure $font $widest]} {
	    set widest $line
	}
    }
    set text [$image_label cget -text]
    set width [$plot cget -width]
    $image_label configure -text [join [lrepeat $count $widest] \n]
    $plot configure -width [expr {$PLOT_MIN_WIDTH * [font measure fixed 0]}]
    update idletasks
    wm minsize . [winfo reqwidth .] [winfo reqheight .]
    $image_label configure -text $text
    $plot configure -width $width
    update idletasks
}

# ScrolledText --
#
#	Builds a frame holding a text widget with a vertical scrollbar and
#	packs it into its parent.  Returns the text widget's path.
#
# Arguments:
#	f	Path of the frame.
#	width	Width of the text in characters.
#	height	Height of the text in lines.

proc ScrolledText {f width height} {
    frame $f
    text $f.text -width $width -height $height -setgrid true -wrap none \
	    -padx 2 -yscrollcommand [list $f.yscroll set]
    scrollbar $f.yscroll -orient vertical -width 10 \
	    -command [list $f.text yview]
    pack $f.yscroll -side right -fill y
    pack $f.text -side left -fill both -expand true
    pack $f -side top -fill both -expand true
    return $f.text
}

# help_path --
#
#	Returns the path of a help file in the first help directory that
#	holds it, the installed one first, or the empty string when none
#	does.
#
# Arguments:
#	name	The file name.

proc help_path {name} {
    variable ::nivora::main::HELP_DIRS
    foreach dir [concat [installed_dirs {doc}] $HELP_DIRS] {
	if {[file isfile [file join $dir $name]]} {
	    return $dir/$name
	}
    }
    return ""
}

# metadata_content --
#
#	Returns the text that the documentation window shows: the metadata
#	file's whole content, or a sentence saying why there is none.  A
#	file larger than MAX_METADATA_SIZE is not read, since a text of that
#	size would exhaust memory before it could be shown.

proc metadata_content {} {
    global metadata_file
    variable ::nivora::main::MAX_METADATA_SIZE
    set path [help_path $metadata_file]
    if {$path eq "" || [catch {open $path} chan]} {
	return "The metadata file $metadata_file could not be found in [pwd]."
    }
    set limit [expr {$MAX_METADATA_SIZE / 1048576}]
    set too_large "The metadata file [file normalize $path] is too large to\
	    show: the documentation window shows files of up to $limit MiB."
    if {[catch {file size $path} size] == 0 && $size > $MAX_METADATA_SIZE} {
	close $chan
	return $too_large
    }

    # The size may change, or not be known beforehand: read no more than
    # the limit allows in any case.
    set content [read $chan [expr {$MAX_METADATA_SIZE + 1}]]
    close $chan
    if {[string length $content] > $MAX_METADATA_SIZE} {
	return $too_large
    }
    return $content
}

# help_metadata --
#
#	Opens the documentation window with the metadata file's text (for
#	real data, what was opened: products, months, files), or brings it
#	back when it exists.  The text is read-only; it can be
#	selected and copied, for which a click gives it the keyboard focus
#	(Tk's text bindings give none to a disabled text).

proc help_metadata {} {
    if {[winfo exists .meta]} {
	wm deiconify .meta
	return
    }
    if {[::nivora::real]} {
	set content [::nivora::data::metadata]
    } else {
	set content [metadata_content]
    }
    toplevel .meta
    set t [ScrolledText .meta.text 80 25]
    $t configure -background gray75 -font "Terminal 10" \
	    -selectbackground navy -selectforeground white \
	    -exportselection false -tabs 32 -wrap none
    $t insert end $content
    $t configure -state disabled
    bind $t <Button-1> {focus %W}
    pack .meta.text -fill both -expand true
    wm title .meta "Documentation"
    place_beside_main .meta
}

# help_legend --
#
#	Opens the legend window with the legend image, or for real data the
#	classes it has in the map's colours, or brings it back when it
#	exists.  The image of a window closed before is deleted
#	when the window is built anew, so that reopening takes no memory.

proc help_legend {} {
    global legend_file
    variable ::nivora::main::legend_image
    if {[winfo exists .legend]} {
	wm deiconify .legend
	return
    }
    if {$legend_image ne ""} {
	image delete $legend_image
	set legend_image ""
    }
    toplevel .legend
    if {[::nivora::real]} {
	::nivora::data::legend .legend
    } elseif {[catch {read_image [help_path $legend_file]} image]} {
	label .legend.label \
		-text "The legend image $legend_file could not be found."
    } else {
	set legend_image $image
	label .legend.label -image $legend_image
    }
    if {[winfo exists .legend.label]} {
	pack .legend.label
    }
    wm title .legend "Legend"
    place_beside_main .legend
}

# place_beside_main --
#
#	Places a new toplevel to the right of the main window, or to its
#	left when there is no room on the right; on a screen too narrow for
#	either, as far right as the screen allows but never over the map.
#
# Arguments:
#	w	The toplevel.

proc place_beside_main {w} {
    global map
    update idletasks
    set width [winfo reqwidth $w]
    set screen [winfo screenwidth $w]
    set right [expr {[winfo rootx .] + [winfo width .] + 12}]
    set left [expr {[winfo rootx .] - $width - 12}]
    if {$right + $width <= $screen} {
	set x $right
    } elseif {$left >= 0} {
	set x $left
    } else {
	set x [expr {max([winfo rootx $map] + [winfo width $map] + 8,
		$screen - $width)}]
    }
    set y [expr {max(0, [winfo rooty .] - 24)}]
    wm geometry $w +$x+$y
    # Never smaller than its content, nor larger than the screen.
    wm minsize $w [expr {min([winfo reqwidth $w], $screen)}] \
	    [expr {min([winfo reqheight $w], [winfo screenheight $w] - 48)}]
}

# place_main --
#
#	Places the main window before it is first shown, so that the whole
#	of it lies on the screen: centred where there is room, else at the
#	screen's top left corner.  A window manager left to place it may
#	put it partly off the screen.

proc place_main {} {
    update idletasks
    set width [winfo reqwidth .]
    set height [winfo reqheight .]
    set x [expr {max(0, ([winfo screenwidth .] - $width) / 2)}]
    set y [expr {max(0, ([winfo screenheight .] - $height - 48) / 2)}]
    wm geometry . +$x+$y
}

# window_key --
#
#	Runs the command of a month or year key pressed in one of the
#	viewer's own windows other than the main window, whose keys are
#	bound on its own tag; Escape closes such a window.
#
# Arguments:
#	w	The window that had the focus.
#	command	The command of the key; empty for Escape.

proc window_key {w command} {
    variable ::nivora::main::VIEWER_WINDOWS
    set top [winfo toplevel $w]
    if {$top ni $VIEWER_WINDOWS} {
	return
    }
    if {$command eq ""} {
	destroy $top
    } elseif {[winfo class $w] ni {Entry Spinbox TEntry}} {
	# In a field the keys move the insertion cursor instead.
	uplevel #0 $command
    }
}

# help_data_changed --
#
#	Called when other data is shown: the legend and documentation
#	windows that are open are built anew, for the data now shown, where
#	they were.

proc help_data_changed {} {
    foreach {w command} {.legend help_legend .meta help_metadata} {
	if {[winfo exists $w]} {
	    set geometry [wm geometry $w]
	    destroy $w
	    $command
	    wm geometry $w [regsub {^[0-9]+x[0-9]+} $geometry ""]
	}
    }
}

bind . <<DataChanged>> {+help_data_changed}
# Real data brings longer lines and the year and day selectors.
bind . <<DataChanged>> {+after idle {
    if {[data_loaded] && [::nivora::real]} set_minimum_size
}}

# help_version --
#
#	Shows the About box: the viewer's name and version, and below them
#	the credit lines.

proc help_version {} {
    global et_version
    variable ::nivora::main::ABOUT_CREDITS
    set text "Monthly Average Polar Sea-Ice Concentration"
    if {[info exists et_version]} {
	append text "\nVersion $et_version"
    }
    tk_messageBox -title "About nivora" -message $text \
	    -detail [join $ABOUT_CREDITS \n] -icon info -type ok
}

# The main window.

frame .mbar -relief flat -borderwidth 3 -background navy
pack .mbar -side top -fill x -expand false
foreach {name text} {file File view View help Help} {
    menubutton .mbar.$name -text $text -background navy -foreground white \
	    -menu .mbar.$name.menu
    pack .mbar.$name -side left
}
foreach name {file view help} {
    # White check and radio marks: black ones do not show on the blue.
    menu .mbar.$name.menu -background blue -foreground white -tearoff false \
	    -selectcolor white
}
# Their entries come from one table, in menus.tcl, once the parts are
# sourced.

frame .w
set default_background [.w cget -background]
pack .w -side top -expand true -fill both
# No highlight ring on the map: it would cover the image's first row and
# column and leave a strip beyond its last ones where a hidden grid shows.
canvas $map -width 128 -height 128 -borderwidth 0 -highlightthickness 0
# At the top of its column: the label over the month list gains lines
# with a point query (the location, the cell, a mode's value), and the
# window grows with it; a map centred in the column would move down by
# half of that, away from the pointer that picked the point.
pack $map -side left -padx 8 -pady 8 -expand false -anchor n
frame .w.legend
pack .w.legend -side left -padx 8 -pady 8 -expand true -fill both
canvas $plot -width 360 -height 180
pack $plot -side bottom -fill both -expand true
frame .w.legend.layer
pack .w.legend.layer -side top -padx 8 -pady 8 -expand false
label $image_label -text "" -font "Helvetica 14"
pack $image_label -side top -fill x -expand true
listbox $image_list -height [llength $month_label] -selectmode single \
	-exportselection false -relief flat -selectbackground navy \
	-selectforeground white -background $default_background
pack $image_list -side left -expand false
listbox $value_list -height [llength $month_label] -width 5 \
	-selectmode single -exportselection false -relief flat \
	-background $default_background
pack $value_list -side right -expand false
foreach month $month_label {
    $value_list insert end --
}

# The two lists take only the mouse bindings of Tk's listbox class, under
# a tag of their own: its keys would move the month list's active row, the
# current month, without showing that month, and select rows of the value
# list.  Keys on the lists thus act as on the rest of the main window.

foreach sequence [bind Listbox] {
    if {[regexp {Button|B1|B2|MouseWheel} $sequence]} {
	bind ViewerList $sequence [bind Listbox $sequence]
    }
}
foreach w [list $image_list $value_list] {
    bindtags $w [list $w ViewerList . all]
}

# Mouse and resize bindings.

bind $map <Button-1> {stop_cycling; map_position %x %y}
bind $plot <Button-1> {stop_cycling; plot_press %x}
bind $plot <Configure> plot_resized
bind $image_list <ButtonPress-1> {
    stop_cycling
    %W activate @%x,%y
    set_current %W
}
bind $value_list <ButtonPress-1> {stop_cycling; %W selection clear 0 end}
bind $value_list <ButtonRelease-1> {%W selection clear 0 end}

# Keys, through virtual events bound on the main window's toplevel tag
# (quitting, on every window).

foreach {event key} {
    <<quit>>		<Control-Key-q>
    <<escape>>		<Key-Escape>
    <<next>>		<Key-Next>
    <<prev>>		<Key-Prior>
    <<first>>		<Key-Home>
    <<last>>		<Key-End>
    <<nudge_up>>	<Key-Up>
    <<nudge_up>>	<Key-KP_8>
    <<nudge_down>>	<Key-Down>
    <<nudge_down>>	<Key-KP_2>
    <<nudge_left>>	<Key-Left>
    <<nudge_left>>	<Key-KP_4>
    <<nudge_right>>	<Key-Right>
    <<nudge_right>>	<Key-KP_6>
    <<nudge_upright>>	<Key-KP_9>
    <<nudge_downright>>	<Key-KP_3>
    <<nudge_upleft>>	<Key-KP_7>
    <<nudge_downleft>>	<Key-KP_1>
    <<grid>>		<Key-g>
    <<grid>>		<Key-G>
} {
    event add $event $key
}
foreach {event command} {
    <<escape>>		stop_cycling
    <<next>>		view_next
    <<prev>>		view_prev
    <<first>>		view_first
    <<last>>		view_last
    <<nudge_up>>	{nudge up}
    <<nudge_down>>	{nudge down}
    <<nudge_left>>	{nudge left}
    <<nudge_right>>	{nudge right}
    <<nudge_upright>>	{nudge upright}
    <<nudge_downright>>	{nudge downright}
    <<nudge_upleft>>	{nudge upleft}
    <<nudge_downleft>>	{nudge downleft}
    <<grid>>		view_grid
} {
    bind . $event $command
}

# Control-q quits from every window of the program: the main window, the
# start-up dialog, the help windows and Tk's dialogs through the "all"
# tag, and the console, whose text widget carries only its own tag.
bind all <<quit>> file_quit
bind Console <<quit>> file_quit

# The viewer's parts, in scripts of their own beside this one: the model
# of what is shown, opening real data, the charts and their statistics,
# the record window, the extent window, the saves, the map for analysis,
# the days in the main window, the daily extent chart, getting data, and
# last the menus' entries, which call into all of them.

foreach part {model.tcl data.tcl chart.tcl stats.tcl record.tcl extent.tcl \
	export.tcl map.tcl days.tcl daily.tcl getdata.tcl menus.tcl} {
    if {[file dirname [info script]] ne "."} {
	set part [file join [file dirname [info script]] $part]
    }
    source $part
}

foreach {event key command} {
    <<other_hemisphere>>	<Key-h>	::nivora::data::view_other_hemisphere
    <<other_hemisphere>>	<Key-H>	::nivora::data::view_other_hemisphere
    <<go_to>>		<Key-l>	::nivora::data::view_go_to
    <<go_to>>		<Key-L>	::nivora::data::view_go_to
} {
    event add $event $key
    bind . $event $command
}

# The year box takes a typed year: Return shows it, when held.
.w.legend.layer.year configure -state normal
bind .w.legend.layer.year <Key-Return> {::nivora::data::year_typed %W}
bind .w.legend.layer.year <Key-KP_Enter> {::nivora::data::year_typed %W}

# The keys of the other windows: Escape closes them, the month and year
# keys step the main window's month and year.
bind all <<escape>> {window_key %W ""}
foreach {event command} {
    <<next>> view_next  <<prev>> view_prev  <<first>> view_first
    <<last>> view_last  <<year_prev>> {::nivora::data::year_step -1}
    <<year_next>> {::nivora::data::year_step 1}
} {
    bind all $event [list window_key %W $command]
}

# The start sequence: paths on the command line are opened at once;
# without any, ask for a data set while the main window is iconified,
# load it, show the window.  A data set that cannot be loaded leaves the
# window without data, shown all the same; the error then ends the
# script, for the start-up to report.

if {[catch {::nivora::data::command_line_paths $argv} start_paths]} {
    puts stderr "nivora: $start_paths"
    exit 2
}
if {[llength $start_paths] > 0} {
    ::nivora::data::open_start_paths $start_paths
    set_minimum_size
    place_main
} else {
    wm iconify .
    query_user
    set load_failed [catch {
	if {$hemisphere eq "N"} {
	    load_north
	} elseif {$hemisphere eq "S"} {
	    load_south
	}
    } load_message load_options]
    if {$load_failed} {
	clear_data_set
    } elseif {$hemisphere eq ""} {
	show_empty_state
    }
    set_minimum_size
    place_main
    wm deiconify .
    if {$load_failed} {
	return -options $load_options $load_message
    }
    if {$::nivora::main::query_folder} {
	update idletasks
	::nivora::data::file_open_data
    }
}
