# data.tcl --
#
#	Opening real data, in namespace ::nivora::data.  Opens the monthly
#	concentration files that the user downloaded (a folder or files,
#	from the File menu or the command line) into the archive of the
#	archive commands, with a progress bar and Cancel, or a bundled set
#	in their place; an open replaces what is shown and frees it.  Shows
#	one year of the archive as the twelve maps, with the year selector
#	and the year keys, the animation's steps through the years and the
#	other hemisphere of the data opened; the Go To Location and Files
#	Not Read windows.
#
#	Also here: the title bar and the label over the map, the plot's
#	axis titles and month marker, and for real data the status line
#	with the extent and area of the month shown, the value list's class
#	words and grid cell, the legend, the metadata, the plot's gaps and
#	the totals of the months held, read once, which tell the incomplete
#	months.  The saves, the charts and their statistics are in
#	export.tcl, chart.tcl and stats.tcl.
#
#	Sourced by nivora.tcl after the main window exists; the viewer's
#	procedures call the hooks ::nivora::data::sample_shown,
#	::nivora::data::month_shown, ::nivora::data::point_shown,
#	::nivora::data::plot_guides, ::nivora::data::plot_gap,
#	::nivora::data::cell_text and ::nivora::data::value_text defined
#	here.

namespace eval ::nivora::data {
    # Words that other parts of the viewer read too.

    # The full names of the months, in calendar order.
    variable MONTH_NAMES {January February March April May June July
	August September October November December}

    # The words of the value list for the classes of real data, by the
    # codes of archive value.
    variable CLASS_WORDS {
	land land  coast coast  lake lake  pole {pole hole}  missing {no data}
    }

    # Names of the hemispheres in titles.
    variable HEMISPHERE_NAMES {N Arctic S Antarctic}

    # Constants.

    # The colour of a map without data (a month the archive does not
    # hold), the archive's colour of missing cells (no data in the
    # bundled maps' colours).
    variable NO_DATA_COLOUR [dict get [nivora_facts] classes {no data}]

    # A month whose file was refused is drawn in diagonal stripes of
    # these two colours, both no data in the bundled maps' colours; the
    # value list's word for it.
    variable NOT_READ_COLOURS [list $NO_DATA_COLOUR #003c3c]
    variable NOT_READ_WORD {not read}

    # The classes of real data for the legend: word and note; their
    # colours are the archive's (class_colours), "not read" the stripes.
    variable REAL_CLASSES {
	land	{}
	coast	{land cells next to the ocean}
	lake	{}
	{pole hole}	{never seen; ice in the extent}
	{no data}	{missing cells, months not held}
	{not read}	{see File, Files Not Read}
    }

    # Width of the value list, in characters: the bundled sets show
    # numbers and "--", real data the class words.
    variable VALUE_WIDTH
    array set VALUE_WIDTH {sample 5 archive 9}

    # The upper-left corners of the two published grids, x and y, and
    # their cells' size, in km.
    variable GRID_CORNERS [apply {{} {
	dict map {pole grid} [dict get [nivora_facts] grids] {
	    dict values [dict filter $grid key left top cell]
	}
    }}]

    # The file types offered when opening files.
    variable DATA_FILE_TYPES {
	{{Sea-ice concentration} {.nc .tif .tiff .bin}}
	{{All files} *}
    }

    # Colours of the plot guides: the month marker and the axis titles.
    variable GUIDE_COLOUR gray50

    # State of real data.  What is shown (the archive's facts, its years,
    # the year and month shown) is the model's.

    # 1 while an open runs.
    variable loading 0
    # Set by Cancel during an open.
    variable load_cancel 0
    # The folders or files of the data opened, for the other hemisphere
    # and the metadata.
    variable data_paths {}
    # The hemisphere the command line asks for first.
    variable start_hemisphere {}
    # 1 when the data was opened for one hemisphere (the other is
    # offered).
    variable data_pole_choice 0
    # YYYY-MM -> {file reason} of the refused files.
    variable data_not_read {}
    # Plot item of the month marker.
    variable plot_month_marker {}
    # The latitude and longitude typed into Go To Location.
    variable goto_lat {}
    variable goto_lon {}
    # The totals of archive extent by month and region options, read once
    # a data set; emptied when the data changes.
    variable month_totals
    array set month_totals {}
}

# ::nivora::data::command_line_paths --
#
#	Returns the paths named on the command line, as the program's start
#	leaves it once it has answered --help and --version and Tk has
#	taken its own options: "--hemisphere N|S" sets the hemisphere shown
#	first (also the start-up dialog's choice) and "--" ends the options.
#	Any other option is an error.
#
# Arguments:
#	arguments	The command line, argv.

proc ::nivora::data::command_line_paths {arguments} {
    variable start_hemisphere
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
	    ::nivora::put hemisphere $value
	    set start_hemisphere $value
	} elseif {$options && [string match -?* $arg]} {
	    return -code error "unknown option \"$arg\""
	} else {
	    lappend paths $arg
	}
    }
    return $paths
}

# ::nivora::data::open_start_paths --
#
#	Shows the main window and opens the paths of the command line, in
#	place of the start-up dialog.
#
# Arguments:
#	paths	Folders or files.

