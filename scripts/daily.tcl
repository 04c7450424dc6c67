# daily.tcl --
#
#	The daily extent chart: every year's daily extent (or area) drawn
#	over the day of the year, against the climatology of the period
#	chosen (1981-2010 unless 1991-2020 is) of each
#	day, the median with its interquartile and interdecile bands or the
#	mean with two standard deviations either side.  Years are chosen
#	from a list, a decade at a time if wished; the year shown in the
#	main window (else the last year held) is drawn heavier.  The chart
#	may start at any month, zooms to a range of days dragged out with
#	the mouse, names the values under the pointer, and a click on a
#	year's line shows that day's map in the main window.  A missing day
#	is a gap in its line, never joined across.
#
#	The daily values come from the archive's daily fields when it holds
#	some (archive daily-extent), and from the published daily extent
#	table of the sea-ice index, opened from the window, which is drawn
#	beside them or on its own.  The statistics, the cutting into
#	years, and the points and range of the years' lines are done
#	natively (the daily command).
#
#	Its procedures and state fill the namespace ::nivora::daily.
#	Sourced by nivora.tcl after extent.tcl.

namespace eval ::nivora::daily {
    # Colours of the chart: the reference bands, the median or mean, the
    # year shown.  The published values of a year are drawn dashed in the
    # year's colour.
    variable COLOURS {
	outer #dcdcdc  inner #b8b8b8  centre gray35  shown black
    }
    # A hue for each last digit of a year; older decades are lighter, so
    # that years stay apart and decades read as groups.
    variable HUES [list #1f77b4 #ff7f0e #2ca02c #9467bd #8c564b]
    lappend HUES #e377c2 #17becf #808000 #d62728 #393b79
    # The most years named in the chart's key; with more, only the year
    # shown is named.
    variable KEYS 12
    # The first slot of each month in the leap calendar, and the end.
    variable SLOT_OF_MONTH {0 31 60 91 121 152 182 213 244 274 305 335 366}
    # The months' names along the chart and in the Start menu.
    variable MONTHS {Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec}

    # The window's state, by key:
    #   quantity	extent or area
    #   method	median (median, quartiles and deciles) or mean (mean
    #		and two standard deviations)
    #   start	the chart's first month, 1 to 12
    #   zoom	{first last} slots shown, empty for the whole year
    #   years	the years chosen, in the year list's order
    #   published	1 to draw the published table's values
    variable state
    array set state {
	quantity extent method median start 1 zoom {} years {} published 1
    }
    # The name of the start month, shown by the Start menu.
    variable start_name
    # What the chart is drawn from, made afresh when the data, the
    # quantity or the start month changes: seasons (daily seasons of the
    # series), climatology (daily climatology, rotated to the start
    # month), published (seasons of the published table), key (what they
    # were made for).
    variable data [dict create key {}]
    # What the chart's data is cut from, whatever the start month: the
    # series, the published table's series and the climatology from
    # 1 January, with the key they were made for (see base).
    variable base [dict create key {}]
    # The published table read, a dict of daily published.
    variable published_table {}
    # The chart's scale (chart_axes), empty when nothing is drawn.
    variable chart_scale {}
    # Where a press on the chart began.
    variable press {}
    # The canvas the chart is being drawn on (the window's, or the
    # off-screen one of a saved image).
    variable canvas .daily.plot
}

# ::nivora::daily::view --
#
#	View, Daily Extent: opens the daily extent chart, or brings it to
#	the front.

proc ::nivora::daily::view {} {
    if {![winfo exists .daily]} {
	build
    }
    raise .daily
    refresh
}

# ::nivora::daily::build --
#
#	Builds the daily extent window.

proc ::nivora::daily::build {} {
    variable MONTHS
    set w .daily
    toplevel $w
    wm title $w "Daily Extent"

    frame $w.controls
    foreach {value text} {extent Extent area Area} {
	radiobutton $w.controls.$value -text $text -value $value \
		-variable ::nivora::daily::state(quantity) \
		-command ::nivora::daily::refresh
	pack $w.controls.$value -side left
    }
    foreach {value text} {median "Median, 25-75%, 10-90%" \
	    mean "Mean \u00b1 2 SD"} {
	radiobutton $w.controls.$value -text $text -value $value \
		-variable ::nivora::daily::state(method) \
		-command ::nivora::daily::draw
	pack $w.controls.$value -side left -padx {8 0}
    }
    label $w.controls.startlabel -text "Start:"
    tk_optionMenu $w.controls.start ::nivora::daily::start_name {*}$MONTHS
    set menu [$w.controls.start cget -menu]
    for {set i 0} {$i < 12} {incr i} {
	$menu entryconfigure $i \
		-command [list ::nivora::daily::set_start [expr {$i + 1}]]
    }
    checkbutton $w.controls.published -text "Published" \
	    -variable ::nivora::daily::state(published) \
	    -command ::nivora::daily::draw
    button $w.controls.open -text "Open Published..." \
	    -command ::nivora::daily::open_published
    pack $w.controls.startlabel $w.controls.start -side left -padx {8 0}
    # The region of the series: the same choice as the Extent and Area
    # window's, for the daily files held.
    ::nivora::map::region_selector $w.controls
    pack $w.controls.open $w.controls.published -side right

    frame $w.years
    label $w.years.title -text "Years"
    listbox $w.years.list -selectmode extended -exportselection false \
	    -height 16 -width 10 -yscrollcommand [list $w.years.scroll set]
    scrollbar $w.years.scroll -command [list $w.years.list yview]
    frame $w.years.decades
    button $w.years.none -text "None" -command {::nivora::daily::choose {}}
    pack $w.years.title -side top
    pack $w.years.none -side bottom -fill x
    pack $w.years.decades -side bottom -fill x
    pack $w.years.scroll -side right -fill y
    pack $w.years.list -side left -fill both -expand true
    bind $w.years.list <<ListboxSelect>> ::nivora::daily::list_chosen

    label $w.info -justify left -anchor w
    label $w.point -justify left -anchor w -font TkFixedFont
    canvas $w.plot -width 760 -height 400 -background white
    frame $w.buttons
    button $w.buttons.reset -text "Reset Zoom" \
	    -command ::nivora::daily::reset_zoom
    button $w.buttons.csv -text "Save CSV..." \
	    -command ::nivora::daily::save_csv
    button $w.buttons.png -text "Save Image..." \
	    -command {::nivora::export::chart_save .daily.plot \
		::nivora::daily::chart "Save Daily Extent"}
    button $w.buttons.close -text "Close" -command {destroy .daily}
    pack $w.buttons.close $w.buttons.png $w.buttons.csv -side right \
	    -padx 4 -pady 4
    pack $w.buttons.reset -side left -padx 4 -pady 4
    pack $w.controls -side top -fill x -padx 8 -pady 4
    pack $w.info -side top -fill x -padx 8
    pack $w.buttons -side bottom -fill x
    pack $w.point -side bottom -fill x -padx 8
    pack $w.years -side right -fill y -padx {0 8} -pady 4
    pack $w.plot -side top -fill both -expand true

    bind $w.plot <Configure> ::nivora::daily::draw
    bind $w.plot <Motion> {::nivora::daily::pointer %x %y}
    bind $w.plot <Leave> {.daily.point configure -text ""}
    bind $w.plot <ButtonPress-1> {::nivora::daily::press_at %x %y}
    bind $w.plot <B1-Motion> {::nivora::daily::drag %x}
    bind $w.plot <ButtonRelease-1> {::nivora::daily::release %x %y}
    bind $w <<RegionShown>> ::nivora::daily::refresh
    bind $w <<PeriodChanged>> ::nivora::daily::refresh
}

# ::nivora::daily::series --
#
#	Returns the daily series of the archive for a quantity, a flat list
#	YYYY-MM-DD VALUE ..., empty when the archive holds no days.
#
# Arguments:
#	quantity	extent or area.

proc ::nivora::daily::series {quantity} {
    variable state
    if {![::nivora::real]
	    || [catch {archive days} days] || [llength $days] == 0} {
	return {}
    }
    set series {}
    foreach {date extent area} [archive daily-extent \
	    {*}[::nivora::map::region_options]] {
	lappend series $date [expr {$quantity eq "area" ? $area : $extent}]
    }
    return $series
}

# ::nivora::daily::rotate --
#
#	Returns the 366 slots of a climatology rotated to start at a month.
#
# Arguments:
#	slots	The slots from 1 January.
#	start	The first month, 1 to 12.

proc ::nivora::daily::rotate {slots start} {
    variable SLOT_OF_MONTH
    set first [lindex $SLOT_OF_MONTH [expr {$start - 1}]]
    concat [lrange $slots $first end] [lrange $slots 0 [expr {$first - 1}]]
}

# ::nivora::daily::refresh --
#
#	Makes the chart's data afresh when what it rests on has changed,
#	fills the year list, and draws.

proc ::nivora::daily::refresh {} {
    variable state
    variable data
    if {![winfo exists .daily]} {
	return
    }
    set key [list $state(quantity) $state(start) \
	    [::nivora::map::region_options] [::nivora::stats::period] \
	    [expr {[::nivora::real] ? [archive info] : ""}]]
    if {[dict get $data key] eq $key} {
	draw
	return
    }
    set base [base $state(quantity) [lreplace $key 1 1]]
    set data [dict create key $key source [dict get $base source] \
	    seasons [daily seasons [dict get $base series] \
		    -start $state(start)] \
	    climatology [rotate [dict get $base climatology] $state(start)] \
	    published {}]
    if {[dict get $base published] ne ""} {
	dict set data published \
		[daily seasons [dict get $base published] -start $state(start)]
    }
    # Filling the year list chooses the years again, which draws.
    fill_years
}

# ::nivora::daily::base --
#
#	Returns what the chart's data is cut from, the same whatever the
#	start month: a dict of source (computed or published), series (the
#	daily series drawn, a flat list YYYY-MM-DD VALUE ...), published
#	(the published table's series drawn beside it, empty for none) and
#	climatology (its daily climatology from 1 January).  Made afresh
#	when its key changes, or when the data or the published table is
#	replaced.
#
# Arguments:
#	quantity	extent or area.
#	key		What it is made for, all but the start month.

proc ::nivora::daily::base {quantity key} {
    variable base
    variable published_table
    if {[dict get $base key] eq $key} {
	return $base
    }
    set series [series $quantity]
    set published {}
    if {[dict exists $published_table series]
	    && [published_fits $series]} {
	foreach {date extent missing} [dict get $published_table series] {
	    lappend published $date $extent
	}
    }
    set source computed
    if {$series eq "" && $quantity eq "extent"} {
	set series $published
	set source published
    }
    if {$source ne "computed" || $quantity ne "extent"} {
	set published {}
    }
    set base [dict create key $key source $source series $series \
	    published $published climatology [daily climatology $series \
		-period [::nivora::stats::period]]]
    return $base
}

# ::nivora::daily::published_fits --
#
#	Whether the published table read may be drawn with a series of the
#	archive: it is of the same hemisphere (as its name says), or no
#	series is held.
#
# Arguments:
#	series	The archive's daily series, empty without days.

proc ::nivora::daily::published_fits {series} {
    variable published_table
    set pole [dict get $published_table hemisphere]
    if {$series eq "" || $pole eq ""} {
	return 1
    }
    expr {$pole eq [dict get [archive info] hemisphere]}
}

# ::nivora::daily::fill_years --
#
#	Fills the year list and the decade buttons from the data; keeps
#	the years chosen that are still held, else chooses the last three.

proc ::nivora::daily::fill_years {} {
    variable state
    variable data
    set list .daily.years.list
    set years [lsort -integer [dict keys [dict get $data seasons]]]
    $list delete 0 end
    foreach y $years {
	$list insert end [year_label $y]
    }
    set kept {}
    foreach y $state(years) {
	if {$y in $years} {
	    lappend kept $y
	}
    }
    if {$kept eq ""} {
	set kept [lrange $years end-2 end]
    }
    # The decade buttons stay when their decades do (a new start month).
    set decades [lsort -unique -integer [lmap y $years {expr {$y / 10 * 10}}]]
    set buttons [lmap d $decades {set d .daily.years.decades.d$d}]
    if {[winfo children .daily.years.decades] ne $buttons} {
	foreach b [winfo children .daily.years.decades] {
	    destroy $b
	}
	set i 0
	foreach d $decades {
	    button .daily.years.decades.d$d -text "${d}s" -padx 1 -pady 0 \
		    -command [list ::nivora::daily::toggle_decade $d]
	    grid .daily.years.decades.d$d -row [expr {$i / 3}] \
		    -column [expr {$i % 3}] -sticky ew
	    incr i
	}
    }
    choose $kept
}

# ::nivora::daily::year_label --
#
#	Returns how the chart names a year: the year, or the two years a
#	season spans when the chart starts after January.

proc ::nivora::daily::year_label {year} {
    variable state
    if {$state(start) == 1} {
	return $year
    }
    format %d/%02d $year [expr {($year + 1) % 100}]
}

# ::nivora::daily::choose --
#
#	Chooses the years drawn, marks them in the year list and draws.
#
# Arguments:
#	years	The years.

proc ::nivora::daily::choose {years} {
    variable state
    variable data
    set list .daily.years.list
    set all [lsort -integer [dict keys [dict get $data seasons]]]
    $list selection clear 0 end
    set state(years) {}
    foreach y $all {
	if {$y in $years} {
	    $list selection set [lsearch -exact $all $y]
	    lappend state(years) $y
	}
    }
    if {$state(years) ne ""} {
	$list see [lsearch -exact $all [lindex $state(years) end]]
    }
    draw
}

# ::nivora::daily::list_chosen --
#
#	The year list's selection changed: draws the years selected.

proc ::nivora::daily::list_chosen {} {
    variable data
    set all [lsort -integer [dict keys [dict get $data seasons]]]
    choose [lmap i [.daily.years.list curselection] {lindex $all $i}]
}

# ::nivora::daily::toggle_decade --
#
#	Adds a decade's years to those chosen, or takes them away when all
#	are chosen already.
#
# Arguments:
#	decade	Its first year, e.g. 1980.

proc ::nivora::daily::toggle_decade {decade} {
    variable state
    variable data
    set members [lmap y [dict keys [dict get $data seasons]] {
	expr {$y / 10 * 10 == $decade ? $y : [continue]}
    }]
    set missing [lmap y $members {expr {$y in $state(years) ? [continue] : $y}}]
    if {$missing eq ""} {
	choose [lmap y $state(years) {
	    expr {$y in $members ? [continue] : $y}
	}]
    } else {
	choose [concat $state(years) $missing]
    }
}

# ::nivora::daily::set_start --
#
#	Starts the chart at another month.
#
# Arguments:
#	month	1 to 12.

proc ::nivora::daily::set_start {month} {
    variable state
    variable start_name
    variable MONTHS
    variable data
    variable chart_scale
    set state(start) $month
    set state(zoom) {}
    set start_name [lindex $MONTHS [expr {$month - 1}]]
    # The Start menu's new name may change the window's width, and so
    # the chart's: that is laid out first, with the old chart taken
    # away, so that the chart is drawn once, at its final size.
    if {[winfo exists .daily]} {
	dict set data key {}
	.daily.plot delete all
	set chart_scale {}
	update idletasks
    }
    refresh
}

# ::nivora::daily::highlighted --
#
#	Returns the year drawn heavier: the season of the day shown in the
#	main window when it is held, else the last year held; empty
#	without data.

proc ::nivora::daily::highlighted {} {
    variable data
    variable state
    set years [lsort -integer [dict keys [dict get $data seasons]]]
    set shown ""
    if {[::nivora::year] ne ""} {
	set shown [::nivora::year]
	if {[info commands ::nivora::month_number] ne ""
		&& [::nivora::month_number] < $state(start)} {
	    incr shown -1
	}
    }
    if {$shown ne "" && $shown in $years} {
	return $shown
    }
    lindex $years end
}

# ::nivora::daily::colour --
#
#	Returns the colour of a year's line: its digit's hue, lightened by
#	by 15% for each decade before the last one held.
#
# Arguments:
#	year	The year.
#	last	The last year held.

proc ::nivora::daily::colour {year last} {
    variable HUES
    set hue [lindex $HUES [expr {$year % 10}]]
    set age [expr {min(3, $last / 10 - $year / 10)}]
    set f [expr {0.15 * $age}]
    scan $hue #%2x%2x%2x r g b
    format #%02x%02x%02x {*}[lmap c [list $r $g $b] {
	expr {round($c + (255 - $c) * $f)}
    }]
}

