# export.tcl --
#
#	Saving what the viewer shows.  Every file is written beside its
#	target under a temporary name and renamed over it once complete, so
#	that a failed write (a full disk, a folder that went away) keeps
#	the file that was there and is reported with its reason.  Charts
#	and the map are drawn off the screen by canvas_render (Cairo) from
#	the items of their canvases, at a chosen scale, as PNG, PDF or SVG:
#	the file shows what the canvas shows, whatever part of its window
#	lies on the screen.  The saves fill the namespace ::nivora::export.
#
#	Sourced by nivora.tcl after data.tcl.

namespace eval ::nivora::export {
    # The scales offered for images, device pixels per screen pixel.
    variable SCALES {1 2 3 4}

    # The last size and scale chosen in the chart dialog, by canvas.
    variable choice
    array set choice {}

    # The values of the size dialog while it is up: width, height, scale
    # and done (how it was closed: ok or cancel).
    variable dialog
    array set dialog {}

    # The file types of the save dialogs, by kind.
    variable TYPES
    array set TYPES {
	csv {{{CSV table} .csv}}
	chart {{{PNG image} .png} {{PDF document} .pdf} {{SVG image} .svg}}
    }

    # The key under the exported map: the concentration ramp's colours at
    # its ticks and the classes' colours, as the map's images draw them.
    variable RAMP_TICKS {0 15 25 50 75 100}
    variable CLASS_KEY {
	land #cdb38b  coast #a08660  {no data} #006837
    }

    # What Save Values says when there are no values to save: without
    # data, and without a point picked.
    variable SAVE_VALUES_NONE {
	data {Open a data set first: there are no values to save.}
	point {Pick a location on the map first: there are no values to save.}
    }
}

# ::nivora::export::save_file --
#
#	Writes a file through a command and puts it in place of the file
#	of that name only once the command has succeeded, through the
#	archive's atomic save: "archive save begin" creates a new temporary
#	file of random name beside the target (never opening a name that
#	exists, a link planted there included) and gives a path that writes
#	into it; "archive save commit" flushes it to disk and renames it
#	over the target, with the old file's permissions.  A failure
#	removes the temporary file, keeps the old one and is raised again
#	naming the target and the reason, e.g.
#	'couldn't write "/data/x.csv": no space left on device'.  A
#	program without the archive saves through SaveHere.
#
# Arguments:
#	path	The file to write.
#	command	Command prefix, called with the path to write to.

proc ::nivora::export::save_file {path command} {
    set save {archive save}
    if {[llength [info commands module_find]] && [module_find archive] eq ""} {
	set save ::nivora::export::SaveHere
    }
    set temp [{*}$save begin $path]
    if {[catch {
	{*}$command $temp
	{*}$save commit $temp
    } result options]} {
	catch {{*}$save abandon $temp}
	set code [dict get $options -errorcode]
	if {[lindex $code 0] eq "POSIX" && [llength $code] == 3} {
	    set result "couldn't write \"$path\": [lindex $code 2]"
	} else {
	    set result [string map [list $temp $path] $result]
	}
	return -code error -errorcode $code $result
    }
}

# ::nivora::export::SaveHere --
#
#	The atomic save of a program without the archive (the Windows one),
#	in Tcl with the actions of "archive save": begin creates a new file
#	of random name beside the target (never one that exists) and returns
#	it, commit renames it over the target, abandon removes it.  It does
#	not flush the file to disk nor keep the old file's permissions.
#
# Arguments:
#	action	begin, commit or abandon.
#	path	The target (begin) or the temporary file.

proc ::nivora::export::SaveHere {action path} {
    variable save_targets
    switch -- $action {
	begin {
	    if {[file isdirectory $path]} {
		return -code error -errorcode {POSIX EISDIR {it is a folder}} \
			"couldn't write \"$path\": it is a folder"
	    }
	    set dir [file dirname $path]
	    for {set i 0} {1} {incr i} {
		set temp [file join $dir [format .%s.%08x.part [file tail $path] \
			[expr {int(rand() * 0xffffffff)}]]]
		if {![catch {open $temp {WRONLY CREAT EXCL}} chan options]} {
		    break
		}
		if {[lindex [dict get $options -errorcode] 1] ne "EEXIST"
			|| $i == 20} {
		    return -options $options $chan
		}
	    }
	    close $chan
	    set save_targets($temp) $path
	    return $temp
	}
	commit {
	    # A folder made at the target meanwhile would take the file in.
	    if {[file isdirectory $save_targets($path)]} {
		return -code error -errorcode {POSIX EISDIR {it is a folder}} \
			"couldn't write \"$save_targets($path)\": it is a folder"
	    }
	    file rename -force $path $save_targets($path)
	    unset save_targets($path)
	}
	abandon {
	    unset -nocomplain save_targets($path)
	    file delete $path
	}
    }
}