proc ::nivora::data::open_start_paths {paths} {
    variable start_hemisphere
    wm deiconify .
    update idletasks
    open_paths $paths $start_hemisphere
}

# ::nivora::data::file_open_data --
#
#	File, Open Data...: opens a folder chosen by the user.

proc ::nivora::data::file_open_data {} {
    set dir [tk_chooseDirectory -parent . -mustexist true \
	    -title "Open Data"]
    if {$dir ne ""} {
	open_paths [list $dir]
    }
}

# ::nivora::data::file_open_files --
#
#	File, Open Data Files...: opens files chosen by the user.

proc ::nivora::data::file_open_files {} {
    variable DATA_FILE_TYPES
    set files [tk_getOpenFile -parent . -multiple true \
	    -filetypes $DATA_FILE_TYPES -title "Open Data Files"]
    if {[llength $files] > 0} {
	open_paths $files
    }
}

# ::nivora::data::file_open_sample --
#
#	File, Open Sample Data: shows a bundled data set in place of what
#	is shown.
#
# Arguments:
#	pole	"N" or "S".

proc ::nivora::data::file_open_sample {pole} {
    variable loading
    if {$loading} {
	return
    }
    if {$pole eq "N"} {
	load_north
    } else {
	load_south
    }
}

# ::nivora::data::open_paths --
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