# ::nivora::daily::range --
#
#	Returns the slots shown, {first last}.

proc ::nivora::daily::range {} {
    variable state
    if {$state(zoom) ne ""} {
	return $state(zoom)
    }
    return {0 365}
}

# ::nivora::daily::axes --
#
#	Draws the chart's axes: the months along the bottom (their first
#	days ticked, their names between), values up the side.  Returns
#	the scale (as chart_axes does).
#
# Arguments:
#	first last	The slots shown.
#	ymin ymax	The values' range, in millions of km^2.

proc ::nivora::daily::axes {first last ymin ymax} {
    variable state
    variable SLOT_OF_MONTH
    variable MONTHS
    variable canvas
    set c $canvas
    variable data
    variable ::nivora::data::HEMISPHERE_NAMES
    set what [expr {$state(quantity) eq "area" ? "Area" : "Extent"}]
    set hemisphere [dict get $HEMISPHERE_NAMES [::nivora::hemisphere]]
    set region [expr {[dict get $data source] eq "published"
	    ? "whole hemisphere" : [::nivora::export::region_text \
	    [::nivora::map::region_options]]}]
    set scale [::nivora::chart::axes $c $first $last $ymin $ymax "" \
	    "$what (million km\u00b2)" "$hemisphere daily sea-ice\
	    [string tolower $what], $region, from\
	    [lindex $MONTHS [expr {$state(start) - 1}]]"]
    # The numeric ticks of the horizontal axis give way to the months.
    set y1 [dict get $scale y1]
    foreach item [$c find withtag axes] {
	set coords [$c coords $item]
	if {[llength $coords] == 2 && [lindex $coords 1] > $y1} {
	    $c delete $item
	} elseif {[$c type $item] eq "line" && [llength $coords] == 4
		&& abs([lindex $coords 1] - $y1) < 0.5
		&& [lindex $coords 3] > $y1 + 0.5} {
	    $c delete $item
	}
    }
    # The source line, which went with the ticks.
    $c create text [font measure TkDefaultFont 0] [expr {[dict get $scale y1]
	    + 3.6 * [font metrics TkDefaultFont -linespace] - 3}] -anchor sw \
	    -text "Source: [day_source_text]; drawn by\
	    [::nivora::export::program_text]" -fill $::nivora::chart::NOTE_COLOUR \
	    -tags axes
    set start [lindex $SLOT_OF_MONTH [expr {$state(start) - 1}]]
    for {set m 0} {$m < 12} {incr m} {
	set a [expr {([lindex $SLOT_OF_MONTH $m] - $start + 366) % 366}]
	set b [expr {$a + [lindex $SLOT_OF_MONTH [expr {$m + 1}]] \
		- [lindex $SLOT_OF_MONTH $m]}]
	if {$a >= $first && $a <= $last} {
	    set x [lindex [::nivora::chart::point $scale $a 0] 0]
	    $c create line $x $y1 $x [expr {$y1 + 6}] -tags axes
	}
	# A month is named where a week of it at least is shown.
	set middle [expr {(max($a, $first) + min($b, $last)) / 2.0}]
	if {min($b, $last) - max($a, $first) >= 7} {
	    set x [lindex [::nivora::chart::point $scale $middle 0] 0]
	    $c create text $x [expr {$y1 + 5}] -anchor n -tags axes \
		    -text [lindex $MONTHS $m]
	}
    }
    return $scale
}