# ::nivora::export::write_text --
#
#	Writes a text to a file, UTF-8 with LF line ends, replacing it in
#	one step (see save_file).  Errors of the writes and of the last
#	flush are raised.

proc ::nivora::export::write_text {path text} {
    save_file $path [list ::nivora::export::WriteTextNow $text]
}

# ::nivora::export::WriteTextNow --
#
#	Writes a text to a file now; the writer of write_text's save_file.

proc ::nivora::export::WriteTextNow {text path} {
    set chan [open $path w]
    fconfigure $chan -translation lf -encoding utf-8
    if {[catch {
	puts -nonewline $chan $text
	flush $chan
    } result options]} {
	catch {close $chan}
	return -options $options $result
    }
    close $chan
}

# ::nivora::export::write_text_of --
#
#	Writes the text a command returns to a file, as write_text does.

proc ::nivora::export::write_text_of {command path} {
    write_text $path [{*}$command]
}

# ::nivora::export::comment_lines --
#
#	Returns lines of text as the comment lines that open a CSV file,
#	each "# " and the line.
#
# Arguments:
#	lines	The lines.

proc ::nivora::export::comment_lines {lines} {
    set text ""
    foreach line [concat $lines [list "Written by [program_text]"]] {
	append text "# $line\n"
    }
    return $text
}

# ::nivora::export::program_text --
#
#	Returns the program and its version, "nivora 3.11".

proc ::nivora::export::program_text {} {
    global et_version
    if {[info exists et_version]} {
	return "nivora $et_version"
    }
    return nivora
}

# ::nivora::export::region_text --
#
#	Returns the region chosen as the exports name it: "whole
#	hemisphere", a region's name ("Weddell"), or a box, "box 70-82°N
#	15-60°E".
#
# Arguments:
#	options	The region's options of archive extent, as the map gives
#		them (::nivora::map::region_options).

proc ::nivora::export::region_text {options} {
    if {$options eq ""} {
	return "whole hemisphere"
    }
    lassign $options option value
    if {$option ne "-box"} {
	return $value
    }
    lassign $value south north west east
    return "box [LatitudeRange $south $north] [LongitudeRange $west $east]"
}

# ::nivora::export::LatitudeRange, LongitudeRange --
#
#	A box's latitudes, "70-82°N" (or "S", or across the equator "10°S-
#	20°N"), and longitudes, "15-60°E", "150°E-150°W".

proc ::nivora::export::LatitudeRange {south north} {
    set d \u00b0
    if {$south >= 0} {
	return "[Number $south]-[Number $north]${d}N"
    }
    if {$north <= 0} {
	return "[Number [expr {-$north}]]-[Number [expr {-$south}]]${d}S"
    }
    return "[Number [expr {-$south}]]${d}S-[Number $north]${d}N"
}

proc ::nivora::export::LongitudeRange {west east} {
    set d \u00b0
    set words {}
    foreach lon [list $west $east] {
	set lon [expr {fmod(fmod($lon, 360.0) + 540.0, 360.0) - 180.0}]
	lappend words [expr {$lon < 0 ? [list [Number [expr {-$lon}]] W]
		: [list [Number $lon] E]}]
    }
    lassign $words a b
    if {[lindex $a 1] eq [lindex $b 1]} {
	return "[lindex $a 0]-[lindex $b 0]$d[lindex $a 1]"
    }
    return "[lindex $a 0]$d[lindex $a 1]-[lindex $b 0]$d[lindex $b 1]"
}

proc ::nivora::export::Number {v} {
    if {$v == round($v)} {
	return [expr {int(round($v))}]
    }
    format %g $v
}

# ::nivora::export::save_as --
#
#	Asks the user for a file to save to and writes it with a command;
#	a failed write is reported in a message box rather than left to
#	the background error handler.
#
# Arguments:
#	parent	Window the dialogs belong to.
#	title	Title of the file dialog and of the message box.
#	kind	"csv" (a CSV table) or "chart" (an image: PNG, PDF or
#		SVG, by the name's extension).
#	command	Command prefix, called with the path chosen.

proc ::nivora::export::save_as {parent title kind command} {
    variable TYPES
    set what [expr {$kind eq "csv" ? "The table" : "The image"}]
    set extension [expr {$kind eq "csv" ? ".csv" : ".png"}]
    set path [tk_getSaveFile -parent $parent -defaultextension $extension \
	    -filetypes $TYPES($kind) -title $title]
    if {$path ne "" && [catch {{*}$command $path} result]} {
	tk_messageBox -parent $parent -icon error -title $title \
		-message "$what could not be saved." -detail $result
    }
}

