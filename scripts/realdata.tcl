# realdata.tcl --
#
#	The viewer on real data.  Opens the monthly concentration files
#	that the user downloaded (a folder or files, from the File menu or
#	the command line) into the archive of the archive commands, shows
#	one year of them as the twelve maps, with a year selector, and
#	names the classes of the cells in the value list.  Opening, of
#	real data or of a bundled set, replaces what is shown and frees it.
#	Also here: the title bar and the label over the map, the status
#	line with the extent and area of the map shown, the progress bar of
#	a long open, saving the map as PNG and the values as CSV, and the
#	plot's axis titles and month marker.
#
#	Sourced by nivora.tcl after the main window exists; the viewer's
#	procedures call the hooks sample_shown, month_shown, point_shown,
#	draw_plot_guides, plot_gap and archive_value_text defined here.

# Constants.

# The full names of the months, in calendar order.
set MONTH_NAMES {January February March April May June July August
    September October November December}

# The colour of a map without data (a month the archive does not hold),
# the archive's colour of missing cells, read by ice_of_color as no data.
set NO_DATA_COLOUR #00aaaa

# A month whose file was refused is drawn in diagonal stripes of these
# two colours, both read by ice_of_color as no data; the value list's
# word for it.
set NOT_READ_COLOURS {#00aaaa #003c3c}
set NOT_READ_WORD {not read}

# The classes of real data for the legend: word, colour (those of the
# archive's photo), and a note.
set REAL_CLASSES {
    land	#cdb38b	{}
    coast	#a08660	{land cells next to the ocean}
    lake	#5f9ea0	{}
    {pole hole}	#006837	{never seen; ice in the extent}
    {no data}	#00aaaa	{missing cells, months not held}
    {not read}	stripes	{see File, Files Not Read}
}

# The words of the value list for the classes of real data, by the codes
# of archive value.
set CLASS_WORDS {
    land land  coast coast  lake lake  pole {pole hole}  missing {no data}
}

# Width of the value list, in characters: the bundled sets show numbers
# and "--", real data the class words above.
array set VALUE_WIDTH {sample 5 archive 9}

# The upper-left corners of the two published grids, x and y in km.
set GRID_CORNERS {N {-3850 5850} S {-3950 4350}}

# Names of the hemispheres in titles.
set HEMISPHERE_NAMES {N Arctic S Antarctic}

# The file types offered when opening files.
set DATA_FILE_TYPES {
    {{Sea-ice concentration} {.nc .tif .tiff .bin}}
    {{All files} *}
}

# What Save Values says when there are no values to save: without data,
# and without a point picked.
set SAVE_VALUES_NONE {
    data {Open a data set first: there are no values to save.}
    point {Pick a location on the map first: there are no values to save.}
}

# Colours of the plot guides: the month marker and the axis titles.
set GUIDE_COLOUR gray50

# State of real data.

set data_info {}	;# archive info of the data shown
set data_months {}	;# archive months of the data shown, as the open gave them
set data_years {}	;# the years held, ascending
set data_year {}	;# the year shown
set loading 0		;# 1 while an open runs
set load_cancel 0	;# set by Cancel during an open
set plot_month_marker {}	;# plot item of the month shown
set shown_month {}	;# label of the month shown, empty without data
set start_hemisphere {}	;# the hemisphere the command line asks for first
set data_pole_choice 0	;# 1 when the data was opened for one hemisphere
set data_not_read {}	;# YYYY-MM -> {file reason} of the refused files

# command_line_paths --
#
#	Returns the paths named on the command line, as the program's start
#	leaves it once it has answered --help and --version and Tk has
#	taken its own options: "--hemisphere N|S" sets the hemisphere shown
#	first (also the start-up dialog's choice) and "--" ends the options.
#	Any other option is an error.
#
# Arguments:
#	arguments	The command line, argv.

proc command_line_paths {arguments} {
    global hemisphere start_hemisphere
    set paths {}
    set options 1
    for {set i 0} {$i < [llength $arguments]} {incr i} {
	set arg [lindex $arguments $i]
	if {$options && $arg eq "--"} {
	    set options 0
	} elseif {$options && $arg eq "--hemisphere"} {
	    set value [string toupper [lindex $arguments [incr i]]]
	    if {$value ni {N S}} {
		return -code error "--hemisphere takes N or S, not \"$value\""
	    }
	    set hemisphere $value
	    set start_hemisphere $value
	} elseif {$options && [string match -?* $arg]} {
	    return -code error "unknown option \"$arg\""
	} else {
	    lappend paths $arg
	}
    }
    return $paths
}

# open_start_paths --
#
#	Shows the main window and opens the paths of the command line, in
#	place of the start-up dialog.
#
# Arguments:
#	paths	Folders or files.

proc open_start_paths {paths} {
    global start_hemisphere
    wm deiconify .
    update idletasks
    open_data $paths $start_hemisphere
}

# file_open_data --
#
#	File, Open Data...: opens a folder chosen by the user.

proc file_open_data {} {
    set dir [tk_chooseDirectory -parent . -mustexist true \
	    -title "Open Data"]
    if {$dir ne ""} {
	open_data [list $dir]
    }
}

# file_open_files --
#
#	File, Open Data Files...: opens files chosen by the user.

proc file_open_files {} {
    global DATA_FILE_TYPES
    set files [tk_getOpenFile -parent . -multiple true \
	    -filetypes $DATA_FILE_TYPES -title "Open Data Files"]
    if {[llength $files] > 0} {
	open_data $files
    }
}

# file_open_sample --
#
#	File, Open Sample Data: shows a bundled data set in place of what
#	is shown.
#
# Arguments:
#	pole	"N" or "S".

proc file_open_sample {pole} {
    global loading
    if {$loading} {
	return
    }
    if {$pole eq "N"} {
	load_north
    } else {
	load_south
    }
}

# open_data --
#
#	Opens folders or files of real data and shows them, with the
#	progress bar in the main window while the archive reads them.  Data
#	of both hemispheres is opened for one, the Arctic unless told
#	otherwise, and the other is offered by View, Other Hemisphere.  A
#	Cancel, or an open that fails, keeps what was shown: the error is
#	reported in a message box.  Returns 1 when the data is shown.
#
# Arguments:
#	paths	Folders or files.
#	pole	"N" or "S" to open that hemisphere only; empty for whichever
#		the data holds.
#	keep	Month label and year to show when held, empty for the last
#		month held.

proc open_data {paths {pole ""} {keep {}}} {
    global loading load_cancel data_paths data_pole_choice
    if {$loading} {
	return 0
    }
    set loading 1
    set load_cancel 0
    progress_begin
    set code [catch {archive_open $paths $pole} result]
    if {$code && !$load_cancel && $pole eq ""
	    && [string match "*both hemispheres*" $result]} {
	set pole N
	set code [catch {archive_open $paths $pole} result]
    }
    progress_end
    set loading 0
    if {$code == 0} {
	set data_paths $paths
	set data_pole_choice [expr {$pole ne ""}]
	show_archive $result $keep
	return 1
    }
    # What was shown stays: a failed or stopped open leaves the archive
    # that was open before.
    if {!$load_cancel} {
	tk_messageBox -parent . -icon error -title "Open Data" \
		-message "The data could not be opened." -detail $result
    }
    return 0
}

# archive_open --
#
#	Opens paths into the archive, for one hemisphere or for whichever
#	the data holds, with the progress bar.  Returns the archive's info.
#
# Arguments:
#	paths	Folders or files.
#	pole	"N", "S" or empty.

proc archive_open {paths pole} {
    set options [list -progress progress_step]
    if {$pole ne ""} {
	lappend options -hemisphere $pole
    }
    archive open $paths {*}$options
}

# view_other_hemisphere --
#
#	View, Other Hemisphere: shows the other hemisphere of the data
#	opened, at the month and year shown.  The point picked lies on the
#	other grid and is left; the extent window follows the new data.

proc view_other_hemisphere {} {
    global data_source data_paths data_pole_choice data_year hemisphere
    if {$data_source ne "archive" || !$data_pole_choice} {
	return
    }
    set extent_open [winfo exists .extent]
    set other [expr {$hemisphere eq "N" ? "S" : "N"}]
    if {[open_data $data_paths $other [list [current_month] $data_year]]
	    && $extent_open} {
	view_extent
    }
}

# progress_begin, progress_step, progress_end --
#
#	The progress bar of an open, at the bottom of the main window: the
#	bar, the count of files and a Cancel button.  While it shows, a
#	grab on it keeps the rest of the window from starting other work
#	on the archive, which is busy; the window still redraws.
#	progress_step is the archive's progress command: it moves the bar,
#	handles the events and breaks the open after Cancel.
#
# Arguments:
#	done total	Files read so far, and in all.

proc progress_begin {} {
    .status.text configure -text "Reading the monthly files...\
	    (Cancel stops and keeps what is shown)"
    .status.bar configure -value 0 -maximum 1
    .status.files configure -text ""
    pack .status.cancel -side right -padx 4 -pady 2
    pack .status.bar -side right -padx 4
    pack .status.files -side right -padx 4
    update idletasks
    catch {grab .status}
}

proc progress_step {done total} {
    global load_cancel
    .status.bar configure -maximum [expr {max($total, 1)}] -value $done
    .status.files configure -text "$done of $total files"
    update
    if {$load_cancel} {
	return -code break
    }
}

proc progress_end {} {
    global data_source data_year
    catch {grab release .status}
    pack forget .status.cancel .status.bar .status.files
    if {![data_loaded]} {
	show_empty_state
    } elseif {$data_source eq "archive"} {
	status_update [year_month $data_year [current_month]]
    } else {
	.status.text configure -text ""
    }
}

# unload_data --
#
#	Frees what a data set put on the map: the monthly images and their
#	items, the grid, the marker, the plot's points and the values.  The
#	archive itself is left to the caller.

proc unload_data {} {
    global map plot im tag filename ice symbol segment marker show_marker
    global gridline gridline_count show_grid count value_list image_list
    global shown_month month_label
    stop_cycling
    foreach month [array names tag] {
	$map delete $tag($month)
    }
    foreach month [array names im] {
	image delete $im($month)
    }
    for {set i 0} {$i < $gridline_count} {incr i} {
	$map delete $gridline($i)
    }
    foreach name {tag im filename gridline ice} {
	array unset $name
    }
    set gridline_count 0
    set show_grid 0
    set_grid_label "Show Grid"
    if {[info exists marker]} {
	$map delete $marker marker_halo
	unset marker
    }
    set show_marker 0
    foreach name {symbol segment} {
	foreach month [array names $name] {
	    $plot delete [set ${name}($month)]
	}
	array unset $name
    }
    set count 0
    set shown_month ""
    $image_list delete 0 end
    $value_list delete 0 end
    foreach month $month_label {
	$value_list insert end --
    }
}

# sample_shown --
#
#	Called when a bundled data set has loaded: closes the archive of
#	real data shown before, hides the year selector and empties the
#	status line.

proc sample_shown {} {
    global data_source data_info data_years data_year image_list value_list
    if {$data_source eq "archive"} {
	catch {archive close}
    }
    set data_source sample
    $value_list configure -width $::VALUE_WIDTH(sample)
    set data_info {}
    set data_months {}
    set data_years {}
    set data_year {}
    set ::data_not_read {}
    set ::data_pole_choice 0
    year_selector_update
    files_not_read_update
    real_entries_state disabled
    .status.text configure -text ""
    month_shown [$image_list get active]
    record_data_changed
    extent_data_changed
    help_data_changed
    map_data_changed
}

# show_archive --
#
#	Shows the archive just opened in place of what was shown: its
#	hemisphere's grid, the last year held, with its last month held in
#	front, or the month and year asked for when held.
#
# Arguments:
#	info	The archive's summary, a dict of archive info.
#	keep	Month label and year to show, or empty.

proc show_archive {info {keep {}}} {
    global map image_label image_list map_width map_height hemisphere
    global dataset_name label_list month_label count im tag mark_x mark_y
    global data_source data_info data_years data_year HEMISPHERE_NAMES
    global value_list VALUE_WIDTH data_not_read data_months

    unload_data
    set pole [dict get $info hemisphere]
    set data_source archive
    # The class words ("pole hole", "no data") need a wider value list.
    $value_list configure -width $VALUE_WIDTH(archive)
    set data_info $info
    # The months held, asked once an open: month_held and the windows
    # read them from here.
    set data_months [archive months]
    set data_years [lsort -unique -integer \
	    [lmap ym $data_months {scan $ym %d}]]
    set data_year [lindex $data_years end]
    lassign $keep keep_month keep_year
    if {$keep_year ne "" && $keep_year in $data_years} {
	set data_year $keep_year
    }
    set data_not_read [not_read_months [dict get $info skipped]]

    # The size of the archive's grid; archive open has pointed the grid
    # commands at it.
    set map_width [dict get $info columns]
    set map_height [dict get $info rows]
    $map configure -width $map_width -height $map_height
    set hemisphere $pole
    set dataset_name "[dict get $HEMISPHERE_NAMES $pole] Sea-Ice\
	    Concentration\n[join [dict get $info products] {, }],\
	    [dict get $info first] to [dict get $info last]"
    $image_label configure -text "$dataset_name\nPick a location on the map"
    set label_list $month_label
    set i 0
    foreach month $label_list {
	$image_list insert end $month
	set im($month) [image create photo -width $map_width \
		-height $map_height]
	set tag($month) [$map create image 0 0 -anchor nw -image $im($month)]
	incr i
    }
    set count $i
    fill_year $data_year
    draw_plot_axes
    set mark_x 0
    set mark_y 0
    year_selector_update
    real_entries_state normal
    set row [lsearch -exact $label_list $keep_month]
    if {$row < 0 || ![month_held [year_month $data_year $keep_month]]} {
	set row [last_month_held $data_year]
    }
    step_to $row
    files_not_read_update
    record_data_changed
    extent_data_changed
    help_data_changed
    map_data_changed
}

# real_entries_state --
#
#	Enables or disables the View menu's entries of real data.
#
# Arguments:
#	state	normal or disabled.

proc real_entries_state {state} {
    global data_pole_choice
    foreach label {"Point Record" "Extent and Area"} {
	.mbar.view.menu entryconfigure $label -state $state
    }
    if {!$data_pole_choice} {
	set state disabled
    }
    catch {.mbar.view.menu entryconfigure "Other Hemisphere" -state $state}
}

# not_read_months --
#
#	Returns the months of the files the archive refused, as a dict of
#	YYYY-MM to {file reason}: the month is read from the file's name
#	(its year and month, YYYYMM), and a file whose name holds none is
#	left out.  A month held all the same (another product's file) is
#	not one that was not read.
#
# Arguments:
#	skipped	The archive's list of {file reason}.

proc not_read_months {skipped} {
    set months {}
    foreach entry $skipped {
	lassign $entry file reason
	if {![regexp {(?:^|[^0-9])((?:19|20)[0-9]{2})(0[1-9]|1[0-2])(?:[^0-9]|$)} \
		[file tail $file] -> year month]} {
	    continue
	}
	set ym $year-$month
	if {![month_held $ym] && ![dict exists $months $ym]} {
	    dict set months $ym [list $file $reason]
	}
    }
    return $months
}

# year_month --
#
#	Returns the YYYY-MM of a month label in a year.
#
# Arguments:
#	year	The year.
#	month	Month label.

proc year_month {year month} {
    global month_label
    format %04d-%02d $year [expr {[lsearch -exact $month_label $month] + 1}]
}

# month_held --
#
#	Returns 1 when the archive holds a YYYY-MM.

proc month_held {ym} {
    global data_months
    expr {[lsearch -sorted -exact $data_months $ym] >= 0}
}

# last_month_held --
#
#	Returns the row of the month list of the last month held in a year,
#	0 when none is.
#
# Arguments:
#	year	The year.

proc last_month_held {year} {
    global label_list
    set row 0
    set i 0
    foreach month $label_list {
	if {[month_held [year_month $year $month]]} {
	    set row $i
	}
	incr i
    }
    return $row
}

# not_read_tile --
#
#	Returns the block of pixels, diagonal stripes of NOT_READ_COLOURS,
#	that a photo's put repeats over a month not read.

proc not_read_tile {} {
    global NOT_READ_COLOURS
    set size 8
    set rows {}
    for {set y 0} {$y < $size} {incr y} {
	set row {}
	for {set x 0} {$x < $size} {incr x} {
	    lappend row [lindex $NOT_READ_COLOURS [expr {(($x + $y) % $size) < 3}]]
	}
	lappend rows $row
    }
    return $rows
}

# fill_year --
#
#	Fills the twelve monthly images with a year of the archive; a month
#	not held shows the map without data, a month whose file was refused
#	a striped one.
#
# Arguments:
#	year	The year.

proc fill_year {year} {
    global label_list im NO_DATA_COLOUR data_not_read
    foreach month $label_list {
	set ym [year_month $year $month]
	if {[month_held $ym]} {
	    archive photo $ym $im($month)
	} else {
	    if {[dict exists $data_not_read $ym]} {
		$im($month) put [not_read_tile] \
			-to 0 0 [image width $im($month)] [image height $im($month)]
	    } else {
		$im($month) put $NO_DATA_COLOUR \
			-to 0 0 [image width $im($month)] [image height $im($month)]
	    }
	}
    }
}

# show_year --
#
#	Shows another year of the archive: the twelve maps, and the values
#	and plot of the point picked.
#
# Arguments:
#	year	A year held.

proc show_year {year} {
    global data_source data_years data_year loading mark_x mark_y
    global show_marker
    if {$data_source ne "archive" || $loading || $year ni $data_years} {
	return
    }
    set data_year $year
    fill_year $year
    year_selector_update
    if {$show_marker} {
	map_position $mark_x $mark_y
    }
    month_shown [current_month]
}

# year_step --
#
#	Steps the year shown by a number of years, within the years held.
#
# Arguments:
#	delta	-1 or 1.

proc year_step {delta} {
    global data_years data_year
    set i [expr {[lsearch -exact $data_years $data_year] + $delta}]
    if {$i >= 0 && $i < [llength $data_years]} {
	show_year [lindex $data_years $i]
    }
}

# year_wrap --
#
#	Steps to the next or the previous year held, for a month step past
#	December or before January, when real data holds such a year.  Returns 1 when
#	the year changed.
#
# Arguments:
#	delta	-1 or 1.

proc year_wrap {delta} {
    global data_source data_years data_year
    if {$data_source ne "archive"} {
	return 0
    }
    set i [expr {[lsearch -exact $data_years $data_year] + $delta}]
    if {$i < 0 || $i >= [llength $data_years]} {
	return 0
    }
    show_year [lindex $data_years $i]
    return 1
}

# view_go_to --
#
#	View, Go To Location...: asks for a latitude and a longitude in a
#	small dialog and queries the map pixel there, as a click would.
#	Return or Go queries, Escape or Close closes; a position off the
#	map, or not a number, is said in the dialog.

proc view_go_to {} {
    global goto_lat goto_lon
    if {![data_loaded]} {
	return
    }
    if {[winfo exists .goto]} {
	wm deiconify .goto
	raise .goto
	focus .goto.lat
	return
    }
    toplevel .goto
    wm title .goto "Go To Location"
    label .goto.latl -text "Latitude (\u00b0, south negative):"
    entry .goto.lat -textvariable goto_lat -width 10
    label .goto.lonl -text "Longitude (\u00b0, west negative):"
    entry .goto.lon -textvariable goto_lon -width 10
    label .goto.note -text "" -foreground firebrick
    button .goto.go -text "Go" -default active -command go_to_location
    button .goto.close -text "Close" -command {destroy .goto}
    grid .goto.latl .goto.lat -sticky w -padx 4 -pady 2
    grid .goto.lonl .goto.lon -sticky w -padx 4 -pady 2
    grid .goto.note - -sticky w -padx 4
    grid .goto.go .goto.close -padx 4 -pady 4
    bind .goto <Key-Return> go_to_location
    bind .goto <Key-KP_Enter> go_to_location
    place_beside_main .goto
    focus .goto.lat
}

# go_to_location --
#
#	Queries the pixel of the dialog's latitude and longitude.

proc go_to_location {} {
    global goto_lat goto_lon hemisphere map_width map_height
    set lat [string trim $goto_lat]
    set lon [string trim $goto_lon]
    if {![string is double -strict $lat] || ![string is double -strict $lon]
	    || abs($lat) > 90} {
	.goto.note configure -text "Give the latitude and longitude in degrees."
	return
    }
    if {($hemisphere eq "N") != ($lat > 0)} {
	.goto.note configure -text "That latitude is on the other hemisphere."
	return
    }
    lassign [xy_of [expr {fmod($lon + 360.0, 360.0)}] $lat] x y
    set x [expr {int(round($x))}]
    set y [expr {int(round($y))}]
    if {$x < 0 || $y < 0 || $x >= $map_width || $y >= $map_height} {
	.goto.note configure -text "That location is off the map."
	return
    }
    .goto.note configure -text ""
    stop_cycling
    map_position $x $y
}

# cycle_steps --
#
#	Returns the animation's steps, {year row} each (the year empty for
#	the year shown), as cycle_over asks: the twelve months of the year
#	shown; the month shown in every year held; or every month of every
#	year held, in order.  A bundled set has only the first kind.

proc cycle_steps {} {
    global cycle_over data_source data_years count image_list
    set rows {}
    for {set i 0} {$i < $count} {incr i} {
	lappend rows $i
    }
    if {$data_source ne "archive" || [llength $data_years] < 2
	    || $cycle_over eq "year"} {
	return [lmap row $rows {list "" $row}]
    }
    if {$cycle_over eq "month"} {
	set row [$image_list index active]
	return [lmap year $data_years {list $year $row}]
    }
    set steps {}
    foreach year $data_years {
	foreach row $rows {
	    lappend steps [list $year $row]
	}
    }
    return $steps
}

# cycle_year --
#
#	Shows a year during the animation, when it is not the year shown.
#
# Arguments:
#	year	A year held.

proc cycle_year {year} {
    global data_year
    if {$year != $data_year} {
	show_year $year
    }
}

# year_typed --
#
#	Shows the year typed into the year box, when it is held; any other
#	text is put back to the year shown.
#
# Arguments:
#	w	The year box.

proc year_typed {w} {
    global data_years data_year
    set year [string trim [$w get]]
    if {[string is integer -strict $year] && $year in $data_years} {
	show_year [expr {$year}]
    } else {
	$w set $data_year
	bell
    }
}

# year_selector_update --
#
#	Shows the year selector beside the month list, set to the year
#	shown, when the data holds more than one year; hides it otherwise.

proc year_selector_update {} {
    global data_years data_year image_list
    set w .w.legend.layer.year
    if {[llength $data_years] > 1} {
	$w configure -values $data_years
	$w set $data_year
	if {![winfo ismapped $w] && [$w cget -values] ne ""} {
	    pack $w -side left -anchor n -before $image_list -padx 4
	}
    } else {
	pack forget $w
    }
}

# current_month --
#
#	Returns the label of the month shown, or the empty string when
#	nothing is loaded.

proc current_month {} {
    global shown_month
    return $shown_month
}

# current_month_number --
#
#	Returns the calendar month of the month shown, 1 to 12.

proc current_month_number {} {
    global shown_month month_label
    expr {[lsearch -exact $month_label $shown_month] + 1}
}

# shown_text --
#
#	Returns what the map shows, for the title bar and the label over
#	the map: "Arctic, September 2012, CDR v4" for real data, naming the
#	product of the month shown, the data set's name and the month for
#	a bundled set.

proc shown_text {} {
    global data_source data_info data_year dataset_name HEMISPHERE_NAMES
    global MONTH_NAMES month_label
    set month [current_month]
    if {$month eq ""} {
	return ""
    }
    set name [lindex $MONTH_NAMES [lsearch -exact $month_label $month]]
    if {$data_source eq "archive"} {
	set pole [dict get $data_info hemisphere]
	return "[dict get $HEMISPHERE_NAMES $pole], $name $data_year,\
		[month_source [year_month $data_year $month]]"
    }
    return "[lindex [split $dataset_name \n] 0], $name"
}

# month_source --
#
#	Returns the product of a month of the archive, or what stands in
#	its place: "not read" or "no data".
#
# Arguments:
#	ym	The month, YYYY-MM.

proc month_source {ym} {
    global data_not_read NOT_READ_WORD
    if {[month_held $ym]} {
	return [dict get [archive month $ym] product]
    }
    if {[dict exists $data_not_read $ym]} {
	return $NOT_READ_WORD
    }
    return "no data"
}

# file_files_not_read --
#
#	File, Files Not Read...: the window listing the files that the last
#	open of real data left out, each with its reason, or brings it back
#	when it exists.

proc file_files_not_read {} {
    if {[winfo exists .notread]} {
	wm deiconify .notread
	raise .notread
	return
    }
    toplevel .notread
    wm title .notread "Files Not Read"
    button .notread.close -text "Close" -command {destroy .notread}
    pack .notread.close -side bottom -anchor e -padx 8 -pady 4
    frame .notread.text
    set t [text .notread.text.text -width 64 -height 12 -wrap word \
	    -padx 4 -yscrollcommand {.notread.text.yscroll set}]
    scrollbar .notread.text.yscroll -orient vertical \
	    -command {.notread.text.text yview}
    pack .notread.text.yscroll -side right -fill y
    pack $t -side left -fill both -expand true
    pack .notread.text -side top -fill both -expand true
    $t tag configure file -font TkHeadingFont
    $t tag configure reason -lmargin1 16 -lmargin2 16
    $t tag configure path -foreground gray35 -lmargin1 16 -lmargin2 16
    bind .notread <<close_window>> {destroy .notread}
    place_beside_main .notread
    files_not_read_update
}

# files_not_read_update --
#
#	Fills the Files Not Read window, when it is open, from the archive
#	shown, and offers the File menu's entry only when there is a file
#	to list.

proc files_not_read_update {} {
    global data_info
    set skipped {}
    if {[dict exists $data_info skipped]} {
	set skipped [dict get $data_info skipped]
    }
    .mbar.file.menu entryconfigure "Files Not Read..." \
	    -state [expr {[llength $skipped] > 0 ? "normal" : "disabled"}]
    if {![winfo exists .notread]} {
	return
    }
    set t .notread.text.text
    $t configure -state normal
    $t delete 1.0 end
    if {[llength $skipped] == 0} {
	$t insert end "Every file of the data shown was read."
    }
    foreach entry $skipped {
	lassign $entry file reason
	$t insert end [file tail $file] file "\n" {} \
		"[short_reason $file $reason]\n" reason "$file\n\n" path
    }
    $t configure -state disabled
}

# legend_real --
#
#	Fills the legend window with the classes of real data, in the
#	colours the map uses: the concentration ramp from 0 to 100 % of the
#	colour map chosen in View, then
#	land, coast, lake, pole hole, no data and not read.
#
# Arguments:
#	w	The legend window, empty.

proc legend_real {w} {
    global REAL_CLASSES
    set c [canvas $w.classes -highlightthickness 0]
    $c create text 10 12 -anchor w -text "Concentration" -font TkHeadingFont
    for {set p 0} {$p <= 100} {incr p} {
	set colour [map_ramp_colour $p]
	set x [expr {10 + 3 * $p}]
	$c create rectangle $x 24 [expr {$x + 3}] 44 -fill $colour -outline "" \
		-tags ramp
    }
    foreach p {0 15 50 100} {
	$c create text [expr {10 + 3 * $p}] 50 -anchor n -text $p%
    }
    set y 80
    foreach {word colour note} $REAL_CLASSES {
	if {$colour eq "stripes"} {
	    set tile [image create photo legend_not_read -width 30 -height 16]
	    $tile put [not_read_tile] -to 0 0 30 16
	    $c create image 10 [expr {$y - 8}] -anchor nw -image $tile
	    $c create rectangle 10 [expr {$y - 8}] 40 [expr {$y + 8}] \
		    -outline black -tags [list class $word]
	} else {
	    $c create rectangle 10 [expr {$y - 8}] 40 [expr {$y + 8}] \
		    -fill $colour -outline black -tags [list class $word]
	}
	$c create text 50 $y -anchor w -text $word
	if {$note ne ""} {
	    $c create text 130 $y -anchor w -text $note -fill gray30
	}
	incr y 28
    }
    lassign [$c bbox all] x1 y1 x2 y2
    $c configure -width [expr {$x2 + 10}] -height [expr {$y2 + 6}]
    pack $c -padx 8 -pady 8
}

# metadata_real --
#
#	Returns the documentation window's text for the real data shown:
#	the products, hemisphere, months and count, then each month's
#	product and file, the global attributes of the last file of each
#	product (NetCDF files have them), and the files not read with their
#	reasons.

proc metadata_real {} {
    global data_info HEMISPHERE_NAMES data_paths data_months
    set pole [dict get $data_info hemisphere]
    set lines [list "Real data: monthly sea-ice concentration" ""]
    lappend lines "Opened:\t\t[join $data_paths {, }]"
    lappend lines "Hemisphere:\t[dict get $HEMISPHERE_NAMES $pole]"
    lappend lines "Products:\t[join [dict get $data_info products] {, }]"
    lappend lines "Months:\t\t[dict get $data_info first] to\
	    [dict get $data_info last], [dict get $data_info count] held"
    lappend lines "Grid:\t\t25 km polar stereographic,\
	    [expr {$pole eq "N" ? "304 by 448" : "316 by 332"}] cells"
    lappend lines "" "Month\tProduct\t\tFile"
    foreach ym $data_months {
	set m [archive month $ym]
	lappend lines "$ym\t[dict get $m product]\t[dict get $m file]"
    }
    # The global attributes of the last file of each product.
    set last {}
    foreach ym $data_months {
	dict set last [dict get [archive month $ym] product] $ym
    }
    dict for {product ym} $last {
	set attributes [archive attributes $ym]
	if {[dict size $attributes] == 0} {
	    continue
	}
	lappend lines "" "Global attributes of\
		[file tail [dict get [archive month $ym] file]] ($product):"
	dict for {name value} $attributes {
	    lappend lines "  $name = $value"
	}
    }
    set skipped [dict get $data_info skipped]
    if {[llength $skipped] > 0} {
	lappend lines "" "Files not read:"
	foreach entry $skipped {
	    lassign $entry file reason
	    lappend lines "$file" "\t$reason"
	}
    }
    return [join $lines \n]\n
}

# month_shown --
#
#	Called when a month comes to the front: updates the title bar, the
#	label over the map, the status line, the plot's month marker and
#	the windows that follow the month.
#
# Arguments:
#	month	Month label.

proc month_shown {month} {
    global data_source data_year shown_month
    set shown_month $month
    set text [shown_text]
    if {$text eq ""} {
	wm title . nivora
    } else {
	wm title . "nivora - $text"
    }
    .w.title configure -text $text
    if {$data_source eq "archive" && $month ne ""} {
	status_update [year_month $data_year $month]
    }
    plot_month_marker_update
    record_month_shown
    extent_month_shown
    map_month_shown $month
}

# status_update --
#
#	Shows the extent and area of a month in the status line.
#
# Arguments:
#	ym	The month, YYYY-MM.

proc status_update {ym} {
    global data_not_read
    if {[dict exists $data_not_read $ym]} {
	lassign [dict get $data_not_read $ym] file reason
	.status.text configure -text "$ym not read: [short_reason $file $reason]"
	return
    }
    if {![month_held $ym]} {
	.status.text configure -text "No data in $ym[not_read_note]"
	return
    }
    set totals [archive extent $ym]
    .status.text configure -text [format \
	    "Extent %.2f million km\u00b2, area %.2f million km\u00b2%s" \
	    [expr {[dict get $totals extent] / 1e6}] \
	    [expr {[dict get $totals area] / 1e6}] [not_read_note]]
}

# not_read_note --
#
#	Returns the status line's note of the files that the last open left
#	out, "; 2 files not read (File, Files Not Read)", or the empty
#	string when it read them all.

proc not_read_note {} {
    global data_info
    if {![dict exists $data_info skipped]} {
	return ""
    }
    set n [llength [dict get $data_info skipped]]
    if {$n == 0} {
	return ""
    }
    set files [expr {$n == 1 ? "file" : "files"}]
    return "; $n $files not read (File, Files Not Read)"
}

# short_reason --
#
#	Returns a refusal's reason, with the file named by its name only
#	where the reason names it by its path.
#
# Arguments:
#	file	The file's path.
#	reason	The archive's reason.

proc short_reason {file reason} {
    set tail [file tail $file]
    if {[string first $file $reason] >= 0} {
	return [string map [list $file $tail] $reason]
    }
    return "$tail: $reason"
}

# point_shown --
#
#	Called after a point query: the windows that follow the point are
#	brought up to date.

proc point_shown {} {
    record_point_shown
    map_point_shown
}

# cell_text --
#
#	Returns, for real data, the line naming the published grid cell of
#	a map pixel: its column and row as the files number them (row 0 at
#	the top; the map shows published row j as image row j + 1) and the
#	centre in the projection's x and y, in kilometres.  Image row 0
#	shows no published row.  Empty for a bundled set.
#
# Arguments:
#	x y	Column and row of the pixel.

proc cell_text {x y} {
    global data_source hemisphere GRID_CORNERS
    if {$data_source ne "archive"} {
	return ""
    }
    set j [expr {$y - 1}]
    if {$j < 0} {
	return "Cell: column $x, no published row"
    }
    lassign [dict get $GRID_CORNERS $hemisphere] left top
    set km_x [expr {$left + 12.5 + 25 * $x}]
    set km_y [expr {$top - 12.5 - 25 * $j}]
    return [format "Cell: column %d, row %d (x %.1f km, y %.1f km)" \
	    $x $j $km_x $km_y]
}

# archive_value_text --
#
#	Returns the value list's row of a month at the point picked, for
#	real data: the percentage, the word of the cell's class, or "not
#	read" for a month whose file was refused.  A month not held has no
#	data.
#
# Arguments:
#	month	Month label.
#	args	The month's code at the point as archive codes gives it
#		(empty for a month not held), when the caller has it;
#		otherwise the archive is asked.

proc archive_value_text {month args} {
    global data_year mark_x mark_y CLASS_WORDS data_not_read NOT_READ_WORD
    set ym [year_month $data_year $month]
    if {[dict exists $data_not_read $ym]} {
	return $NOT_READ_WORD
    }
    if {[llength $args] > 0} {
	set code [lindex $args 0]
	if {$code eq ""} {
	    set code missing
	}
    } else {
	set code [archive value $ym $mark_x $mark_y]
    }
    if {[dict exists $CLASS_WORDS $code]} {
	return [dict get $CLASS_WORDS $code]
    }
    return $code
}

# draw_plot_guides --
#
#	Draws the monthly plot's axis titles and the marker of the month
#	shown, for the plot area the axes were just drawn around.  The
#	items carry the tag "guide".
#
# Arguments:
#	x1 y1	Lower-left corner of the plot area.
#	x2 y2	Upper-right corner.

proc draw_plot_guides {x1 y1 x2 y2} {
    global plot data_source data_year plot_month_marker GUIDE_COLOUR
    $plot delete guide
    $plot create text [expr {$x1 + 4}] 0 -anchor nw -tags guide \
	    -text "Concentration (%)" -fill $GUIDE_COLOUR
    set title Month
    if {$data_source eq "archive"} {
	set title "Month of $data_year"
    }
    $plot create text $x2 0 -anchor ne -tags {guide month_title} \
	    -text $title -fill $GUIDE_COLOUR
    set plot_month_marker [$plot create line $x1 $y1 $x1 $y2 -dash . \
	    -fill $GUIDE_COLOUR -tags guide]
    $plot lower $plot_month_marker
    plot_month_marker_update
}

# plot_month_marker_update --
#
#	Moves the plot's month marker to the month shown.

proc plot_month_marker_update {} {
    global plot plot_month_marker upa upb data_source data_year
    if {$plot_month_marker eq "" || ![info exists upa]
	    || [current_month] eq ""} {
	return
    }
    set x [expr {$upa * ([current_month_number] - 1) + $upb}]
    lassign [$plot coords $plot_month_marker] x1 y1 x2 y2
    $plot coords $plot_month_marker $x $y1 $x $y2
    if {$data_source eq "archive"} {
	$plot itemconfigure month_title -text "Month of $data_year"
    } else {
	$plot itemconfigure month_title -text Month
    }
}

# pole_hole_text --
#
#	Returns how the totals of the products shown treat the pole hole,
#	the disc round the pole that the satellites never see: the CDR's
#	producer fills it, so that there it is data like any other cell;
#	the other products flag it, and such cells count as ice in the
#	extent and are left out of the area.  The south has no pole hole:
#	the empty string.

proc pole_hole_text {} {
    global data_info
    if {![dict exists $data_info products]
	    || [dict get $data_info hemisphere] ne "N"} {
	return ""
    }
    set filled {}
    set flagged {}
    foreach product [dict get $data_info products] {
	if {[string match "CDR *" $product]} {
	    lappend filled $product
	} else {
	    lappend flagged $product
	}
    }
    set flag "counted as ice in the extent, left out of the area"
    if {$flagged eq ""} {
	return "Pole hole: filled by the producer, part of the data\
		([join $filled {, }])"
    }
    if {$filled eq ""} {
	return "Pole hole: flagged ([join $flagged {, }]), $flag"
    }
    return "Pole hole: filled by the producer in [join $filled {, }], part\
	    of the data; flagged in [join $flagged {, }], $flag"
}

# plot_gap --
#
#	Returns 1 when the monthly plot leaves a month out and breaks its
#	line there rather than bridging it: for real data, a month the
#	archive does not hold (or whose file was not read), a month it
#	marks incomplete (mostly missing), and a month without a value at
#	the point.  The bundled sets have no gaps: their line bridges the
#	months without a value.
#
# Arguments:
#	month	Month label.
#	code	The month's concentration code at the point.

proc plot_gap {month code} {
    global data_source data_year MISSING_CODE LAND_CODE
    if {$data_source ne "archive"} {
	return 0
    }
    if {$code == $MISSING_CODE || $code == $LAND_CODE} {
	return 1
    }
    set ym [year_month $data_year $month]
    expr {![month_held $ym] || [month_incomplete $ym]}
}

# file_save_map --
#
#	File, Save Map Image...: writes the map as shown, grid and marker
#	included, with its title, colour bar and source line, to a PNG,
#	PDF or SVG file chosen by the user, at a scale asked for first.

proc file_save_map {} {
    global map
    if {![data_loaded]} {
	return
    }
    set choice [chart_size_dialog $map "Save Map Image" 0]
    if {$choice eq ""} {
	return
    }
    save_as . "Save Map Image" chart \
	    [list save_map_image_at [lindex $choice 2]]
}

proc save_map_image_at {scale path} {
    save_map_image $path $scale
}

# file_save_values --
#
#	File, Save Values...: writes the twelve values of the point picked
#	to a CSV file chosen by the user.  Without data or without a point
#	there are no values: nothing is written and the status line says
#	so.

proc file_save_values {} {
    global show_marker SAVE_VALUES_NONE
    if {![data_loaded]} {
	.status.text configure -text [dict get $SAVE_VALUES_NONE data]
	return
    }
    if {!$show_marker} {
	.status.text configure -text [dict get $SAVE_VALUES_NONE point]
	return
    }
    save_as . "Save Values" csv save_values
}

# values_csv --
#
#	Returns the twelve values of the point picked as CSV: comment lines
#	naming the data, the hemisphere, the location and the units, a
#	header, then a row a month, "date,value" with YYYY-MM for real data
#	and "month,value" with the month label for a bundled set; values
#	are percentages or the words of the classes.

proc values_csv {} {
    global data_source data_year label_list ice MISSING_CODE LAND_CODE
    global mark_x mark_y
    lassign [geo_of $mark_x $mark_y] lon lat
    set lines [list [source_text] \
	    "Column $mark_x, row $mark_y: [location_text $lon $lat]" \
	    "Units: sea-ice concentration in percent; classes as words"]
    if {$data_source eq "archive"} {
	lappend lines "Year: $data_year"
	set csv [comment_lines $lines]
	append csv "date,value\n"
	foreach month $label_list {
	    append csv [year_month $data_year $month],[archive_value_text $month]\n
	}
    } else {
	set csv [comment_lines $lines]
	append csv "month,value\n"
	foreach month $label_list {
	    set v $ice($month)
	    if {$v == $LAND_CODE} {
		set v land
	    } elseif {$v == $MISSING_CODE} {
		set v "no data"
	    }
	    append csv $month,$v\n
	}
    }
    return $csv
}

# save_values --
#
#	Writes values_csv to a file.
#
# Arguments:
#	path	The file.

proc save_values {path} {
    write_text $path [values_csv]
}

# The label over the map, the year selector, the status line with the
# progress bar.

label .w.title -text "" -anchor w
pack .w.title -side top -fill x -padx 8 -before $map
spinbox .w.legend.layer.year -width 5 -state readonly \
	-command {show_year %s}
frame .status
label .status.text -text "" -anchor w
ttk::progressbar .status.bar -length 160 -mode determinate
label .status.files -text ""
button .status.cancel -text "Cancel" -command {set load_cancel 1}
pack .status.text -side left -fill x -expand true -padx 8
pack .status -side bottom -fill x -before .w

# The File and View menus' entries, after the entries they already hold.

.mbar.file.menu add separator
.mbar.file.menu add command -label "Open Data..." -command file_open_data
.mbar.file.menu add command -label "Open Data Files..." \
	-command file_open_files
menu .mbar.file.menu.sample -background blue -foreground white \
	-tearoff false
.mbar.file.menu add cascade -label "Open Sample Data" \
	-menu .mbar.file.menu.sample
.mbar.file.menu.sample add command \
	-label "Arctic Ocean and adjoining seas" -command {file_open_sample N}
.mbar.file.menu.sample add command \
	-label "Southern Ocean and Antarctica" -command {file_open_sample S}
.mbar.file.menu add separator
.mbar.file.menu add command -label "Save Map Image..." -command file_save_map
.mbar.file.menu add command -label "Save Values..." -command file_save_values

# The windows of real data, after the View menu's entries; they are
# offered while real data is shown.
.mbar.view.menu add separator
.mbar.view.menu add command -label "Point Record" -command view_record \
	-state disabled
.mbar.view.menu add command -label "Extent and Area" -command view_extent \
	-state disabled
bind $map <Double-Button-1> view_record

# Keys: the brackets step the year.

foreach {event key command} {
    <<year_prev>>	<Key-bracketleft>	{year_step -1}
    <<year_next>>	<Key-bracketright>	{year_step 1}
} {
    event add $event $key
    bind . $event $command
}

# Charts of the record and extent windows.

# The charts' title font.
font create ChartTitleFont {*}[font actual TkDefaultFont] -weight bold
# The colour of a chart's source line.
set CHART_NOTE_COLOUR gray30

# chart_axes --
#
#	Draws the frame of a chart on a canvas to its current size (the
#	size it asks for while it is not shown): the title, the axes with
#	ticks at round numbers, their labels, the axis titles (x below the
#	tick labels, y above the vertical axis) and the source line at the
#	bottom, with a row for the legend under the title.  The items carry
#	the tag "axes".  Returns the scale as a dict: ax, bx, ay, by
#	(canvas x = ax * v + bx, y = ay * v + by), the plot area's corners
#	x1, y1 (lower left), x2, y2 (upper right), and legend, the middle
#	of the legend's row.
#
# Arguments:
#	canvas		The canvas.
#	xmin xmax	Range of the horizontal axis.
#	ymin ymax	Range of the vertical axis.
#	xtitle ytitle	Axis titles, with their units.
#	title		The chart's title.
#	source		The source line.

proc chart_axes {canvas xmin xmax ymin ymax xtitle ytitle {title ""}
	{source ""}} {
    global CHART_NOTE_COLOUR
    $canvas delete axes
    set em [font measure TkDefaultFont 0]
    set line [font metrics TkDefaultFont -linespace]
    set width [winfo width $canvas]
    set height [winfo height $canvas]
    if {$width < 40 * $em} {
	set width [$canvas cget -width]
    }
    if {$height < 12 * $line} {
	set height [$canvas cget -height]
    }
    set x1 [expr {8 * $em}]
    set y1 [expr {$height - 3.6 * $line}]
    set x2 [expr {$width - 3 * $em}]
    set y2 [expr {4 * $line}]
    if {$xmax <= $xmin} {
	set xmax [expr {$xmin + 1}]
    }
    if {$ymax <= $ymin} {
	set ymax [expr {$ymin + 1}]
    }
    set ax [expr {double($x2 - $x1) / ($xmax - $xmin)}]
    set bx [expr {$x1 - $ax * $xmin}]
    set ay [expr {double($y2 - $y1) / ($ymax - $ymin)}]
    set by [expr {$y1 - $ay * $ymin}]
    $canvas create text $em 3 -anchor nw -text $title -font ChartTitleFont \
	    -tags axes
    $canvas create line $x1 $y2 $x1 $y1 $x2 $y1 -tags axes
    foreach v [round_ticks $xmin $xmax] {
	set x [expr {$ax * $v + $bx}]
	$canvas create line $x $y1 $x [expr {$y1 + 4}] -tags axes
	$canvas create text $x [expr {$y1 + 5}] -anchor n -text $v -tags axes
    }
    foreach v [round_ticks $ymin $ymax] {
	set y [expr {$ay * $v + $by}]
	$canvas create line $x1 $y [expr {$x1 - 4}] $y -tags axes
	$canvas create text [expr {$x1 - 5}] $y -anchor e -text $v -tags axes
    }
    $canvas create text [expr {($x1 + $x2) / 2.0}] \
	    [expr {$y1 + 5 + 1.1 * $line}] -anchor n -text $xtitle -tags axes
    $canvas create text $em [expr {$y2 - 0.3 * $line}] -anchor sw \
	    -text $ytitle -tags axes
    $canvas create text $em [expr {$height - 3}] -anchor sw -text $source \
	    -fill $CHART_NOTE_COLOUR -tags axes
    dict create ax $ax bx $bx ay $ay by $by x1 $x1 y1 $y1 x2 $x2 y2 $y2 \
	    legend [expr {3 + 1.7 * $line}]
}

# chart_legend --
#
#	Draws a chart's legend in the row chart_axes keeps for it, under
#	the title: for each entry a sample of its mark and its label.
#	The items carry the tag "legend".
#
# Arguments:
#	canvas	The canvas.
#	scale	The chart's scale.
#	entries	A list of {mark colour label}, the mark "line", "dash",
#		"band" (a wide pale line), "point" (a small square) or
#		"pointline" (a square on a line).

proc chart_legend {canvas scale entries} {
    set em [font measure TkDefaultFont 0]
    set x $em
    set y [dict get $scale legend]
    foreach entry $entries {
	lassign $entry mark colour label
	set xb [expr {$x + 2.5 * $em}]
	set xm [expr {($x + $xb) / 2.0}]
	switch -- $mark {
	    line - pointline {
		$canvas create line $x $y $xb $y -fill $colour -width 2 \
			-tags legend
	    }
	    dash {
		$canvas create line $x $y $xb $y -fill $colour -width 2 \
			-dash {6 4} -tags legend
	    }
	    band {
		$canvas create line $x $y $xb $y -fill $colour -width 5 \
			-tags legend
	    }
	}
	if {$mark in {point pointline}} {
	    $canvas create rectangle [expr {$xm - 2}] [expr {$y - 2}] \
		    [expr {$xm + 2}] [expr {$y + 2}] -fill $colour \
		    -outline $colour -tags legend
	}
	$canvas create text [expr {$xb + 0.5 * $em}] $y -anchor w \
		-text $label -tags legend
	set x [expr {$xb + 2 * $em + [font measure TkDefaultFont $label]}]
    }
}

# chart_runs --
#
#	Draws a series as lines joining its consecutive values; an empty
#	value breaks the line, so that a month or year without a value is
#	a gap.  A value standing alone between gaps is drawn as a dot.
#
# Arguments:
#	c	The canvas.
#	scale	The chart's scale.
#	xs ys	The series; ys may hold empty strings.
#	options	Options of the line items (-fill colours the dots too).

proc chart_runs {c scale xs ys options} {
    set run {}
    foreach x $xs y $ys {
	if {$y eq ""} {
	    chart_run $c $run $options
	    set run {}
	} else {
	    lappend run {*}[chart_point $scale $x $y]
	}
    }
    chart_run $c $run $options
}

proc chart_run {c run options} {
    if {[llength $run] >= 4} {
	$c create line {*}$run {*}$options
    } elseif {[llength $run] == 2} {
	lassign $run x y
	set colour [expr {[dict exists $options -fill]
		? [dict get $options -fill] : "black"}]
	$c create oval [expr {$x - 1.5}] [expr {$y - 1.5}] [expr {$x + 1.5}] \
		[expr {$y + 1.5}] -fill $colour -outline $colour
    }
}

# chart_trend_line --
#
#	Draws a trend line a * x + b over the x range from..to, cut where
#	it leaves the value axis lo..hi, so that it stays within the plot.
#
# Arguments:
#	c		The canvas.
#	scale		The chart's scale.
#	a b		The line, in the chart's values.
#	from to		Its x range.
#	lo hi		The value axis.
#	options		Options of the line item.

proc chart_trend_line {c scale a b from to lo hi options} {
    set span [line_span $a $b $from $to $lo $hi]
    if {$span eq ""} {
	return
    }
    lassign $span xa xb
    $c create line {*}[chart_point $scale $xa [expr {$a * $xa + $b}]] \
	    {*}[chart_point $scale $xb [expr {$a * $xb + $b}]] {*}$options
}

# round_ticks --
#
#	Returns the tick values of an axis range: multiples of 1, 2 or 5
#	times a power of ten, about five of them.
#
# Arguments:
#	min max	The range.

proc round_ticks {min max} {
    set raw [expr {($max - $min) / 5.0}]
    set power [expr {10.0 ** floor(log10($raw))}]
    foreach m {1 2 5 10} {
	set step [expr {$m * $power}]
	if {$step >= $raw} break
    }
    set ticks {}
    for {set v [expr {ceil($min / $step) * $step}]} {$v <= $max + 1e-9 * $step} \
	    {set v [expr {$v + $step}]} {
	if {$step >= 1} {
	    lappend ticks [expr {round($v)}]
	} else {
	    lappend ticks [format %g $v]
	}
    }
    return $ticks
}

# chart_point --
#
#	Returns the canvas point of a data point on a chart's scale.

proc chart_point {scale x y} {
    list [expr {[dict get $scale ax] * $x + [dict get $scale bx]}] \
	    [expr {[dict get $scale ay] * $y + [dict get $scale by]}]
}

# linear_fit --
#
#	Returns the least-squares line through points, {slope intercept
#	error}, error the standard error of the slope (empty for two
#	points, which leave no residual freedom), or the empty list for
#	fewer than two distinct x.
#
# Arguments:
#	xs ys	The points' coordinates.

proc linear_fit {xs ys} {
    set n [llength $xs]
    if {$n < 2} {
	return {}
    }
    set mx [mean $xs]
    set my [mean $ys]
    set sxx 0.0
    set sxy 0.0
    foreach x $xs y $ys {
	set sxx [expr {$sxx + ($x - $mx) ** 2}]
	set sxy [expr {$sxy + ($x - $mx) * ($y - $my)}]
    }
    if {$sxx == 0} {
	return {}
    }
    set slope [expr {$sxy / $sxx}]
    set intercept [expr {$my - $slope * $mx}]
    set error ""
    if {$n > 2} {
	set ssr 0.0
	foreach x $xs y $ys {
	    set ssr [expr {$ssr + ($y - $slope * $x - $intercept) ** 2}]
	}
	set error [expr {sqrt($ssr / ($n - 2) / $sxx)}]
    }
    list $slope $intercept $error
}

# The two-sided 95% points of Student's t for 1 to 30 degrees of freedom.
set T_975 {
    12.706 4.303 3.182 2.776 2.571 2.447 2.365 2.306 2.262 2.228
    2.201 2.179 2.160 2.145 2.131 2.120 2.110 2.101 2.093 2.086
    2.080 2.074 2.069 2.064 2.060 2.056 2.052 2.048 2.045 2.042
}

# t_975 --
#
#	Returns the 97.5% point of Student's t distribution with df degrees
#	of freedom: from the table up to 30, beyond it by the Cornish-Fisher
#	expansion about the normal's 1.95996 (good to 1e-4 there).

proc t_975 {df} {
    global T_975
    if {$df <= 30} {
	return [lindex $T_975 [expr {$df - 1}]]
    }
    set z 1.959964
    expr {$z + ($z ** 3 + $z) / (4.0 * $df)
	    + (5 * $z ** 5 + 16 * $z ** 3 + 3 * $z) / (96.0 * $df ** 2)
	    + (3 * $z ** 7 + 19 * $z ** 5 + 17 * $z ** 3 - 15 * $z)
	    / (384.0 * $df ** 3)}
}

# trend_of --
#
#	Returns the linear trend of a yearly series as a dict: per (per
#	decade), error (its standard error, empty from two years), low and
#	high (the 95% interval, empty likewise), first and last (the years
#	of the fit), years (how many), intercept (the line's value in year
#	y is per / 10 * y + intercept); or the empty list for fewer than two
#	years.
#
# Arguments:
#	years values	The series.

proc trend_of {years values} {
    set fit [linear_fit $years $values]
    if {$fit eq ""} {
	return {}
    }
    lassign $fit slope intercept error
    set n [llength $years]
    set trend [dict create per [expr {10 * $slope}] error "" low "" high "" \
	    first [tcl::mathfunc::min {*}$years] \
	    last [tcl::mathfunc::max {*}$years] years $n intercept $intercept]
    if {$error ne ""} {
	set half [expr {10 * $error * [t_975 [expr {$n - 2}]]}]
	dict set trend error [expr {10 * $error}]
	dict set trend low [expr {10 * $slope - $half}]
	dict set trend high [expr {10 * $slope + $half}]
    }
    return $trend
}

# trend_text --
#
#	Returns a trend in words: the value per decade, its standard error
#	and 95% interval, the years it rests on, e.g. "-0.52 million km²
#	per decade (standard error 0.04, 95% interval -0.60 to -0.44),
#	1979-2012, 34 years".  After the value comes an optional note
#	(e.g. the share of a mean).
#
# Arguments:
#	trend	A dict of trend_of.
#	format	The numbers' format, e.g. %.2f.
#	factor	The factor the numbers are shown in (1e-6 for millions).
#	units	The units after the value.
#	note	Text after the units, or empty.

proc trend_text {trend format factor units {note ""}} {
    set text "[format %+$format [expr {[dict get $trend per] * $factor}]]\
	    $units per decade"
    if {$note ne ""} {
	append text " $note"
    }
    if {[dict get $trend error] ne ""} {
	append text ", standard error [format %$format \
		[expr {[dict get $trend error] * $factor}]],\
		95% interval [format %+$format \
		[expr {[dict get $trend low] * $factor}]] to [format %+$format \
		[expr {[dict get $trend high] * $factor}]]"
    }
    append text ", [dict get $trend first]-[dict get $trend last]\
	    ([dict get $trend years] years)"
}

# line_span --
#
#	Returns the part of the x range from..to in which the line
#	a * x + b stays between lo and hi, as {first last}, or the empty
#	list when it lies outside all along.
#
# Arguments:
#	a b		The line.
#	from to		The x range, from <= to.
#	lo hi		The range of the line's values.

proc line_span {a b from to lo hi} {
    if {$a == 0} {
	return [expr {$b >= $lo && $b <= $hi ? [list $from $to] : {}}]
    }
    set xa [expr {($lo - $b) / double($a)}]
    set xb [expr {($hi - $b) / double($a)}]
    set first [expr {max($from, min($xa, $xb))}]
    set last [expr {min($to, max($xa, $xb))}]
    if {$first > $last} {
	return {}
    }
    list $first $last
}

# mean --
#
#	Returns the mean of a non-empty list of numbers.

proc mean {values} {
    expr {double([tcl::mathop::+ {*}$values]) / [llength $values]}
}

# reference_years --
#
#	Returns the years of the climatology and mean lines for data from a
#	first to a last year: 1981 to 2010 when the data covers them, else
#	the whole span.  The result is {first last whole}, whole 1 for the
#	whole span.
#
# Arguments:
#	first last	The years the data spans.

proc reference_years {first last} {
    if {$first <= 1981 && $last >= 2010} {
	return {1981 2010 0}
    }
    list $first $last 1
}

# reference_text --
#
#	Returns how a window names its reference period, with the number
#	of its years a climatology or mean rests on when that is given:
#	"1981-2010, 28 of 30 years".
#
# Arguments:
#	reference	As reference_years returns it.
#	used		The years with a value in the period, or empty.

proc reference_text {reference {used ""}} {
    lassign $reference first last whole
    set text "$first-$last"
    if {$used ne ""} {
	append text ", $used of [expr {$last - $first + 1}] years"
    }
    if {$whole} {
	append text " (the whole span; 1981-2010 not covered)"
    }
    return $text
}

# Months the archive marks incomplete.

# month_totals: the totals of archive extent by month, read once a data
# set; emptied when the data changes.
array set month_totals {}

# month_totals_of --
#
#	Returns the totals of a month held, as archive extent gives them,
#	with missing and incomplete set (0) when the archive does not give
#	them.  args are archive extent's region options, if any.

proc month_totals_of {ym args} {
    global month_totals
    set key [list $ym {*}$args]
    if {![info exists month_totals($key)]} {
	set totals [dict merge {missing 0 incomplete 0} \
		[archive extent $ym {*}$args]]
	set month_totals($key) $totals
    }
    return $month_totals($key)
}

# month_incomplete --
#
#	Returns 1 when the archive marks a month held incomplete (mostly
#	missing): such a month is a gap in the charts and is left out of
#	climatologies, means and trends.

proc month_incomplete {ym} {
    expr {[dict get [month_totals_of $ym] incomplete] ? 1 : 0}
}

# month_totals_forget --
#
#	Forgets the totals read, when the data shown changes.

proc month_totals_forget {} {
    global month_totals
    array unset month_totals
    array set month_totals {}
}