# ::nivora::daily::values_range --
#
#	Returns {min max} of what is drawn between two slots, in millions
#	of km^2, widened to whole millions.

proc ::nivora::daily::values_range {first last lines} {
    variable data
    set values {}
    foreach slot [lrange [dict get $data climatology] $first $last] {
	lassign $slot years median p10 p25 p75 p90 mean sd
	lappend values {*}$p10 {*}$p90
	if {$sd ne ""} {
	    lappend values [expr {$mean - 2 * $sd}] [expr {$mean + 2 * $sd}]
	}
    }
    lappend values {*}[daily range $lines $first $last]
    if {$values eq ""} {
	return {0 1}
    }
    list [expr {floor([tcl::mathfunc::min {*}$values] / 1e6)}] \
	    [expr {ceil([tcl::mathfunc::max {*}$values] / 1e6)}]
}

# ::nivora::daily::band --
#
#	Draws a band of the climatology between two of its statistics.
#
# Arguments:
#	scale	The chart's scale.
#	first last	The slots shown.
#	low high	Indices of the statistics in a slot's list; for the
#		mean band, "mean-2" and "mean+2".
#	colour	The band's colour.

proc ::nivora::daily::band {scale first last low high colour} {
    variable data
    variable canvas
    set c $canvas
    set upper {}
    set lower {}
    set x $first
    foreach slot [lrange [dict get $data climatology] $first $last] {
	lassign [statistic $slot $low] a
	lassign [statistic $slot $high] b
	if {$a ne "" && $b ne ""} {
	    lappend upper {*}[::nivora::chart::point $scale $x [expr {$b / 1e6}]]
	    set lower [linsert $lower 0 {*}[::nivora::chart::point $scale $x \
		    [expr {$a / 1e6}]]]
	} else {
	    # A day without a climatology ends the band: never joined
	    # across it.
	    if {[llength $upper] >= 4} {
		$c create polygon {*}$upper {*}$lower -fill $colour -tags band
	    }
	    set upper {}
	    set lower {}
	}
	incr x
    }
    if {[llength $upper] >= 4} {
	$c create polygon {*}$upper {*}$lower -fill $colour -tags band
    }
}

