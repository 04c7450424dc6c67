# helpers.tcl --
#
#	Shared helpers of the viewer's tests.  Each test file sources the
#	viewer script once, in a fresh temporary directory holding the GIF
#	fixtures it wrote itself, with the start-up dialog answered by a
#	scheduled event, and then drives the viewer through its procedures,
#	virtual events and widget commands.  Background errors are collected
#	in bg_errors instead of opening Tk's dialog.  The tests of the real
#	program start and drive it with the shared helpers of
#	tests/tcl/program.tcl (nivora_start, wait_for, nivora_exit ...).

package require tcltest 2
namespace import -force ::tcltest::*
source [file join [file dirname [info script]] .. tcl program.tcl]

# tcltest::cleanupTests ends any program that has Tk loaded, with status
# 0, unless the "interactive" constraint holds; the driver's own exit,
# which reports failed tests in its status, must come first.
testConstraint interactive 1

# Constraints computed once.
testConstraint xdotool [expr {![catch {exec which xdotool}]}]
testConstraint import [expr {![catch {exec which import}]}]
testConstraint nivora [expr {$nivora_binary ne "" && [file executable $nivora_binary]}]

set bg_errors {}

# The file each photo image was read from by gif_read, which leaves no
# -file option on the photo: recorded by a trace, read by image_path.
if {[info commands gif_read] ne ""} {
    trace add execution gif_read enter {apply {{command op} {
	set ::gif_read_paths([lindex $command 1]) [lindex $command 2]
    }}}
}

# image_path --
#
#	Returns the path that a photo image was read from with gif_read, or
#	the empty string.
#
# Arguments:
#	image	The photo image.

proc image_path {image} {
    if {[info exists ::gif_read_paths($image)]} {
	return $::gif_read_paths($image)
    }
    return ""
}

# bgerror --
#
#	Records a background error, so that a test can check that a binding
#	or menu command ran without one.
#
# Arguments:
#	msg	The error message.

proc bgerror {msg} {
    lappend ::bg_errors $msg
}

# viewer_script --
#
#	Returns the path of the viewer script: the program's built-in copy
#	when there is one (its name is the same in any working directory),
#	else the source tree's.

proc viewer_script {} {
    if {[file exists viewer/nivora.tcl]} {
	return viewer/nivora.tcl
    }
    return [file normalize [file join $::env(NIVORA_SOURCE_DIR) scripts nivora.tcl]]
}


# when_window --
#
#	Runs a script at global level as soon as a window exists, polling
#	from the event loop.
#
# Arguments:
#	path	The window to wait for.
#	script	What to run then.

proc when_window {path script} {
    if {[winfo exists $path] && [winfo ismapped $path]} {
	uplevel #0 $script
    } else {
	after 10 [list when_window $path $script]
    }
}

# start_viewer --
#
#	Sources the viewer script at global level in a directory, with the
#	start-up dialog answered as soon as it is shown.  Returns the error
#	message when the script fails, else the empty string.
#
# Arguments:
#	dir	Working directory of the viewer.
#	answer	Script that answers the dialog, e.g. {.query.display invoke}.