# ::nivora::export::Format --
#
#	Returns the format of an image file by its name's extension: pdf,
#	svg or (any other) png.

proc ::nivora::export::Format {path} {
    switch -- [string tolower [file extension $path]] {
	.pdf {return pdf}
	.svg {return svg}
	default {return png}
    }
}

# ::nivora::export::Colour --
#
#	Returns a colour as #rrggbb, or the empty string for none.

proc ::nivora::export::Colour {colour} {
    if {$colour eq ""} {
	return ""
    }
    lassign [winfo rgb . $colour] r g b
    format #%02x%02x%02x [expr {$r >> 8}] [expr {$g >> 8}] [expr {$b >> 8}]
}

# ::nivora::export::Dash --
#
#	Returns a canvas item's dash pattern as lengths: the characters of
#	Tk's short form ("-", ".", ",", "_" with spaces) scaled by the line
#	width as Tk scales them, a list of numbers as it is.
#
# Arguments:
#	dash	The item's -dash.
#	width	The item's line width.

proc ::nivora::export::Dash {dash width} {
    if {$dash eq "" || [string is list $dash] && [string is double -strict \
	    [lindex $dash 0]]} {
	return $dash
    }
    set w [expr {max(1, int($width))}]
    set lengths {}
    foreach char [split $dash ""] {
	switch -- $char {
	    _ {lappend lengths 8 4}
	    - {lappend lengths 6 4}
	    , {lappend lengths 4 4}
	    . {lappend lengths 2 4}
	    " " {
		if {[llength $lengths]} {
		    lset lengths end [expr {[lindex $lengths end] + 2}]
		}
		continue
	    }
	}
    }
    lmap v $lengths {expr {$v * $w}}
}

# ::nivora::export::Font --
#
#	Returns a Tk font as canvas_render takes it: {family pixels weight
#	slant}.

proc ::nivora::export::Font {font} {
    array set a [font actual $font]
    set size $a(-size)
    set pixels [expr {$size < 0 ? -$size : $size * [tk scaling]}]
    list $a(-family) $pixels $a(-weight) $a(-slant)
}

# ::nivora::export::canvas_items --
#
#	Returns the items of a canvas as canvas_render takes them, in their
#	display order, without the hidden ones and those of types it does
#	not draw.  From an item on, when one is given: the items below it
#	(for the map, the months' images behind the one in front) are
#	covered.
#
# Arguments:
#	canvas	The canvas.
#	from	An item, or empty for all of them.

proc ::nivora::export::canvas_items {canvas {from ""}} {
    set items [$canvas find all]
    if {$from ne ""} {
	set items [lrange $items [lsearch -exact $items $from] end]
    }
    set result {}
    foreach item $items {
	if {[$canvas itemcget $item -state] eq "hidden"} {
	    continue
	}
	set type [$canvas type $item]
	set o {}
	switch -- $type {
	    line {
		set width [$canvas itemcget $item -width]
		dict set o fill [Colour [$canvas itemcget $item -fill]]
		dict set o width $width
		dict set o dash [Dash [$canvas itemcget $item -dash] $width]
		dict set o capstyle [$canvas itemcget $item -capstyle]
		dict set o joinstyle [$canvas itemcget $item -joinstyle]
	    }
	    rectangle - oval - polygon {
		set width [$canvas itemcget $item -width]
		dict set o fill [Colour [$canvas itemcget $item -fill]]
		dict set o outline \
			[Colour [$canvas itemcget $item -outline]]
		dict set o width $width
		dict set o dash [Dash [$canvas itemcget $item -dash] $width]
	    }
	    text {
		dict set o fill [Colour [$canvas itemcget $item -fill]]
		dict set o text [$canvas itemcget $item -text]
		dict set o font [Font [$canvas itemcget $item -font]]
		dict set o anchor [$canvas itemcget $item -anchor]
		dict set o justify [$canvas itemcget $item -justify]
	    }
	    image {
		dict set o image [$canvas itemcget $item -image]
		dict set o anchor [$canvas itemcget $item -anchor]
	    }
	    default {
		continue
	    }
	}
	lappend result [list $type [$canvas coords $item] $o]
    }
    return $result
}

# ::nivora::export::canvas_size --
#
#	Returns the size a canvas is drawn at: its window's while it is
#	mapped, else the size it asks for.