# ::nivora::daily::statistic --
#
#	Returns one statistic of a climatology slot {years median p10 p25
#	p75 p90 mean sd}, by name: median, p10, p25, p75, p90, mean,
#	mean-2 and mean+2 (two standard deviations below and above).

proc ::nivora::daily::statistic {slot name} {
    lassign $slot years median p10 p25 p75 p90 mean sd
    switch -- $name {
	mean-2 - mean+2 {
	    if {$mean eq "" || $sd eq ""} {
		return ""
	    }
	    return [expr {$name eq "mean-2" ? $mean - 2 * $sd : $mean + 2 * $sd}]
	}
	default {
	    return [set $name]
	}
    }
}

# ::nivora::daily::runs --
#
#	Draws a year's runs of days as lines (a run of one day as a dot).
#
# Arguments:
#	scale	The chart's scale.
#	runs	The runs, as daily seasons gives them.
#	first last	The slots shown.
#	colour width	The line's.
#	tags	The items' tags.
#	args	Further options of the lines, e.g. -dash.

proc ::nivora::daily::runs {scale runs first last colour width tags args} {
    variable canvas
    set c $canvas
    set ax [dict get $scale ax]
    set bx [dict get $scale bx]
    set ay [expr {[dict get $scale ay] / 1e6}]
    set by [dict get $scale by]
    foreach points [daily points $runs $first $last $ax $bx $ay $by] {
	if {[llength $points] >= 4} {
	    $c create line $points -fill $colour -width $width -tags $tags \
		    {*}$args
	} elseif {[llength $points] == 2} {
	    lassign $points px py
	    $c create oval [expr {$px - 1}] [expr {$py - 1}] [expr {$px + 1}] \
		    [expr {$py + 1}] -outline $colour -fill $colour -tags $tags
	}
    }
}