proc ::nivora::data::open_paths {paths {pole ""} {keep {}}} {
    variable loading
    variable load_cancel
    variable data_paths
    variable data_pole_choice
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
    if {$code == 0} {
	# The archive open is the new one from here on, also for the status
	# line that the end of the progress writes.
	::nivora::open_facts $result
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

# ::nivora::data::archive_open --
#
#	Opens paths into the archive, for one hemisphere or for whichever
#	the data holds, with the progress bar, and points the grid commands
#	at the archive's grid.  Returns the archive's info.
#
# Arguments:
#	paths	Folders or files.
#	pole	"N", "S" or empty.

proc ::nivora::data::archive_open {paths pole} {
    set options [list -progress ::nivora::data::progress_step]
    if {$pole ne ""} {
	lappend options -hemisphere $pole
    }
    set info [archive open $paths {*}$options]
    set_pole [dict get $info hemisphere]
    return $info
}

# ::nivora::data::view_other_hemisphere --
#
#	View, Other Hemisphere: shows the other hemisphere of the data
#	opened, at the month and year shown, and at the day shown when the
#	other hemisphere holds it.  The point picked lies on the other grid
#	and is left; the windows open follow the new data (<<DataKept>>).

proc ::nivora::data::view_other_hemisphere {} {
    variable data_paths
    variable data_pole_choice
    if {![::nivora::real] || !$data_pole_choice} {
	return
    }
    set windows {}
    foreach w [winfo children .] {
	if {[winfo toplevel $w] eq $w} {
	    lappend windows $w
	}
    }
    set other [expr {[::nivora::hemisphere] eq "N" ? "S" : "N"}]
    set keep [list [::nivora::month] [::nivora::year]]
    set day [::nivora::day]
    if {![open_paths $data_paths $other $keep]} {
	return
    }
    # The windows that were open and the day shown come back, each part
    # bringing back its own.
    ::nivora::put kept [dict create windows $windows day $day]
    set code [catch {::nivora::announce <<DataKept>>} result options]
    ::nivora::put kept {}
    return -options $options $result
}

# ::nivora::data::progress_begin --
# ::nivora::data::progress_step --
# ::nivora::data::progress_end --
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

proc ::nivora::data::progress_begin {} {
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

proc ::nivora::data::progress_step {done total} {
    variable load_cancel
    .status.bar configure -maximum [expr {max($total, 1)}] -value $done
    .status.files configure -text "$done of $total files"
    update
    if {$load_cancel} {
	return -code break
    }
}

proc ::nivora::data::progress_end {} {
    catch {grab release .status}
    pack forget .status.cancel .status.bar .status.files
    if {![data_loaded]} {
	show_empty_state
    } elseif {[::nivora::real]} {
	status_update [year_month [::nivora::year] [::nivora::month]]
    } else {
	.status.text configure -text ""
    }
}

# ::nivora::data::unload_maps --
#
#	Frees what a data set put on the map: the monthly images and their
#	items, the grid, the marker, the plot's points and the values.  The
#	archive itself is left to the caller.

proc ::nivora::data::unload_maps {} {
    global map plot im tag filename ice symbol segment marker show_marker
    global gridline gridline_count show_grid count value_list image_list
    global month_label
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
    ::nivora::put month ""
    $image_list delete 0 end
    $value_list delete 0 end
    foreach month $month_label {
	$value_list insert end --
    }
}

# ::nivora::data::sample_shown --
#
#	Called when a bundled data set has loaded: closes the archive of
#	real data shown before, hides the year selector and empties the
#	status line.

proc ::nivora::data::sample_shown {} {
    global image_list value_list
    variable VALUE_WIDTH
    variable data_not_read
    variable data_pole_choice
    if {[::nivora::real]} {
	catch {archive close}
    }
    $value_list configure -width $VALUE_WIDTH(sample)
    ::nivora::put source sample year {}
    ::nivora::open_facts {}
    set data_not_read {}
    set data_pole_choice 0
    year_selector_update
    files_not_read_update
    real_entries_state disabled
    .status.text configure -text ""
    month_shown [$image_list get active]
    ::nivora::announce <<DataChanged>>
}

# ::nivora::data::show_archive --
#
#	Shows the archive just opened in place of what was shown: its
#	hemisphere's grid, the last year held, with its last month held in
#	front, or the month and year asked for when held.
#
# Arguments:
#	info	The archive's summary, a dict of archive info.
#	keep	Month label and year to show, or empty.

proc ::nivora::data::show_archive {info {keep {}}} {
    global map image_label image_list map_width map_height
    global dataset_name label_list month_label count im tag mark_x mark_y
    global value_list
    variable HEMISPHERE_NAMES
    variable VALUE_WIDTH
    variable data_not_read

    unload_maps
    # A day of the data shown before is no day of this one.
    ::nivora::put day ""
    set pole [dict get $info hemisphere]
    ::nivora::put source archive
    # The class words ("pole hole", "no data") need a wider value list.
    $value_list configure -width $VALUE_WIDTH(archive)
    # The facts of the archive, unless its open has given them already.
    if {[::nivora::facts] ne $info} {
	::nivora::open_facts $info
    }
    ::nivora::put year [lindex [::nivora::years] end]
    lassign $keep keep_month keep_year
    if {$keep_year ne "" && $keep_year in [::nivora::years]} {
	::nivora::put year $keep_year
    }
    set data_not_read [not_read_months [dict get $info skipped]]

    # The size of the archive's grid; archive_open has pointed the grid
    # commands at it.
    set map_width [dict get $info columns]
    set map_height [dict get $info rows]
    $map configure -width $map_width -height $map_height
    ::nivora::put hemisphere $pole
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
    fill_year [::nivora::year]
    draw_plot_axes
    set mark_x 0
    set mark_y 0
    year_selector_update
    real_entries_state normal
    set row [lsearch -exact $label_list $keep_month]
    if {$row < 0 || ![month_held [year_month [::nivora::year] $keep_month]]} {
	set row [last_month_held [::nivora::year]]
    }
    step_to $row
    files_not_read_update
    ::nivora::announce <<DataChanged>>
}

# ::nivora::data::real_entries_state --
#
#	Enables or disables the View menu's entries of real data.
#
# Arguments:
#	state	normal or disabled.

proc ::nivora::data::real_entries_state {state} {
    variable data_pole_choice
    foreach label {"Point Record" "Extent and Area"} {
	.mbar.view.menu entryconfigure $label -state $state
    }
    if {!$data_pole_choice} {
	set state disabled
    }
    catch {.mbar.view.menu entryconfigure "Other Hemisphere" -state $state}
}

# ::nivora::data::not_read_months --
#
#	Returns the months of the files the archive refused, as a dict of
#	YYYY-MM to {file reason}: the month the reason names ("the month
#	YYYY-MM", a month of a file of several), else the month of the
#	file's name (its year and month, YYYYMM); a file whose name holds
#	none is left out.  A month held all the same (another product's
#	file) is not one that was not read.
#
# Arguments:
#	skipped	The archive's list of {file reason}.

proc ::nivora::data::not_read_months {skipped} {
    set months {}
    foreach entry $skipped {
	lassign $entry file reason
	if {![regexp {the month ((?:19|20)[0-9]{2})-(0[1-9]|1[0-2])\M} \
		$reason -> year month]
		&& ![regexp {(?:^|[^0-9])((?:19|20)[0-9]{2})(0[1-9]|1[0-2])(?:[^0-9]|$)} \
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

# ::nivora::data::year_month --
#
#	Returns the YYYY-MM of a month label in a year.
#
# Arguments:
#	year	The year.
#	month	Month label.

proc ::nivora::data::year_month {year month} {
    global month_label
    format %04d-%02d $year [expr {[lsearch -exact $month_label $month] + 1}]
}

# ::nivora::data::month_held --
#
#	Returns 1 when the archive holds a YYYY-MM, from the months the
#	model holds (an open gives the model the facts of its archive as
#	soon as the archive is open).

proc ::nivora::data::month_held {ym} {
    expr {[lsearch -sorted -exact [::nivora::months] $ym] >= 0}
}

# ::nivora::data::last_month_held --
#
#	Returns the row of the month list of the last month held in a year,
#	0 when none is.
#
# Arguments:
#	year	The year.

proc ::nivora::data::last_month_held {year} {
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

# ::nivora::data::not_read_tile --
#
#	Returns the block of pixels, diagonal stripes of NOT_READ_COLOURS,
#	that a photo's put repeats over a month not read.

proc ::nivora::data::not_read_tile {} {
    variable NOT_READ_COLOURS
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

# ::nivora::data::fill_year --
#
#	Fills the twelve monthly images with a year of the archive; a month
#	not held shows the map without data, a month whose file was refused
#	a striped one.
#
# Arguments:
#	year	The year.

proc ::nivora::data::fill_year {year} {
    global label_list im
    variable NO_DATA_COLOUR
    variable data_not_read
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

# ::nivora::data::show_year --
#
#	Shows another year of the archive: the twelve maps, and the values
#	and plot of the point picked.
#
# Arguments:
#	year	A year held.

proc ::nivora::data::show_year {year} {
    variable loading
    if {![::nivora::real] || $loading || $year ni [::nivora::years]} {
	return
    }
    ::nivora::put year $year
    fill_year $year
    year_selector_update
    set point [::nivora::point]
    if {$point ne ""} {
	map_position {*}$point
    }
    month_shown [::nivora::month]
}

# ::nivora::data::year_step --
#
#	Steps the year shown by a number of years, within the years held.
#
# Arguments:
#	delta	-1 or 1.

proc ::nivora::data::year_step {delta} {
    set years [::nivora::years]
    set i [expr {[lsearch -exact $years [::nivora::year]] + $delta}]
    if {$i >= 0 && $i < [llength $years]} {
	show_year [lindex $years $i]
    }
}

# ::nivora::data::year_wrap --
#
#	Steps to the next or the previous year held, for a month step past
#	December or before January, when real data holds such a year.
#	Returns 1 when the year changed.
#
# Arguments:
#	delta	-1 or 1.

proc ::nivora::data::year_wrap {delta} {
    if {![::nivora::real]} {
	return 0
    }
    set years [::nivora::years]
    set i [expr {[lsearch -exact $years [::nivora::year]] + $delta}]
    if {$i < 0 || $i >= [llength $years]} {
	return 0
    }
    show_year [lindex $years $i]
    return 1
}

# ::nivora::data::view_go_to --
#
#	View, Go To Location...: asks for a latitude and a longitude in a
#	small dialog and queries the map pixel there, as a click would.
#	Return or Go queries, Escape or Close closes; a position off the
#	map, or not a number, is said in the dialog.

proc ::nivora::data::view_go_to {} {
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
    entry .goto.lat -textvariable ::nivora::data::goto_lat -width 10
    label .goto.lonl -text "Longitude (\u00b0, west negative):"
    entry .goto.lon -textvariable ::nivora::data::goto_lon -width 10
    label .goto.note -text "" -foreground firebrick
    button .goto.go -text "Go" -default active \
	    -command ::nivora::data::go_to_location
    button .goto.close -text "Close" -command {destroy .goto}
    grid .goto.latl .goto.lat -sticky w -padx 4 -pady 2
    grid .goto.lonl .goto.lon -sticky w -padx 4 -pady 2
    grid .goto.note - -sticky w -padx 4
    grid .goto.go .goto.close -padx 4 -pady 4
    bind .goto <Key-Return> ::nivora::data::go_to_location
    bind .goto <Key-KP_Enter> ::nivora::data::go_to_location
    place_beside_main .goto
    focus .goto.lat
}

# ::nivora::data::go_to_location --
#
#	Queries the pixel of the dialog's latitude and longitude.

proc ::nivora::data::go_to_location {} {
    global map_width map_height
    variable goto_lat
    variable goto_lon
    set lat [string trim $goto_lat]
    set lon [string trim $goto_lon]
    if {![string is double -strict $lat] || ![string is double -strict $lon]
	    || abs($lat) > 90} {
	.goto.note configure -text "Give the latitude and longitude in degrees."
	return
    }
    if {([::nivora::hemisphere] eq "N") != ($lat > 0)} {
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

# ::nivora::data::cycle_steps --
#
#	Returns the animation's steps, {year row} each (the year empty for
#	the year shown), as over asks: the twelve months of the year shown;
#	the month shown in every year held; or every month of every year
#	held, in order.  A bundled set has only the first kind.
#
# Arguments:
#	over	What the animation runs through: year, month or all.

proc ::nivora::data::cycle_steps {{over year}} {
    global count image_list
    set rows {}
    for {set i 0} {$i < $count} {incr i} {
	lappend rows $i
    }
    set years [::nivora::years]
    if {![::nivora::real] || [llength $years] < 2
	    || $over eq "year"} {
	return [lmap row $rows {list "" $row}]
    }
    if {$over eq "month"} {
	set row [$image_list index active]
	return [lmap year $years {list $year $row}]
    }
    set steps {}
    foreach year $years {
	foreach row $rows {
	    lappend steps [list $year $row]
	}
    }
    return $steps
}

# ::nivora::data::cycle_year --
#
#	Shows a year during the animation, when it is not the year shown.
#
# Arguments:
#	year	A year held.

proc ::nivora::data::cycle_year {year} {
    if {$year != [::nivora::year]} {
	show_year $year
    }
}

# ::nivora::data::year_typed --
#
#	Shows the year typed into the year box, when it is held; any other
#	text is put back to the year shown.
#
# Arguments:
#	w	The year box.

proc ::nivora::data::year_typed {w} {
    set year [string trim [$w get]]
    if {[string is integer -strict $year] && $year in [::nivora::years]} {
	show_year [expr {$year}]
    } else {
	$w set [::nivora::year]
	bell
    }
}

# ::nivora::data::year_selector_update --
#
#	Shows the year selector beside the month list, set to the year
#	shown, when the data holds more than one year; hides it otherwise.

proc ::nivora::data::year_selector_update {} {
    global image_list
    set w .w.legend.layer.year
    set years [::nivora::years]
    if {[llength $years] > 1} {
	$w configure -values $years
	$w set [::nivora::year]
	if {![winfo ismapped $w] && [$w cget -values] ne ""} {
	    pack $w -side left -anchor n -before $image_list -padx 4
	}
    } else {
	pack forget $w
    }
}

# ::nivora::data::shown_text --
#
#	Returns what the map shows, for the title bar and the label over
#	the map: "Arctic, September 2012, CDR v4" for real data, naming the
#	product of the month shown, the data set's name and the month for
#	a bundled set.

proc ::nivora::data::shown_text {} {
    global dataset_name
    variable HEMISPHERE_NAMES
    global month_label
    variable MONTH_NAMES
    set month [::nivora::month]
    if {$month eq ""} {
	return ""
    }
    set name [lindex $MONTH_NAMES [lsearch -exact $month_label $month]]
    set day [::nivora::day]
    if {[::nivora::real] && $day ne ""} {
	# A day shown: its date and the product of its own file.
	set pole [dict get [::nivora::facts] hemisphere]
	return "[dict get $HEMISPHERE_NAMES $pole],\
		[scan [string range $day 8 9] %d] $name [::nivora::year]\
		(daily), [dict get [archive month $day] product]"
    }
    if {[::nivora::real]} {
	set pole [dict get [::nivora::facts] hemisphere]
	return "[dict get $HEMISPHERE_NAMES $pole], $name [::nivora::year],\
		[month_source [year_month [::nivora::year] $month]]"
    }
    return "[lindex [split $dataset_name \n] 0], $name"
}

# ::nivora::data::month_source --
#
#	Returns the product of a month of the archive, with the sensor of
#	its field when the file names one ("0051 v2 (F17)"), or what stands
#	in its place: "not read" or "no data".
#
# Arguments:
#	ym	The month, YYYY-MM.

proc ::nivora::data::month_source {ym} {
    variable data_not_read
    variable NOT_READ_WORD
    if {[month_held $ym]} {
	set m [archive month $ym]
	if {[dict exists $m sensor]} {
	    return "[dict get $m product] ([dict get $m sensor])"
	}
	return [dict get $m product]
    }
    if {[dict exists $data_not_read $ym]} {
	return $NOT_READ_WORD
    }
    return "no data"
}

# ::nivora::data::products_text --
#
#	Returns a line saying which products (and sensors) a series of
#	months mixes, each with its first and last month, "Products mixed
#	in this series: 0051 v1 (1979-09 to 1987-09); CDR v4 (1988-09 to
#	2012-09)", or empty when its months held are of one.
#
# Arguments:
#	yms	The months, YYYY-MM, in order.

proc ::nivora::data::products_text {yms} {
    set spans [dict create]
    foreach ym $yms {
	if {[month_held $ym]} {
	    dict lappend spans [month_source $ym] $ym
	}
    }
    if {[dict size $spans] < 2} {
	return ""
    }
    set parts {}
    dict for {product months} $spans {
	lappend parts "$product ([lindex $months 0] to [lindex $months end])"
    }
    return "Products mixed in this series: [join $parts {; }]"
}

# ::nivora::data::file_files_not_read --
#
#	File, Files Not Read...: the window listing the files that the last
#	open of real data left out, each with its reason, or brings it back
#	when it exists.

proc ::nivora::data::file_files_not_read {} {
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
    # Wide enough for the paths listed, high enough for a few entries,
    # within a small screen.
    set longest 64
    set entries 0
    set info [::nivora::facts]
    if {[dict exists $info skipped]} {
	foreach entry [dict get $info skipped] {
	    set longest [expr {max($longest, [string length [lindex $entry 0]])}]
	    incr entries
	}
    }
    set t [text .notread.text.text -width [expr {min(110, $longest + 4)}] \
	    -height [expr {min(24, max(12, 4 * $entries))}] -wrap word \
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

# ::nivora::data::files_not_read_update --
#
#	Fills the Files Not Read window, when it is open, from the archive
#	shown, and offers the File menu's entry only when there is a file
#	to list.

proc ::nivora::data::files_not_read_update {} {
    set info [::nivora::facts]
    set skipped {}
    if {[dict exists $info skipped]} {
	set skipped [dict get $info skipped]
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

# ::nivora::data::legend --
#
#	Fills the legend window with the classes of real data, in the
#	colours the map uses: the concentration ramp from 0 to 100 % of the
#	colour map chosen in View, then
#	land, coast, lake, pole hole, no data and not read.
#
# Arguments:
#	w	The legend window, empty.

proc ::nivora::data::legend {w} {
    variable REAL_CLASSES
    set c [canvas $w.classes -highlightthickness 0]
    $c create text 10 12 -anchor w -text "Concentration" -font TkHeadingFont
    for {set p 0} {$p <= 100} {incr p} {
	set colour [::nivora::ramp_colour $p \
		[expr {[data_loaded] && [::nivora::real]
		? [::nivora::colours] : "ramp"}]]
	set x [expr {10 + 3 * $p}]
	$c create rectangle $x 24 [expr {$x + 3}] 44 -fill $colour -outline "" \
		-tags ramp
    }
    foreach p {0 15 50 100} {
	$c create text [expr {10 + 3 * $p}] 50 -anchor n -text $p%
    }
    set y 80
    set colours [class_colours]
    foreach {word note} $REAL_CLASSES {
	if {$word eq "not read"} {
	    set tile [image create photo legend_not_read -width 30 -height 16]
	    $tile put [not_read_tile] -to 0 0 30 16
	    $c create image 10 [expr {$y - 8}] -anchor nw -image $tile
	    $c create rectangle 10 [expr {$y - 8}] 40 [expr {$y + 8}] \
		    -outline black -tags [list class $word]
	} else {
	    $c create rectangle 10 [expr {$y - 8}] 40 [expr {$y + 8}] \
		    -fill [dict get $colours $word] -outline black \
		    -tags [list class $word]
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

# ::nivora::data::not_read_shown --
#
#	Returns 1 when the map shows a month whose file was not read.

proc ::nivora::data::not_read_shown {} {
    variable data_not_read
    if {![::nivora::real] || [::nivora::month] eq ""
	    || [::nivora::day] ne ""} {
	return 0
    }
    dict exists $data_not_read [year_month [::nivora::year] [::nivora::month]]
}

# ::nivora::data::class_colours --
#
#	Returns the colours of the classes of real data, word -> #rrggbb,
#	in the order of the keys: the archive's one table, which its maps
#	are drawn from in every colour map and mode.

proc ::nivora::data::class_colours {} {
    variable class_colour_table
    if {![info exists class_colour_table]} {
	set class_colour_table [dict create]
	foreach {word colour code} [archive classes] {
	    dict set class_colour_table $word $colour
	}
    }
    return $class_colour_table
}

# ::nivora::data::metadata --
#
#	Returns the documentation window's text for the real data shown:
#	the products, hemisphere, months and count, then each month's
#	product and file, the global attributes of the last file of each
#	product (NetCDF files have them), and the files not read with their
#	reasons.

proc ::nivora::data::metadata {} {
    variable HEMISPHERE_NAMES
    variable data_paths
    set info [::nivora::facts]
    set pole [dict get $info hemisphere]
    set days [dict exists $info days]
    set what [expr {[dict get $info count] == 0 ? "daily"
	    : $days ? "monthly and daily" : "monthly"}]
    set lines [list "Real data: $what sea-ice concentration" ""]
    lappend lines "Opened:\t\t[join $data_paths {, }]"
    lappend lines "Hemisphere:\t[dict get $HEMISPHERE_NAMES $pole]"
    lappend lines "Products:\t[join [dict get $info products] {, }]"
    if {[dict get $info count] > 0} {
	lappend lines "Months:\t\t[dict get $info first] to\
		[dict get $info last], [dict get $info count] held"
    } else {
	lappend lines "Months:\t\tnone held (daily files only)"
    }
    if {$days} {
	lappend lines "Days:\t\t[dict get $info first_day] to\
		[dict get $info last_day], [dict get $info days] held"
	lappend lines "Daily products:\t[join [dict get $info day_products] {, }]"
	lappend lines "Daily files:\t[dict get $info day_files] read"
    }
    lappend lines "Grid:\t\t25 km polar stereographic,\
	    [dict get $info columns] by [dict get $info rows] cells"
    lappend lines "" "Month\tProduct\t\tFile"
    foreach ym [::nivora::months] {
	set m [archive month $ym]
	lappend lines "$ym\t[dict get $m product]\t[dict get $m file]"
    }
    # The global attributes of the last file of each product.
    set last {}
    foreach ym [::nivora::months] {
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
    set skipped [dict get $info skipped]
    if {[llength $skipped] > 0} {
	lappend lines "" "Files not read:"
	foreach entry $skipped {
	    lassign $entry file reason
	    lappend lines "$file" "\t$reason"
	}
    }
    return [join $lines \n]\n
}

# ::nivora::data::month_shown --
#
#	Called when a month comes to the front: updates the title bar, the
#	label over the map and the status line, and announces the month to
#	the windows that follow it (the plot's month marker among them).
#
# Arguments:
#	month	Month label.

proc ::nivora::data::month_shown {month} {
    ::nivora::put month $month
    set text [shown_text]
    if {$text eq ""} {
	wm title . nivora
    } else {
	wm title . "nivora - $text"
    }
    .w.title configure -text $text
    if {[::nivora::real] && $month ne ""} {
	status_update [year_month [::nivora::year] $month]
    }
    ::nivora::announce <<MonthShown>>
}

# ::nivora::data::status_update --
#
#	Shows the extent and area of a month in the status line.
#
# Arguments:
#	ym	The month, YYYY-MM.

proc ::nivora::data::status_update {ym} {
    variable data_not_read
    if {[dict exists $data_not_read $ym]} {
	lassign [dict get $data_not_read $ym] file reason
	.status.text configure -text "$ym not read: [short_reason $file $reason]"
	return
    }
    if {![month_held $ym]} {
	set days [llength [::nivora::days_of_month $ym]]
	if {$days > 0} {
	    .status.text configure -text "No monthly data in $ym; $days\
		    [expr {$days == 1 ? "day" : "days"}] held (keys , and\
		    .)[not_read_note]"
	} else {
	    .status.text configure -text "No data in $ym[not_read_note]"
	}
	return
    }
    set totals [archive extent $ym]
    .status.text configure -text [format \
	    "Extent %.2f million km\u00b2, area %.2f million km\u00b2%s" \
	    [expr {[dict get $totals extent] / 1e6}] \
	    [expr {[dict get $totals area] / 1e6}] [not_read_note]]
}

# ::nivora::data::not_read_note --
#
#	Returns the status line's note of the files that the last open left
#	out, "; 2 files not read (File, Files Not Read)", or the empty
#	string when it read them all; followed by why the days are not kept
#	in the cache, when they are not.

proc ::nivora::data::not_read_note {} {
    set info [::nivora::facts]
    set days ""
    if {[dict exists $info daynote]} {
	set days "; [dict get $info daynote]"
    }
    if {![dict exists $info skipped]} {
	return $days
    }
    set n [llength [dict get $info skipped]]
    if {$n == 0} {
	return $days
    }
    set files [expr {$n == 1 ? "file" : "files"}]
    return "; $n $files not read (File, Files Not Read)$days"
}

# ::nivora::data::short_reason --
#
#	Returns a refusal's reason, with the file named by its name only
#	where the reason names it by its path.
#
# Arguments:
#	file	The file's path.
#	reason	The archive's reason.

proc ::nivora::data::short_reason {file reason} {
    set tail [file tail $file]
    if {[string first $file $reason] >= 0} {
	return [string map [list $file $tail] $reason]
    }
    return "$tail: $reason"
}

# ::nivora::data::point_shown --
#
#	Called after a point query: announces the point to the windows that
#	follow it.

proc ::nivora::data::point_shown {} {
    ::nivora::announce <<PointShown>>
}

# ::nivora::data::cell_text --
#
#	Returns, for real data, the line naming the published grid cell of
#	a map pixel: its column and row as the files number them (row 0 at
#	the top; the map shows published row j as image row j + 1) and the
#	centre in the projection's x and y, in kilometres.  Image row 0
#	shows no published row.  Empty for a bundled set.
#
# Arguments:
#	x y	Column and row of the pixel.

proc ::nivora::data::cell_text {x y} {
    variable GRID_CORNERS
    if {![::nivora::real]} {
	return ""
    }
    set j [expr {$y - 1}]
    if {$j < 0} {
	return "Cell: column $x, no published row"
    }
    lassign [dict get $GRID_CORNERS [::nivora::hemisphere]] left top cell
    set km_x [expr {$left + $cell * ($x + 0.5)}]
    set km_y [expr {$top - $cell * ($j + 0.5)}]
    return [format "Cell: column %d, row %d (x %.1f km, y %.1f km)" \
	    $x $j $km_x $km_y]
}

# ::nivora::data::file_row --
#
#	Returns the file's own row (its 0-based y index) of a map pixel's
#	row: published row j is image row j + 1, so image row 0 gives -1,
#	no row of the file.  The archive commands take these rows.
#
# Arguments:
#	y	Row of the pixel.

proc ::nivora::data::file_row {y} {
    return [expr {$y - 1}]
}

# ::nivora::data::cell_name --
#
#	Returns "Column X, row J" naming a map pixel in windows and CSV:
#	for real data the file's own column and row (file_row), for a
#	bundled set the pixel's.
#
# Arguments:
#	x y	Column and row of the pixel.

proc ::nivora::data::cell_name {x y} {
    if {![::nivora::real]} {
	return "Column $x, row $y"
    }
    set j [file_row $y]
    if {$j < 0} {
	return "Column $x, no published row"
    }
    return "Column $x, row $j"
}

# ::nivora::data::cell_csv_lines --
#
#	Returns the comment lines a CSV of a real-data cell adds: the
#	file's column and row, and the cell centre's latitude and longitude
#	(degrees, east and north positive) and x and y in metres.  Empty
#	for a bundled set and for image row 0, which shows no cell.
#
# Arguments:
#	x y	Column and row of the pixel.

proc ::nivora::data::cell_csv_lines {x y} {
    variable GRID_CORNERS
    set j [file_row $y]
    if {![::nivora::real] || $j < 0} {
	return {}
    }
    # The pixel's location is the centre of the cell it shows, to the
    # 0.1 degree that geo_of gives.
    lassign [geo_of $x $y] lon lat
    if {$lon > 180} {
	set lon [expr {$lon - 360}]
    }
    lassign [dict get $GRID_CORNERS [::nivora::hemisphere]] left top cell
    set metres_x [expr {1000 * ($left + $cell * ($x + 0.5))}]
    set metres_y [expr {1000 * ($top - $cell * ($j + 0.5))}]
    return [list \
	    "File column (x index) $x, row (y index) $j, both from 0" \
	    [format "Cell centre: latitude %.1f, longitude %.1f,\
		x %.0f m, y %.0f m" $lat $lon $metres_x $metres_y]]
}

# ::nivora::data::value_text --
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

proc ::nivora::data::value_text {month args} {
    variable CLASS_WORDS
    variable data_not_read
    variable NOT_READ_WORD
    set ym [year_month [::nivora::year] $month]
    if {[dict exists $data_not_read $ym]} {
	return $NOT_READ_WORD
    }
    if {[llength $args] > 0} {
	set code [lindex $args 0]
	if {$code eq ""} {
	    set code missing
	}
    } else {
	# The product's own value: one decimal for a product in 0.1%
	# steps (14.8, below the 15% line, which 15 would hide).
	lassign [::nivora::mark] x y
	set j [file_row $y]
	set code [expr {$j < 0 ? "missing"
		: [archive value $ym $x $j]}]
    }
    if {[dict exists $CLASS_WORDS $code]} {
	return [dict get $CLASS_WORDS $code]
    }
    return $code
}

# ::nivora::data::plot_guides --
#
#	Draws the monthly plot's axis titles and the marker of the month
#	shown, for the plot area the axes were just drawn around.  The
#	items carry the tag "guide".
#
# Arguments:
#	x1 y1	Lower-left corner of the plot area.
#	x2 y2	Upper-right corner.

proc ::nivora::data::plot_guides {x1 y1 x2 y2} {
    global plot
    variable plot_month_marker
    variable GUIDE_COLOUR
    $plot delete guide
    $plot create text [expr {$x1 + 4}] 0 -anchor nw -tags guide \
	    -text "Concentration (%)" -fill $GUIDE_COLOUR
    set title Month
    if {[::nivora::real]} {
	set title "Month of [::nivora::year]"
    }
    $plot create text $x2 0 -anchor ne -tags {guide month_title} \
	    -text $title -fill $GUIDE_COLOUR
    set plot_month_marker [$plot create line $x1 $y1 $x1 $y2 -dash . \
	    -fill $GUIDE_COLOUR -tags guide]
    $plot lower $plot_month_marker
    plot_marker_update
}

# ::nivora::data::plot_marker_update --
#
#	Moves the plot's month marker to the month shown.

bind . <<MonthShown>> {+::nivora::data::plot_marker_update}

proc ::nivora::data::plot_marker_update {} {
    global plot upa upb
    variable plot_month_marker
    if {$plot_month_marker eq "" || ![info exists upa]
	    || [::nivora::month] eq ""} {
	return
    }
    set x [expr {$upa * ([::nivora::month_number] - 1) + $upb}]
    lassign [$plot coords $plot_month_marker] x1 y1 x2 y2
    $plot coords $plot_month_marker $x $y1 $x $y2
    if {[::nivora::real]} {
	$plot itemconfigure month_title -text "Month of [::nivora::year]"
    } else {
	$plot itemconfigure month_title -text Month
    }
}

# ::nivora::data::pole_hole_text --
#
#	Returns how the totals of the products shown treat the pole hole,
#	the disc round the pole that the satellites never see: as archive
#	info's product_facts say, a producer that fills it (the CDR's)
#	makes it data like any other cell; where a product flags it, such
#	cells count as ice in the extent and are left out of the area.  The
#	south has no pole hole: the empty string.

proc ::nivora::data::pole_hole_text {} {
    set info [::nivora::facts]
    if {![dict exists $info products]
	    || [dict get $info hemisphere] ne "N"} {
	return ""
    }
    set filled {}
    set flagged {}
    foreach product [dict get $info products] {
	if {[dict get $info product_facts $product pole_hole] eq "filled"} {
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

# ::nivora::data::plot_gap --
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

proc ::nivora::data::plot_gap {month code} {
    global MISSING_CODE LAND_CODE
    if {![::nivora::real]} {
	return 0
    }
    if {$code == $MISSING_CODE || $code == $LAND_CODE} {
	return 1
    }
    set ym [year_month [::nivora::year] $month]
    expr {![month_held $ym] || [month_incomplete $ym]}
}

# The label over the map, the year selector, the status line with the
# progress bar.

label .w.title -text "" -anchor w
pack .w.title -side top -fill x -padx 8 -before $map
spinbox .w.legend.layer.year -width 5 -state readonly \
	-command {::nivora::data::show_year %s}
frame .status
label .status.text -text "" -anchor w
ttk::progressbar .status.bar -length 160 -mode determinate
label .status.files -text ""
button .status.cancel -text "Cancel" -command {set ::nivora::data::load_cancel 1}
pack .status.text -side left -fill x -expand true -padx 8
pack .status -side bottom -fill x -before .w

# Keys: the brackets step the year.

foreach {event key command} {
    <<year_prev>>	<Key-bracketleft>	{::nivora::data::year_step -1}
    <<year_next>>	<Key-bracketright>	{::nivora::data::year_step 1}
} {
    event add $event $key
    bind . $event $command
}

# Months the archive marks incomplete.

# ::nivora::data::month_totals_of --
#
#	Returns the totals of a month held, as archive extent gives them,
#	with missing and incomplete set (0) when the archive does not give
#	them.  args are archive extent's region options, if any.

proc ::nivora::data::month_totals_of {ym args} {
    variable month_totals
    set key [list $ym {*}$args]
    if {![info exists month_totals($key)]} {
	set totals [dict merge {missing 0 incomplete 0} \
		[archive extent $ym {*}$args]]
	set month_totals($key) $totals
    }
    return $month_totals($key)
}

# ::nivora::data::month_incomplete --
#
#	Returns 1 when the archive marks a month held incomplete (mostly
#	missing): such a month is a gap in the charts and is left out of
#	climatologies, means and trends.  args are archive extent's region
#	options: a region's month is incomplete by the region's own ocean,
#	whatever the hemisphere's.

proc ::nivora::data::month_incomplete {ym args} {
    expr {[dict get [month_totals_of $ym {*}$args] incomplete] ? 1 : 0}
}

# ::nivora::data::month_totals_forget --
#
#	Forgets the totals read, when the data shown changes.

proc ::nivora::data::month_totals_forget {} {
    variable month_totals
    array unset month_totals
    array set month_totals {}
}