proc ::nivora::export::canvas_size {canvas} {
    if {[winfo ismapped $canvas]} {
	return [list [winfo width $canvas] [winfo height $canvas]]
    }
    list [$canvas cget -width] [$canvas cget -height]
}

# ::nivora::export::RenderCanvas --
#
#	Writes what a canvas shows to an image file (see save_file), at a
#	scale, in the format of the file's extension.
#
# Arguments:
#	canvas	The canvas.
#	path	The file.
#	scale	Device pixels (or points) per canvas pixel.

proc ::nivora::export::RenderCanvas {canvas path {scale 1}} {
    lassign [canvas_size $canvas] width height
    set items [canvas_items $canvas]
    set background [Colour [$canvas cget -background]]
    save_file $path [list ::nivora::export::RenderTo [Format $path] \
	    $width $height $scale $background $items]
}

# ::nivora::export::RenderTo --
# ::nivora::export::RenderCrisp --
#
#	The writers of the image saves: canvas_render on the path given
#	last; RenderCrisp draws without smoothing, for the map image.

proc ::nivora::export::RenderTo {format width height scale background items
	path} {
    canvas_render $path $format $width $height $scale $background $items
}

proc ::nivora::export::RenderCrisp {format width height scale background
	items path} {
    canvas_render -crisp $path $format $width $height $scale $background \
	    $items
}

# ::nivora::export::chart_render --
#
#	Writes a chart to an image file at a size and a scale: the chart is
#	drawn anew, by the window's own drawing command, on a canvas of that
#	size that is never shown, and rendered from there.
#
# Arguments:
#	draw		Command prefix drawing the chart on a canvas given.
#	size		{width height} of the chart, in screen pixels.
#	scale		Device pixels per screen pixel.
#	path		The file.

proc ::nivora::export::chart_render {draw size scale path} {
    lassign $size width height
    set c .chart_export
    destroy $c
    canvas $c -width $width -height $height -background white \
	    -highlightthickness 0
    set code [catch {
	{*}$draw $c
	RenderCanvas $c $path $scale
    } result options]
    destroy $c
    return -options $options $result
}

# ::nivora::export::chart_save --
#
#	A window's Save Image... button: asks for the size and scale of the
#	image (the chart's size on the screen and 1x at first), then for
#	the file, and writes it as PNG, PDF or SVG.
#
# Arguments:
#	canvas	The chart's canvas on the screen.
#	draw	Command prefix drawing the chart on a canvas given.
#	title	Title of the dialogs.

proc ::nivora::export::chart_save {canvas draw title} {
    set choice [SizeDialog $canvas $title]
    if {$choice eq ""} {
	return
    }
    lassign $choice width height scale
    save_as [winfo toplevel $canvas] $title chart \
	    [list ::nivora::export::chart_render $draw [list $width $height] \
	    $scale]
}

# ::nivora::export::SizeDialog --
#
#	Asks for the size of a chart's image in a small modal dialog:
#	width and height in screen pixels, and the scale (device pixels per
#	screen pixel, 1x to 4x).  Returns {width
#	height scale}, or the empty list when cancelled.
#
# Arguments:
#	canvas		The chart's canvas.
#	title		Title of the dialog.
#	with_size	0 to ask for the scale alone (the map's size is its
#			grid's).

proc ::nivora::export::SizeDialog {canvas title {with_size 1}} {
    variable choice
    variable dialog
    variable SCALES
    if {![info exists choice($canvas)]} {
	set choice($canvas) [list {*}[canvas_size $canvas] 1]
    }
    lassign $choice($canvas) dialog(width) dialog(height) dialog(scale)
    set dialog(done) ""
    set d .chart_size
    destroy $d
    toplevel $d
    wm title $d $title
    wm transient $d [winfo toplevel $canvas]
    label $d.wl -text "Width (pixels):"
    spinbox $d.w -from 200 -to 4000 -increment 10 -width 6 \
	    -textvariable ::nivora::export::dialog(width)
    label $d.hl -text "Height (pixels):"
    spinbox $d.h -from 150 -to 4000 -increment 10 -width 6 \
	    -textvariable ::nivora::export::dialog(height)
    label $d.sl -text "Scale:"
    ttk::combobox $d.s -values $SCALES -width 4 -state readonly \
	    -textvariable ::nivora::export::dialog(scale)
    label $d.note -text "PNG, PDF or SVG, by the file's extension." \
	    -anchor w
    frame $d.buttons
    button $d.buttons.ok -text "Save..." -default active \
	    -command {set ::nivora::export::dialog(done) ok}
    button $d.buttons.cancel -text "Cancel" \
	    -command {set ::nivora::export::dialog(done) cancel}
    pack $d.buttons.cancel $d.buttons.ok -side right -padx 4 -pady 4
    if {$with_size} {
	grid $d.wl $d.w -sticky w -padx 4 -pady 2
	grid $d.hl $d.h -sticky w -padx 4 -pady 2
    }
    grid $d.sl $d.s -sticky w -padx 4 -pady 2
    grid $d.note - -sticky we -padx 4
    grid $d.buttons - -sticky e
    bind $d <Return> {set ::nivora::export::dialog(done) ok}
    bind $d <Escape> {set ::nivora::export::dialog(done) cancel}
    wm protocol $d WM_DELETE_WINDOW \
	    {set ::nivora::export::dialog(done) cancel}
    catch {grab $d}
    focus $d.w
    vwait ::nivora::export::dialog(done)
    catch {grab release $d}
    destroy $d
    if {$dialog(done) ne "ok"} {
	return {}
    }
    set width $dialog(width)
    set height $dialog(height)
    if {![string is integer -strict $width] || ![string is integer -strict \
	    $height]} {
	return {}
    }
    set width [expr {min(4000, max(200, $width))}]
    set height [expr {min(4000, max(150, $height))}]
    set choice($canvas) [list $width $height $dialog(scale)]
    return $choice($canvas)
}