# ::nivora::daily::draw --
#
#	Draws the chart and its text from the chart's data.

proc ::nivora::daily::draw {} {
    variable data
    variable chart_scale
    if {![winfo exists .daily] || [dict get $data key] eq ""} {
	return
    }
    .daily.plot delete all
    set chart_scale {}
    if {[dict size [dict get $data seasons]] == 0} {
	.daily.info configure -text "No daily data held: open daily files,\
		or the published daily extent table (Open Published...)."
	return
    }
    set chart_scale [chart .daily.plot]
    write_info
}

# ::nivora::daily::chart --
#
#	Draws the chart from its data on a canvas, to its size (the
#	window's, or the off-screen one of chart_save).  Returns its scale.
#
# Arguments:
#	c	The canvas.

proc ::nivora::daily::chart {c} {
    variable state
    variable data
    variable COLOURS
    variable canvas
    $c delete all
    set seasons [dict get $data seasons]
    if {[dict size $seasons] == 0} {
	return {}
    }
    set canvas $c
    set code [catch {chart_items $c $seasons} scale options]
    set canvas .daily.plot
    return -options $options $scale
}

# ::nivora::daily::chart_items --
#
#	The items of the chart, on the canvas being drawn on.

proc ::nivora::daily::chart_items {c seasons} {
    variable state
    variable data
    variable COLOURS
    variable KEYS
    lassign [range] first last
    set shown [highlighted]
    set drawn [lsort -unique -integer [concat $state(years) $shown]]
    set lines [lmap y $drawn {dict get $seasons $y}]
    set published [dict get $data published]
    if {$state(published)} {
	foreach y $drawn {
	    if {[dict exists $published $y]} {
		lappend lines [dict get $published $y]
	    }
	}
    }
    lassign [values_range $first $last $lines] ymin ymax
    set scale [axes $first $last $ymin $ymax]

    if {$state(method) eq "median"} {
	band $scale $first $last p10 p90 [dict get $COLOURS outer]
	band $scale $first $last p25 p75 [dict get $COLOURS inner]
	set centre median
    } else {
	band $scale $first $last mean-2 mean+2 \
		[dict get $COLOURS outer]
	set centre mean
    }
    # The median or mean, in runs of days that have it: a day without a
    # climatology is a gap, never joined across (a lone day a dot).
    set xs {}
    set ys {}
    set x $first
    foreach slot [lrange [dict get $data climatology] $first $last] {
	set v [statistic $slot $centre]
	lappend xs $x
	lappend ys [expr {$v eq "" ? "" : $v / 1e6}]
	incr x
    }
    ::nivora::chart::runs $c $scale $xs $ys [list -fill \
	    [dict get $COLOURS centre] -width 2 -dash - -tags centre]

    set last_year [lindex [lsort -integer [dict keys $seasons]] end]
    set key_y [expr {[dict get $scale y2] + 2}]
    foreach y $drawn {
	if {$y == $shown} {
	    set colour [dict get $COLOURS shown]
	    set width 3
	} else {
	    set colour [colour $y $last_year]
	    set width 1.5
	}
	runs $scale [dict get $seasons $y] $first $last $colour $width \
		[list year y$y]
	if {$state(published) && [dict exists $published $y]} {
	    runs $scale [dict get $published $y] $first $last \
		    $colour 1 [list published p$y] -dash -
	}
	if {[llength $drawn] <= $KEYS || $y == $shown} {
	    $c create text [expr {[dict get $scale x2] - 4}] $key_y \
		    -anchor ne -fill $colour -text [year_label $y] \
		    -tags key
	    set key_y [expr {$key_y + [font metrics TkDefaultFont -linespace]}]
	}
    }
    if {[llength $drawn] > $KEYS} {
	$c create text [expr {[dict get $scale x2] - 4}] $key_y -anchor ne \
		-text "[llength $drawn] years" -tags key
    }
    $c raise y$shown
    $c create rectangle 0 0 0 0 -outline gray40 -dash . -tags zoombox
    return $scale
}

