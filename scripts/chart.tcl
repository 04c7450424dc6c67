# chart.tcl --
#
#	The charts of the record, extent and daily windows: the frame with
#	its round ticks and source line, the legend, runs of points with
#	gaps, the trend line clipped to the plot, and the scale that turns
#	values into canvas points.  They fill the namespace ::nivora::chart.
#
#	Sourced by nivora.tcl after data.tcl.

# The charts' title font; a Tk font, named as the other windows' fonts.
font create ChartTitleFont {*}[font actual TkDefaultFont] -weight bold

namespace eval ::nivora::chart {
    # The colour of a chart's source line.
    variable NOTE_COLOUR gray30
}

# ::nivora::chart::axes --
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
#	whole_x		1 when the horizontal axis counts whole units (years):
#			its ticks fall on whole numbers only.

proc ::nivora::chart::axes {canvas xmin xmax ymin ymax xtitle ytitle
	{title ""} {source ""} {whole_x 0}} {
    variable NOTE_COLOUR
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
    foreach v [RoundTicks $xmin $xmax $whole_x] {
	set x [expr {$ax * $v + $bx}]
	$canvas create line $x $y1 $x [expr {$y1 + 4}] -tags axes
	$canvas create text $x [expr {$y1 + 5}] -anchor n -text $v -tags axes
    }
    foreach v [RoundTicks $ymin $ymax] {
	set y [expr {$ay * $v + $by}]
	$canvas create line $x1 $y [expr {$x1 - 4}] $y -tags axes
	$canvas create text [expr {$x1 - 5}] $y -anchor e -text $v -tags axes
    }
    $canvas create text [expr {($x1 + $x2) / 2.0}] \
	    [expr {$y1 + 5 + 1.1 * $line}] -anchor n -text $xtitle -tags axes
    $canvas create text $em [expr {$y2 - 0.3 * $line}] -anchor sw \
	    -text $ytitle -tags axes
    $canvas create text $em [expr {$height - 3}] -anchor sw -text $source \
	    -fill $NOTE_COLOUR -tags axes
    dict create ax $ax bx $bx ay $ay by $by x1 $x1 y1 $y1 x2 $x2 y2 $y2 \
	    legend [expr {3 + 1.7 * $line}]
}

# ::nivora::chart::legend --
#
#	Draws a chart's legend in the row that axes keeps for it, under
#	the title: for each entry a sample of its mark and its label.
#	The items carry the tag "legend".
#
# Arguments:
#	canvas	The canvas.
#	scale	The chart's scale.
#	entries	A list of {mark colour label}, the mark "line", "dash",
#		"band" (a wide pale line), "point" (a small square) or
#		"pointline" (a square on a line).

proc ::nivora::chart::legend {canvas scale entries} {
    set em [font measure TkDefaultFont 0]
    set x $em
    set y [dict get $scale legend]
    # The gap between entries narrows where the legend would otherwise
    # run past the chart's right edge.
    set width $em
    foreach entry $entries {
	set width [expr {$width + 3 * $em
		+ [font measure TkDefaultFont [lindex $entry 2]]}]
    }
    set free [expr {[dict get $scale x2] + 2 * $em - $width}]
    set gap [expr {2 * $em}]
    if {[llength $entries] > 1 && $free < $gap * ([llength $entries] - 1)} {
	set gap [expr {max(0.5 * $em, $free / ([llength $entries] - 1))}]
    }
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
	set x [expr {$xb + 0.5 * $em + $gap + [font measure TkDefaultFont $label]}]
    }
}

# ::nivora::chart::runs --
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

proc ::nivora::chart::runs {c scale xs ys options} {
    # The scale's terms taken once: point's sums, inline, for the
    # hundreds of months of a record.
    foreach name {ax bx ay by} {
	set $name [dict get $scale $name]
    }
    # A series' step is its smallest one: where x jumps by more, a point
    # is missing from the series itself, a gap as an empty value is.
    set step ""
    set previous ""
    foreach x $xs {
	if {$previous ne "" && $x > $previous
		&& ($step eq "" || $x - $previous < $step)} {
	    set step [expr {$x - $previous}]
	}
	set previous $x
    }
    set run {}
    set previous ""
    foreach x $xs y $ys {
	if {$y eq "" || ($previous ne "" && $step ne ""
		&& $x - $previous > 1.5 * $step)} {
	    Run $c $run $options
	    set run {}
	}
	if {$y ne ""} {
	    lappend run [expr {$ax * $x + $bx}] [expr {$ay * $y + $by}]
	}
	set previous $x
    }
    Run $c $run $options
}

# ::nivora::chart::Run --
#
#	Draws one run of runs: a line through its canvas points, or a dot
#	for a single point.

proc ::nivora::chart::Run {c run options} {
    if {[llength $run] >= 4} {
	$c create line {*}$run {*}$options
    } elseif {[llength $run] == 2} {
	lassign $run x y
	set colour [expr {[dict exists $options -fill]
		? [dict get $options -fill] : "black"}]
	set tags [expr {[dict exists $options -tags]
		? [dict get $options -tags] : ""}]
	$c create oval [expr {$x - 1.5}] [expr {$y - 1.5}] [expr {$x + 1.5}] \
		[expr {$y + 1.5}] -fill $colour -outline $colour -tags $tags
    }
}

# ::nivora::chart::trend_line --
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

proc ::nivora::chart::trend_line {c scale a b from to lo hi options} {
    set span [::nivora::stats::line_span $a $b $from $to $lo $hi]
    if {$span eq ""} {
	return
    }
    lassign $span xa xb
    $c create line {*}[point $scale $xa [expr {$a * $xa + $b}]] \
	    {*}[point $scale $xb [expr {$a * $xb + $b}]] {*}$options
}

# ::nivora::chart::RoundTicks --
#
#	Returns the tick values of an axis range: multiples of 1, 2 or 5
#	times a power of ten, about five of them.
#
# Arguments:
#	min max	The range.

proc ::nivora::chart::RoundTicks {min max {whole 0}} {
    set raw [expr {($max - $min) / 5.0}]
    set power [expr {10.0 ** floor(log10($raw))}]
    foreach m {1 2 5 10} {
	set step [expr {$m * $power}]
	if {$step >= $raw} break
    }
    if {$whole && $step < 1} {
	set step 1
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

# ::nivora::chart::point --
#
#	Returns the canvas point of a data point on a chart's scale.

proc ::nivora::chart::point {scale x y} {
    list [expr {[dict get $scale ax] * $x + [dict get $scale bx]}] \
	    [expr {[dict get $scale ay] * $y + [dict get $scale by]}]
}