# Saving the map.

# ::nivora::export::source_text --
#
#	Returns what the data shown is, for the files saved from it: the
#	products and hemisphere of real data with its first and last
#	month, or the bundled set's name.

proc ::nivora::export::source_text {} {
    global dataset_name
    variable ::nivora::data::HEMISPHERE_NAMES
    if {[::nivora::real]} {
	set months [::nivora::months]
	set info [::nivora::facts]
	return "[join [dict get $info products] {, }],\
		[dict get $HEMISPHERE_NAMES [dict get $info hemisphere]],\
		[lindex $months 0] to [lindex $months end]"
    }
    return "Bundled sample data, [lindex [split $dataset_name \n] 0]"
}

# ::nivora::export::source_line --
#
#	Returns the source line of the chart and map images.

proc ::nivora::export::source_line {} {
    return "Source: [source_text]; drawn by [program_text]"
}

# ::nivora::export::map_items --
#
#	Returns the items of the map image: a title line with the month
#	shown, the map as the canvas shows it (the month in front, the grid
#	when shown, the marker), the colour bar of the concentrations with
#	the classes' colours, and the source line.  Returns {width height
#	items}.
#
# Arguments:
#	view	What the map shows, as the map describes it
#		(::nivora::map::view): a dict of real, mode, title,
#		reference, season_anomaly, season_days, season_blank,
#		diverging, range and overlays.