# ::nivora::daily::write_info --
#
#	Writes the line above the chart: what is drawn, its reference and
#	the years the climatology rests on.

proc ::nivora::daily::write_info {} {
    variable state
    variable data
    set counts {}
    foreach slot [dict get $data climatology] {
	if {[lindex $slot 0] > 0} {
	    lappend counts [lindex $slot 0]
	}
    }
    set what [expr {$state(quantity) eq "area" ? "Area" : "Extent"}]
    if {[dict get $data source] eq "published"} {
	append what " (the published daily extent table)"
    } elseif {[llength [::nivora::map::region_options]]} {
	append what ", [::nivora::map::region_label]"
    }
    set band [expr {$state(method) eq "median"
	    ? "median, 25-75% and 10-90% of the days"
	    : "mean \u00b1 2 standard deviations"}]
    set period [::nivora::stats::period]
    set medians [lsearch -all -inline -not -exact \
	    [lmap slot [dict get $data climatology] {lindex $slot 1}] ""]
    if {$counts eq ""} {
	set rest "no climatology: no complete day of $period held"
    } elseif {$medians eq ""} {
	set rest "no climatology ([tcl::mathfunc::max {*}$counts] of 30 years)"
    } else {
	set lo [tcl::mathfunc::min {*}$counts]
	set hi [tcl::mathfunc::max {*}$counts]
	set rest "$period $band, resting on\
		[expr {$lo == $hi ? $lo : "$lo to $hi"}] years a day\
		(complete days only, at least 20 of 30 years a day; 29 February\
		given the years without one from their 28 February and 1 March)"
    }
    .daily.info configure -text "$what by day of the year; $rest."
}

# ::nivora::daily::at --
#
#	Returns the slot of the chart under a canvas x, or -1 outside.

proc ::nivora::daily::at {x} {
    variable chart_scale
    if {$chart_scale eq ""} {
	return -1
    }
    lassign [range] first last
    set slot [expr {round(($x - [dict get $chart_scale bx]) \
	    / [dict get $chart_scale ax])}]
    expr {$slot < $first || $slot > $last ? -1 : $slot}
}

# ::nivora::daily::date --
#
#	Returns the YYYY-MM-DD of a slot of a year's season, empty when the
#	year has no such day (29 February of a common year).
#
# Arguments:
#	year	The season's year.
#	slot	The slot counted from the start month, 0 to 365.

proc ::nivora::daily::date {year slot} {
    variable state
    variable SLOT_OF_MONTH
    set start [lindex $SLOT_OF_MONTH [expr {$state(start) - 1}]]
    set s [expr {($slot + $start) % 366}]
    set y [expr {$s >= $start ? $year : $year + 1}]
    for {set m 1} {[lindex $SLOT_OF_MONTH $m] <= $s} {incr m} {}
    set d [expr {$s - [lindex $SLOT_OF_MONTH [expr {$m - 1}]] + 1}]
    set date [format %04d-%02d-%02d $y $m $d]
    # The calendar's own answer: in a common year 29 February reads as
    # 1 March.
    if {$m == 2 && $d == 29 && [clock format [clock scan $date \
	    -format %Y-%m-%d -gmt 1] -format %Y-%m-%d -gmt 1] ne $date} {
	return ""
    }
    return $date
}

# ::nivora::daily::value --
#
#	Returns a year's value at a slot, empty when the day is not held.

proc ::nivora::daily::value {year slot} {
    variable data
    set seasons [dict get $data seasons]
    if {![dict exists $seasons $year]} {
	return ""
    }
    foreach run [dict get $seasons $year] {
	foreach {x v} $run {
	    if {$x == $slot} {
		return $v
	    }
	    if {$x > $slot} {
		break
	    }
	}
    }
    return ""
}

# ::nivora::daily::rank --
#
#	Returns {rank count}: where a value ranks among every year's value
#	of the same slot, 1 the lowest.

proc ::nivora::daily::rank {slot value} {
    variable data
    set below 0
    set count 0
    foreach year [dict keys [dict get $data seasons]] {
	set v [value $year $slot]
	if {$v ne ""} {
	    incr count
	    if {$v < $value} {
		incr below
	    }
	}
    }
    list [expr {$below + 1}] $count
}