proc start_viewer {dir answer} {
    set script [viewer_script]
    cd $dir
    when_window .query.display $answer
    if {[catch {uplevel #0 [list source $script]} msg]} {
	return $msg
    }
    update
    return ""
}

# write_maps --
#
#	Writes the twelve monthly GIF images of a data set.  Each month is
#	filled with its own grey, with a block of land at the bottom-right
#	corner, and the given pixels are painted with one colour per month.
#
# Arguments:
#	dir	Directory to write to (created).
#	ending	File name ending, "n.gif" or "s.gif".
#	width height	Image size.
#	pixels	Dictionary: {x y} to a list of twelve colours {r g b}.
#	months	How many months to write, from January.

proc write_maps {dir ending width height {pixels {}} {months 12}} {
    file mkdir $dir
    set img [image create photo -width $width -height $height]
    for {set i 1} {$i <= $months} {incr i} {
	set grey [expr {40 + 15 * $i}]
	$img put [rgb $grey $grey $grey] -to 0 0 $width $height
	$img put [rgb 150 110 60] -to [expr {$width * 3 / 4}] \
		[expr {$height * 3 / 4}] $width $height
	dict for {xy colours} $pixels {
	    lassign $xy x y
	    $img put [rgb {*}[lindex $colours [expr {$i - 1}]]] \
		    -to $x $y [expr {$x + 1}] [expr {$y + 1}]
	}
	$img write [file join $dir [format %02d%s $i $ending]] -format gif
    }
    image delete $img
}

# rgb --
#
#	Returns the Tk colour of red, green and blue components.

proc rgb {r g b} {
    format #%02x%02x%02x $r $g $b
}

# top_image --
#
#	Returns the label of the month whose image is in front on the map.

proc top_image {} {
    foreach item [lreverse [$::map find all]] {
	if {[$::map type $item] eq "image"} {
	    foreach month $::label_list {
		if {$::tag($month) == $item} {
		    return $month
		}
	    }
	}
    }
    return ""
}

# top_item --
#
#	Returns the kind of the topmost map item: "image", "marker" or
#	"grid".

proc top_item {} {
    set item [lindex [$::map find all] end]
    if {[info exists ::marker] && $item == $::marker} {
	return marker
    }
    for {set i 0} {$i < $::gridline_count} {incr i} {
	if {$::gridline($i) == $item} {
	    return grid
	}
    }
    return [$::map type $item]
}

# month_state --
#
#	Returns the month in front, the selected rows and the active row of
#	the month list, as one list.

proc month_state {} {
    list [top_image] [$::image_list curselection] [$::image_list index active]
}

# plot_resize --
#
#	Resizes the main window until the plot canvas is exactly the given
#	size, and returns its size.  Without a window manager the geometry
#	is applied at once; while the lists above the plot are squeezed the
#	plot does not shrink with the window, so this can take a few rounds.
#
# Arguments:
#	width height	Wanted size of the plot in pixels.

proc plot_resize {width height} {
    for {set round 0} {$round < 20} {incr round} {
	update
	set dw [expr {$width - [winfo width $::plot]}]
	set dh [expr {$height - [winfo height $::plot]}]
	if {$dw == 0 && $dh == 0} {
	    break
	}
	wm geometry . [expr {[winfo width .] + $dw}]x[expr {[winfo height .] + $dh}]
    }
    update
    list [winfo width $::plot] [winfo height $::plot]
}

# em --
#
#	Width of "0" and line spacing of the font "fixed", the plot's units.

proc em {} {
    font measure fixed 0
}
proc line_spacing {} {
    font metrics fixed -linespace
}

# value_rows --
#
#	Returns the rows of the value list.

proc value_rows {} {
    $::value_list get 0 end
}

# count_calls --
#
#	Counts the calls of a command from now on in calls($name).

proc count_calls {name} {
    set ::calls($name) 0
    trace add execution $name enter [list apply {{name args} {
	incr ::calls($name)
    }} $name]
}

# The pixels that the fixtures paint, by role, with one colour per month,
# and the rows the value list shows for them.
#
#	colours	every colour rule: grey 255, 128 and 1, (100,100,0), black,
#		pure blue, missing (0,128,0), land (255,0,0), grey 102 (40)
#		and 105 (41), missing and land without grey.
#	single	land in every month but May, which reads 50.
#	land	land in every month.
set pixel(colours) {20 30}
set pixel(single) {40 50}
set pixel(land) {60 70}
set fixture_pixels [dict create \
    $pixel(colours) {{255 255 255} {128 128 128} {1 1 1} {100 100 0}
	{0 0 0} {0 0 255} {0 128 0} {255 0 0} {102 102 102} {105 105 105}
	{0 255 17} {200 10 10}} \
    $pixel(single) {{255 0 0} {255 0 0} {255 0 0} {255 0 0} {128 128 128}
	{255 0 0} {255 0 0} {255 0 0} {255 0 0} {255 0 0} {255 0 0}
	{255 0 0}} \
    $pixel(land) [lrepeat 12 {255 0 0}]]
set colour_rows {100 50 0 39 0 0 -- -- 40 41 -- --}

# write_north, write_south --
#
#	Write the fixture data sets under a directory, in data/n or data/s.

proc write_north {dir} {
    write_maps [file join $dir data n] n.gif 304 448 $::fixture_pixels
}
proc write_south {dir} {
    write_maps [file join $dir data s] s.gif 316 332 $::fixture_pixels
}

# The real program, driven from outside.  Tk's send reads its widgets; it
# works only on an X server with access control, as tests/xvfb-run.sh
# sets up when xauth is there.
testConstraint send [expr {![catch {send [tk appname] {set ok_send 1}}]}]

# click_widget --
#
#	Clicks the pointer on a window of the program, at a point given
#	relative to its top-left corner (default: its middle).

proc click_widget {app path {dx ""} {dy ""}} {
    lassign [send $app [list apply {{w} {
	list [winfo rootx $w] [winfo rooty $w] [winfo width $w] [winfo height $w]
    }} $path]] x y width height
    if {$dx eq ""} {
	set dx [expr {$width / 2}]
	set dy [expr {$height / 2}]
    }
    exec xdotool mousemove [expr {$x + $dx}] [expr {$y + $dy}] click 1
}

# click_menu --
#
#	Opens a menu of the program's menu bar and clicks one of its entries.

proc click_menu {app menubutton index} {
    click_widget $app $menubutton
    wait_for "\[send [list $app] {winfo ismapped $menubutton.menu}\]"
    set y [send $app [list $menubutton.menu yposition $index]]
    click_widget $app $menubutton.menu 10 [expr {$y + 5}]
}

# value_code --
#
#	The percent code (rounded half up) of a value "archive value"
#	gives at the product's precision, or the word as it is.

proc value_code {value} {
    if {[string is double -strict $value]} {
	return [expr {int(floor($value + 0.5))}]
    }
    return $value
}