proc ::nivora::export::map_items {view} {
    global map tag
    variable RAMP_TICKS
    variable CLASS_KEY
    set font [Font TkDefaultFont]
    set title_font [lreplace $font 2 2 bold]
    set line [expr {round([font metrics TkDefaultFont -linespace] * 1.3)}]
    set width [$map cget -width]
    set height [$map cget -height]
    set margin 10
    set top [expr {$margin + 2 * $line}]
    set items {}
    lappend items [list text [list $margin $margin] [dict create \
	    text [::nivora::data::shown_text] fill #000000 font $title_font anchor nw]]
    # Anomaly and difference maps of real data take the diverging scale.
    set real [dict get $view real]
    set mode [dict get $view mode]
    # The ice season's days take the concentration's ramp, in days.
    set season [expr {$real && $mode eq "season"}]
    set days [expr {$season && ![dict get $view season_anomaly]}]
    set diverging [expr {$real && $mode ne "concentration" && !$days}]
    set subtitle [map_subtitle $view]
    lappend items [list text [list $margin [expr {$margin + $line}]] \
	    [dict create text $subtitle fill #404040 font $font anchor nw]]
    # The map, moved down below the title; the lines and labels over it
    # (the grid, the outlines, the marker) cut to it.
    set front [lindex [$map find withtag $tag([::nivora::month])] 0]
    foreach item [canvas_items $map $front] {
	lassign $item type coords options
	set moved {}
	foreach {x y} $coords {
	    lappend moved [expr {$x + $margin}] [expr {$y + $top}]
	}
	lappend items {*}[ClipItem [list $type $moved $options] $margin $top \
		[expr {$margin + $width}] [expr {$top + $height}]]
    }
    # A frame round the map, on the pixels next to it.
    lappend items [list rectangle [list [expr {$margin - 1}] \
	    [expr {$top - 1}] [expr {$margin + $width}] \
	    [expr {$top + $height}]] [dict create outline #808080 width 1]]
    # The colour bar: the ramp in 1% steps, its ticks, then the classes.
    set bar_y [expr {$top + $height + $line / 2}]
    set bar_h [expr {$line}]
    set bar_w [expr {min(300, $width - 2 * $margin)}]
    if {$diverging} {
	set table [archive colours [dict get $view diverging]]
    }
    for {set p 0} {$p <= 100} {incr p} {
	set x0 [expr {$margin + $bar_w * $p / 101.0}]
	set x1 [expr {$margin + $bar_w * ($p + 1) / 101.0}]
	if {$diverging} {
	    set colour [lindex $table [expr {(255 * $p + 50) / 100}]]
	} else {
	    set colour [::nivora::ramp_colour $p \
		    [expr {$real ? [::nivora::colours] : "ramp"}]]
	}
	lappend items [list rectangle [list $x0 $bar_y $x1 \
		[expr {$bar_y + $bar_h}]] [dict create fill $colour]]
    }
    lappend items [list rectangle [list $margin $bar_y \
	    [expr {$margin + $bar_w}] [expr {$bar_y + $bar_h}]] \
	    [dict create outline #000000 width 1]]
    # Ticks at positions 0-100 along the bar, with their labels.
    set ticks {}
    if {$diverging} {
	set range [dict get $view range]
	foreach p {0 25 50 75 100} {
	    set v [expr {($p - 50) * $range / 50.0}]
	    lappend ticks $p [format %+g $v]
	}
	set bar_label "[dict get $view title]\
		([expr {$season ? "days" : "percentage points"}])"
    } elseif {$days} {
	foreach p {0 25 50 75 100} {
	    lappend ticks $p [expr {round($p * 3.66)}]
	}
	set bar_label "Ice season (days of at least 15%)"
    } else {
	foreach p $RAMP_TICKS {
	    lappend ticks $p $p
	}
	set bar_label "Concentration (%)"
    }
    if {$season} {
	append bar_label ", [dict get $view season_days]"
    }
    foreach {p text} $ticks {
	set x [expr {$margin + $bar_w * ($p + 0.5) / 101.0}]
	lappend items [list line [list $x [expr {$bar_y + $bar_h}] $x \
		[expr {$bar_y + $bar_h + 4}]] [dict create fill #000000]]
	lappend items [list text [list $x [expr {$bar_y + $bar_h + 4}]] \
		[dict create text $text fill #000000 font $font anchor n]]
    }
    set label_y [expr {$bar_y + $bar_h + 4 + $line}]
    lappend items [list text [list $margin $label_y] [dict create \
	    text $bar_label fill #000000 font $font anchor nw]]
    # The key: every class the map can show, then every overlay drawn,
    # in rows beside and under the bar.
    set key {}
    if {$real} {
	dict for {word colour} [::nivora::data::class_colours] {
	    if {$word eq "no climatology" && $season} {
		lappend key box $colour [dict get $view season_blank]
	    } elseif {$word ne "no climatology" || $mode eq "anomaly"} {
		lappend key box $colour $word
	    }
	}
	if {[::nivora::data::not_read_shown]} {
	    lappend key box $::nivora::data::NO_DATA_COLOUR "not read (striped)"
	}
	foreach {kind colour text} [dict get $view overlays] {
	    lappend key line $colour $text
	}
    } else {
	foreach {word colour} $CLASS_KEY {
	    lappend key box $colour $word
	}
    }
    # Beside the bar and its label, which may be the longer.
    set key_x0 [expr {$margin + 16 + max($bar_w,
	    [font measure TkDefaultFont $bar_label])}]
    set key_right [expr {max($width + $margin, $key_x0 + 300)}]
    set x $key_x0
    set y $bar_y
    set x_max $x
    foreach {kind colour word} $key {
	set need [expr {$bar_h + 12 + [font measure TkDefaultFont $word]}]
	if {$x > $key_x0 && $x + $need > $key_right} {
	    set x $key_x0
	    set y [expr {$y + $bar_h + 6}]
	}
	if {$kind eq "box"} {
	    lappend items [list rectangle [list $x $y [expr {$x + $bar_h}] \
		    [expr {$y + $bar_h}]] [dict create fill $colour \
		    outline #000000 width 1]]
	} else {
	    lappend items [list line [list $x [expr {$y + $bar_h / 2.0}] \
		    [expr {$x + $bar_h}] [expr {$y + $bar_h / 2.0}]] \
		    [dict create fill $colour width 2]]
	}
	lappend items [list text [list [expr {$x + $bar_h + 4}] \
		[expr {$y + $bar_h / 2.0}]] [dict create text $word \
		fill #000000 font $font anchor w]]
	set x [expr {$x + $need}]
	set x_max [expr {max($x_max, $x)}]
    }
    set x $x_max
    set source_y [expr {max($label_y + $line * 1.4, $y + $bar_h + $line)}]
    lappend items [list text [list $margin $source_y] [dict create \
	    text [source_line] fill #404040 font $font anchor nw]]
    set page_w [expr {max($width + 2 * $margin, $x + $margin,
	    [font measure TkDefaultFont [source_line]] + 2 * $margin)}]
    set page_h [expr {round($source_y + $line + $margin)}]
    list $page_w $page_h $items
}

# ::nivora::export::map_subtitle --
#
#	Returns the second line of a map image's title: what the map shows
#	(the concentration, the anomaly from the climatology with its
#	period and years, the difference from its reference, the trend
#	with its month and years, or the ice season of the year with its
#	days), of a day or of a month's mean.
#
# Arguments:
#	view	What the map shows (see map_items).

proc ::nivora::export::map_subtitle {view} {
    set mean [expr {[::nivora::day] ne "" ? "daily" : "monthly mean"}]
    if {![dict get $view real]} {
	return "Sea-ice concentration, monthly mean"
    }
    switch -- [dict get $view mode] {
	concentration {
	    return "Sea-ice concentration (%), $mean"
	}
	anomaly {
	    # The period chosen and the years it rests on, as the map's
	    # line names them.
	    set title [dict get $view title]
	    if {[regexp {^Anomaly from the (\S+) mean \((.*)\)$} $title \
		    -> period years]} {
		return "Anomaly from the $period mean of the month ($years,\
			percentage points), $mean"
	    }
	    return "$title (percentage points), $mean"
	}
	difference {
	    return "Difference from [dict get $view reference]\
		    (percentage points), $mean"
	}
	trend {
	    return "[dict get $view title] (percentage points per\
		    decade)"
	}
	season {
	    return [dict get $view title]
	}
    }
}

# ::nivora::export::ClipItem --
#
#	Returns an item of the map image cut to the map's rectangle, as a
#	list of items: the pieces of a line inside it, a text or mark only
#	when it lies wholly inside, an image or anything else as it is.
#
# Arguments:
#	item		{type coords options}.
#	x1 y1 x2 y2	The rectangle.

proc ::nivora::export::ClipItem {item x1 y1 x2 y2} {
    lassign $item type coords options
    switch -- $type {
	line {
	    set pieces {}
	    set piece {}
	    foreach {ax ay} [lrange $coords 0 end-2] {bx by} [lrange $coords 2 end] {
		if {$bx eq ""} break
		set cut [ClipSegment $ax $ay $bx $by $x1 $y1 $x2 $y2]
		if {$cut eq ""} {
		    if {[llength $piece] >= 4} {
			lappend pieces $piece
		    }
		    set piece {}
		    continue
		}
		lassign $cut cx0 cy0 cx1 cy1
		if {$piece eq "" || [lrange $piece end-1 end] ne [list $cx0 $cy0]} {
		    if {[llength $piece] >= 4} {
			lappend pieces $piece
		    }
		    set piece [list $cx0 $cy0]
		}
		lappend piece $cx1 $cy1
	    }
	    if {[llength $piece] >= 4} {
		lappend pieces $piece
	    }
	    return [lmap p $pieces {list line $p $options}]
	}
	text {
	    lassign $coords x y
	    lassign [dict get $options font] family pixels
	    set w [font measure [list $family [expr {-round($pixels)}]] \
		    [dict get $options text]]
	    set h [expr {[lindex [dict get $options font] 1] * 1.3}]
	    set anchor [dict get $options anchor]
	    set left [expr {[string match *w* $anchor] ? $x
		    : [string match *e* $anchor] ? $x - $w : $x - $w / 2.0}]
	    set up [expr {[string match n* $anchor] ? $y
		    : [string match s* $anchor] ? $y - $h : $y - $h / 2.0}]
	    if {$left < $x1 || $up < $y1 || $left + $w > $x2 || $up + $h > $y2} {
		return {}
	    }
	}
	rectangle - oval - polygon {
	    foreach {x y} $coords {
		if {$x < $x1 - 1 || $y < $y1 - 1 || $x > $x2 + 1 || $y > $y2 + 1} {
		    return {}
		}
	    }
	}
    }
    list $item
}

# ::nivora::export::ClipSegment --
#
#	Returns a segment cut to a rectangle (Liang and Barsky), x0 y0 x1
#	y1, or empty when none of it lies inside.

proc ::nivora::export::ClipSegment {ax ay bx by x1 y1 x2 y2} {
    set t0 0.0
    set t1 1.0
    set dx [expr {$bx - $ax}]
    set dy [expr {$by - $ay}]
    foreach {p q} [list [expr {-$dx}] [expr {$ax - $x1}] $dx [expr {$x2 - $ax}] \
	    [expr {-$dy}] [expr {$ay - $y1}] $dy [expr {$y2 - $ay}]] {
	if {$p == 0} {
	    if {$q < 0} {
		return ""
	    }
	    continue
	}
	set r [expr {double($q) / $p}]
	if {$p < 0} {
	    if {$r > $t1} {
		return ""
	    }
	    set t0 [expr {max($t0, $r)}]
	} else {
	    if {$r < $t0} {
		return ""
	    }
	    set t1 [expr {min($t1, $r)}]
	}
    }
    list [expr {$ax + $t0 * $dx}] [expr {$ay + $t0 * $dy}] \
	    [expr {$ax + $t1 * $dx}] [expr {$ay + $t1 * $dy}]
}

# ::nivora::export::map_image --
#
#	Writes the map as shown, with its title, colour bar and source
#	line, to an image file (PNG, PDF or SVG by the extension) at a
#	scale (see save_file).  Its overlays are not smoothed, so that
#	every pixel of the map is the data's or an overlay's colour.
#
# Arguments:
#	view	What the map shows (see map_items).
#	path	The file.
#	scale	Device pixels per map pixel, 1 to 4.

proc ::nivora::export::map_image {view path {scale 1}} {
    lassign [map_items $view] width height items
    save_file $path [list ::nivora::export::RenderCrisp [Format $path] \
	    $width $height $scale #ffffff $items]
}

# Saving the map and the values, from the File menu.

# ::nivora::export::file_save_map --
#
#	File, Save Map Image...: writes the map as shown, grid and marker
#	included, with its title, colour bar and source line, to a PNG,
#	PDF or SVG file chosen by the user, at a scale asked for first.
#
# Arguments:
#	describe	Command prefix returning what the map shows (see
#			map_items), asked when the file is written.

proc ::nivora::export::file_save_map {describe} {
    global map
    if {![data_loaded]} {
	return
    }
    set choice [SizeDialog $map "Save Map Image" 0]
    if {$choice eq ""} {
	return
    }
    save_as . "Save Map Image" chart \
	    [list ::nivora::export::MapImageAt $describe [lindex $choice 2]]
}

# ::nivora::export::MapImageAt --
#
#	Writes the map image at a scale, of the map as it is then; save_as
#	gives the path last.

proc ::nivora::export::MapImageAt {describe scale path} {
    map_image [{*}$describe] $path $scale
}

# ::nivora::export::file_save_values --
#
#	File, Save Values...: writes the twelve values of the point picked
#	to a CSV file chosen by the user.  Without data or without a point
#	there are no values: nothing is written and the status line says
#	so.

proc ::nivora::export::file_save_values {} {
    variable SAVE_VALUES_NONE
    if {![data_loaded]} {
	.status.text configure -text [dict get $SAVE_VALUES_NONE data]
	return
    }
    if {[::nivora::point] eq ""} {
	.status.text configure -text [dict get $SAVE_VALUES_NONE point]
	return
    }
    save_as . "Save Values" csv ::nivora::export::save_values
}

# ::nivora::export::values_csv --
#
#	Returns the twelve values of the point picked as CSV: comment lines
#	naming the data, the hemisphere, the location and the units, a
#	header, then a row a month, "date,value" with YYYY-MM for real data
#	and "month,value" with the month label for a bundled set; values
#	are percentages or the words of the classes.

proc ::nivora::export::values_csv {} {
    global label_list ice MISSING_CODE LAND_CODE
    set mark [::nivora::mark]
    lassign [geo_of {*}$mark] lon lat
    set lines [list "Data: [source_text]" \
	    "[::nivora::data::cell_name {*}$mark]:\
	    [location_text $lon $lat]" \
	    {*}[::nivora::data::cell_csv_lines {*}$mark] \
	    "Units: sea-ice concentration in percent; classes as words"]
    if {[::nivora::real]} {
	set year [::nivora::year]
	lappend lines "Year: $year"
	set csv [comment_lines $lines]
	append csv "date,value\n"
	foreach month $label_list {
	    append csv [::nivora::data::year_month $year $month],
	    append csv [::nivora::data::value_text $month]\n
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

# ::nivora::export::save_values --
#
#	Writes values_csv to a file.
#
# Arguments:
#	path	The file.

proc ::nivora::export::save_values {path} {
    write_text $path [values_csv]
}