# ::nivora::daily::nearest --
#
#	Returns the year drawn whose value at a slot lies nearest to a
#	canvas y, within eight pixels, or the empty string.

proc ::nivora::daily::nearest {slot y} {
    variable state
    variable chart_scale
    set best ""
    set distance 8
    foreach year [lsort -unique -integer [concat $state(years) \
	    [highlighted]]] {
	set v [value $year $slot]
	if {$v eq ""} {
	    continue
	}
	set vy [lindex [::nivora::chart::point $chart_scale $slot [expr {$v / 1e6}]] 1]
	if {abs($vy - $y) <= $distance} {
	    set distance [expr {abs($vy - $y)}]
	    set best $year
	}
    }
    return $best
}

# ::nivora::daily::point_text --
#
#	Returns what the pointer line says of a year at a slot: the date,
#	the value, its anomaly from the median and its rank among the
#	years of that day.

proc ::nivora::daily::point_text {year slot} {
    variable data
    set v [value $year $slot]
    set median [lindex [dict get $data climatology] $slot 1]
    lassign [rank $slot $v] rank count
    set text [format "%s  %.3f million km\u00b2" [date $year $slot] \
	    [expr {$v / 1e6}]]
    if {$median ne ""} {
	append text [format ", %+.3f from the median" \
		[expr {($v - $median) / 1e6}]]
    }
    append text ", rank $rank of $count (1 the lowest)"
}

# ::nivora::daily::pointer --
#
#	Names the values under the pointer: of the line nearest to it, else
#	of the climatology of the day under it.

proc ::nivora::daily::pointer {x y} {
    variable data
    set slot [at $x]
    if {$slot < 0} {
	.daily.point configure -text ""
	return
    }
    set year [nearest $slot $y]
    if {$year ne ""} {
	.daily.point configure -text [point_text $year $slot]
	return
    }
    set c [lindex [dict get $data climatology] $slot]
    set date [string range [date 2000 $slot] 5 end]
    if {[lindex $c 1] eq ""} {
	.daily.point configure -text "$date  no climatology"
    } else {
	.daily.point configure -text [format "%s  median %.3f million\
		km\u00b2 (%d years)" $date [expr {[lindex $c 1] / 1e6}] \
		[lindex $c 0]]
    }
}

# ::nivora::daily::press_at, ::nivora::daily::drag,
# ::nivora::daily::release --
#
#	A press and release at one place is a click: on a line, it shows
#	that day's map in the main window.  A drag along the chart zooms
#	to the days it covers.

proc ::nivora::daily::press_at {x y} {
    variable press
    set press [list $x $y]
}

proc ::nivora::daily::drag {x} {
    variable press
    variable chart_scale
    if {$press eq "" || $chart_scale eq ""} {
	return
    }
    .daily.plot coords zoombox [lindex $press 0] \
	    [dict get $chart_scale y2] $x [dict get $chart_scale y1]
}

proc ::nivora::daily::release {x y} {
    variable state
    variable press
    if {$press eq ""} {
	return
    }
    set x0 [lindex $press 0]
    set press {}
    .daily.plot coords zoombox 0 0 0 0
    if {abs($x - $x0) > 4} {
	set a [at [expr {min($x, $x0)}]]
	set b [at [expr {max($x, $x0)}]]
	lassign [range] first last
	if {$a < 0} {set a $first}
	if {$b < 0} {set b $last}
	if {$b - $a >= 2} {
	    set state(zoom) [list $a $b]
	    draw
	}
	return
    }
    set slot [at $x]
    if {$slot < 0} {
	return
    }
    set year [nearest $slot $y]
    if {$year ne ""} {
	open_day [date $year $slot]
    }
}

# ::nivora::daily::open_day --
#
#	Shows a day's map in the main window, where the viewer can show
#	days.
#
# Arguments:
#	date	YYYY-MM-DD.

proc ::nivora::daily::open_day {date} {
    if {[info commands ::nivora::days::show] ne ""} {
	::nivora::days::show $date
    }
}

# ::nivora::daily::reset_zoom --
#
#	Shows the whole year again.

proc ::nivora::daily::reset_zoom {} {
    variable state
    set state(zoom) {}
    draw
}

# ::nivora::daily::open_published --
#
#	Opens the published daily extent table chosen by the user.

proc ::nivora::daily::open_published {} {
    set path [tk_getOpenFile -parent .daily -title "Open Published Table" \
	    -filetypes {{{CSV table} .csv} {{All files} *}}]
    if {$path eq ""} {
	return
    }
    if {[catch {read_published $path} message]} {
	tk_messageBox -parent .daily -icon error -title "Open Published Table" \
		-message "The table could not be read." -detail $message
    }
}

# ::nivora::daily::read_published --
#
#	Reads a published daily extent table for the chart and draws it.
#
# Arguments:
#	path	The table's file.

proc ::nivora::daily::read_published {path} {
    variable published_table
    variable data
    variable base
    set published_table [daily published $path]
    dict set published_table path $path
    dict set data key {}
    dict set base key {}
    refresh
}

# ::nivora::daily::incomplete_slots --
#
#	The slots from first to last of the season of year that are not
#	among the rows drawn but are days held that the archive calls
#	incomplete for the region shown.
#
# Arguments:
#	year	The season's year.
#	first, last	The slots shown.
#	rows	A dictionary whose keys are the slots drawn.

proc ::nivora::daily::incomplete_slots {year first last rows} {
    set options [::nivora::map::region_options]
    set slots {}
    for {set x $first} {$x <= $last} {incr x} {
	set day [date $year $x]
	if {$day eq "" || [dict exists $rows $x]
		|| [catch {archive extent $day {*}$options} totals]} {
	    continue
	}
	if {[dict get $totals incomplete]} {
	    lappend slots $x
	}
    }
    return $slots
}

# ::nivora::daily::csv --
#
#	Returns every value the chart draws as CSV: comment lines naming
#	what they are, then "series,date,day,value,incomplete" rows: each
#	year drawn (the published values as "published YEAR"), an
#	incomplete day of the year with its value empty, then the
#	climatology's statistics by day ("median", "p25"... dated by month
#	and day), in km^2.

proc ::nivora::daily::csv {} {
    variable state
    variable data
    variable published_table
    variable MONTHS
    lassign [range] first last
    set what [expr {$state(quantity) eq "area" ? "area" : "extent"}]
    set lines [list "Daily $what: [day_source_text]" \
	    "Region: [expr {[dict get $data source] eq "published"
		? "whole hemisphere (the published table)"
		: [::nivora::export::region_text \
		[::nivora::map::region_options]]}]" \
	    "Units: km\u00b2" \
	    "Start month: [lindex $MONTHS [expr {$state(start) - 1}]]; column\
	    day is the slot from 1, the first of the start month (29 February\
	    a slot of its own), column date the day it is in the year named\
	    by series (for the climatology rows, the month and day)"]
    if {[dict get $data source] eq "published"
	    || ($state(published) && [dict exists $published_table path])} {
	lappend lines "Published values: [file tail \
		[dict get $published_table path]]"
    }
    lappend lines "Climatology: [::nivora::stats::period], complete days\
	    only (missing and incomplete days left out), at least 20 of 30\
	    years a day; 29 February given the years without one from the\
	    mean of their 28 February and 1 March"
    lappend lines "Column incomplete: 1 for a day held with more than 5%\
	    of the region's ocean missing (its value left empty), 0 for a\
	    day drawn, empty for the climatology rows"
    set csv [::nivora::export::comment_lines $lines]
    append csv "series,date,day,value,incomplete\n"
    set seasons [dict get $data seasons]
    set published [dict get $data published]
    set computed [expr {[dict get $data source] ne "published"}]
    foreach y [lsort -unique -integer [concat $state(years) \
	    [highlighted]]] {
	foreach {name source} [list $y $seasons "published $y" $published] {
	    if {($name ne $y && !$state(published))
		    || ![dict exists $source $y]} {
		continue
	    }
	    # The year's rows by slot: the values drawn, and the days held
	    # but incomplete, which the chart leaves as gaps.
	    set rows [dict create]
	    foreach run [dict get $source $y] {
		foreach {x v} $run {
		    if {$x >= $first && $x <= $last} {
			dict set rows $x [format "%.0f,0" $v]
		    }
		}
	    }
	    if {$name eq $y && $computed} {
		foreach x [incomplete_slots $y $first $last $rows] {
		    dict set rows $x ",1"
		}
	    }
	    foreach x [lsort -integer [dict keys $rows]] {
		append csv [format "%s,%s,%d,%s\n" $name [date $y $x] \
			[expr {$x + 1}] [dict get $rows $x]]
	    }
	}
    }
    set names [expr {$state(method) eq "median"
	    ? {median p10 p25 p75 p90} : {mean mean-2 mean+2}}]
    foreach name [concat years $names] {
	set x $first
	foreach slot [lrange [dict get $data climatology] $first $last] {
	    set v [expr {$name eq "years" ? [lindex $slot 0]
		    : [statistic $slot $name]}]
	    if {$v ne ""} {
		append csv [format "%s,%s,%d,%.0f,\n" $name \
			[string range [date 2000 $x] 5 end] [expr {$x + 1}] $v]
	    }
	    incr x
	}
    }
    return $csv
}

# ::nivora::daily::day_source_text --
#
#	Returns what the chart's days come from: products, hemisphere and
#	the days held, or the published table.

proc ::nivora::daily::day_source_text {} {
    variable ::nivora::data::HEMISPHERE_NAMES
    variable data
    set info [::nivora::facts]
    if {[dict get $data source] eq "published" || ![dict exists $info days]} {
	return "the sea-ice index's published daily extent table"
    }
    return "[join [dict get $info day_products] {, }],\
	    [dict get $HEMISPHERE_NAMES [dict get $info hemisphere]],\
	    [dict get $info first_day] to [dict get $info last_day]"
}

# ::nivora::daily::save_csv --
#
#	Saves the chart's values as CSV in a file chosen by the user.

proc ::nivora::daily::save_csv {} {
    ::nivora::export::save_as .daily "Save Daily Extent" csv \
	    [list ::nivora::export::write_text_of ::nivora::daily::csv]
}

# ::nivora::daily::data_changed --
#
#	Draws the chart afresh when the data shown in the main window is
#	replaced.

proc ::nivora::daily::data_changed {} {
    variable data
    variable base
    dict set data key {}
    dict set base key {}
    after idle ::nivora::daily::refresh
}

bind . <<DataChanged>> {+::nivora::daily::data_changed}
