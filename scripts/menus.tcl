# menus.tcl --
#
#	The entries of the main window's menus, File, View and Help, in one
#	table and in the order they are offered: the bundled viewer's first
#	entries, then those of the parts.  The menu bar and its three menus
#	are nivora.tcl's; this script, sourced after every part, adds their
#	entries and makes the menus of their cascades.  It is the top of the
#	viewer: it calls into the parts, and none calls into it.  The parts
#	enable, disable and relabel their entries by label; a build without
#	a part's means disables its entries here and says so in a last entry.

# The entries, in order, one row each: the menu (under .mbar: file, view,
# help, and their cascades, e.g. view.map), the kind of entry, its label
# and its options.  A "menu" row makes a cascade's menu, its options
# those of the menu; a "radiobuttons" row adds a radio button for each
# value and label of the dict in the variable it names.
namespace eval ::nivora::menus {}
set ::nivora::menus::ENTRIES {
    file	command	Quit	{-command file_quit -accelerator Ctrl+Q}
    view	command	Prev	{-command view_prev -accelerator {Page Up}}
    view	command	Next	{-command view_next -accelerator {Page Down}}
    view	command	First	{-command view_first -accelerator Home}
    view	command	Last	{-command view_last -accelerator End}
    view	command	Cycle	{-command cycle -accelerator {}}
    view	command	{Show Grid}	{-command view_grid -accelerator G}
    view	separator	{}	{}
    view	cascade	{Cycle Speed}	{-menu .mbar.view.menu.speed}
    view.speed	menu	{}	{}
    view.speed	radiobuttons	::nivora::main::CYCLE_SPEED_LABELS
	{-variable ::nivora::main::cycle_speed}
    view	cascade	{Cycle Over}	{-menu .mbar.view.menu.over}
    view.over	menu	{}	{}
    view.over	radiobuttons	::nivora::main::CYCLE_OVER_LABELS
	{-variable ::nivora::main::cycle_over}
    help	command	Legend	{-command help_legend}
    help	command	Metadata	{-command help_metadata}
    help	command	Version	{-command help_version}

    file	separator	{}	{}
    file	command	{Open Data...}	{-command ::nivora::data::file_open_data}
    file	command	{Open Data Files...}
	{-command ::nivora::data::file_open_files}
    file.sample	menu	{}	{}
    file	cascade	{Open Sample Data}	{-menu .mbar.file.menu.sample}
    file.sample	command	{Arctic Ocean and adjoining seas}
	{-command {::nivora::data::file_open_sample N}}
    file.sample	command	{Southern Ocean and Antarctica}
	{-command {::nivora::data::file_open_sample S}}
    file	separator	{}	{}
    file	command	{Save Map Image...}
	{-command {::nivora::export::file_save_map ::nivora::map::view}}
    file	command	{Save Values...}
	{-command ::nivora::export::file_save_values}
    view	separator	{}	{}
    view	command	{Point Record}
	{-command ::nivora::record::view -state disabled}
    view	command	{Extent and Area}
	{-command ::nivora::extent::view -state disabled}

    view	separator	{}	{}
    view.map	menu	{}	{}
    view	cascade	Map	{-menu .mbar.view.menu.map}
    view.map	radiobutton	Concentration	{-variable ::nivora::map::mode
	-value concentration -command ::nivora::map::mode_changed}
    view.map	radiobutton	Anomaly	{-variable ::nivora::map::mode
	-value anomaly -command ::nivora::map::mode_changed -state disabled}
    view.map	radiobutton	Difference	{-variable ::nivora::map::mode
	-value difference -command ::nivora::map::mode_changed
	-state disabled}
    view.map	separator	{}	{}
    view.map.reference	menu	{}	{}
    view.map	cascade	{Reference Year}
	{-menu .mbar.view.menu.map.reference}
    view.map.range	menu	{}	{}
    view.map	cascade	Range	{-menu .mbar.view.menu.map.range}
    view.map.range	radiobutton	"\u00b110 points"	{-variable ::nivora::map::range
	-value 10 -command ::nivora::map::mode_changed}
    view.map.range	radiobutton	"\u00b125 points"	{-variable ::nivora::map::range
	-value 25 -command ::nivora::map::mode_changed}
    view.map.range	radiobutton	"\u00b150 points"	{-variable ::nivora::map::range
	-value 50 -command ::nivora::map::mode_changed}
    view.map.range	radiobutton	"\u00b1100 points"	{-variable ::nivora::map::range
	-value 100 -command ::nivora::map::mode_changed}
    view.colours	menu	{}	{}
    view	cascade	{Colour Map}
	{-menu .mbar.view.menu.colours -state disabled}
    view.colours	radiobutton	Ramp	{-variable ::nivora::shown(colours)
	-value ramp -command {::nivora::map::mode_changed; help_data_changed}}
    view.colours	radiobutton	Viridis	{-variable ::nivora::shown(colours)
	-value viridis -command {::nivora::map::mode_changed; help_data_changed}}
    view.colours	radiobutton	Cividis	{-variable ::nivora::shown(colours)
	-value cividis -command {::nivora::map::mode_changed; help_data_changed}}
    view.colours	radiobutton	{Sea Ice}	{-variable ::nivora::shown(colours)
	-value sea-ice -command {::nivora::map::mode_changed; help_data_changed}}
    view.colours	separator	{}	{}
    view.colours	radiobutton	{Anomaly: Blue-White-Red}
	{-variable ::nivora::map::diverging -value blue-white-red
	-command ::nivora::map::mode_changed}
    view.colours	radiobutton	{Anomaly: Blue-Grey-Red (RGB)}
	{-variable ::nivora::map::diverging -value blue-red
	-command ::nivora::map::mode_changed}
    view	checkbutton	{Median Ice Edge 1981-2010}
	{-variable ::nivora::map::show_median
	-command ::nivora::map::overlays_changed}
    view	checkbutton	{Ice Edge (15%)}	{-variable ::nivora::map::show_contour
	-command ::nivora::map::overlays_changed}
    view	checkbutton	{Grid Labels}	{-variable ::nivora::map::show_labels
	-command ::nivora::map::grid_changed}
    view	checkbutton	{Colour Bar}	{-variable ::nivora::map::show_bar
	-command ::nivora::map::bar_toggle}
    view	command	{Zoom In}	{-accelerator + -command {::nivora::map::zoom_by 1}}
    view	command	{Zoom Out}
	{-accelerator - -command {::nivora::map::zoom_by -1}}
    view	command	{Reset Zoom}	{-accelerator 0 -command ::nivora::map::reset}
    file	separator	{}	{}
    file	command	{Save Map as GeoTIFF...}
	{-command {::nivora::map::save geotiff} -state disabled}
    file	command	{Save Map as NetCDF...}
	{-command {::nivora::map::save netcdf} -state disabled}
    file	command	{Save Animation as GIF...}
	{-command ::nivora::map::save_animation -state disabled}
    view.map	separator	{}	{}
    view.map	radiobutton	{Trend per Decade}	{-variable ::nivora::map::mode
	-value trend -command ::nivora::map::mode_changed -state disabled}
    view.map	checkbutton	{Trend of the Annual Mean}
	{-variable ::nivora::map::trend_annual
	-command ::nivora::map::mode_changed}
    view.map	separator	{}	{}
    view.map	radiobutton	{Ice Season}	{-variable ::nivora::map::mode
	-value season -command ::nivora::map::mode_changed -state disabled}
    view.map	checkbutton	{Ice Season Anomaly}
	{-variable ::nivora::map::season_anomaly
	-command ::nivora::map::mode_changed}

    view	command	{Daily Extent}	{-command ::nivora::daily::view}

    file	separator	{}	{}
    file	command	{Files Not Read...}
	{-command ::nivora::data::file_files_not_read -state disabled}
    file	command	{Get Data...}	{-command ::nivora::getdata::file_get_data}
    view	command	{Other Hemisphere}
	{-command ::nivora::data::view_other_hemisphere -state disabled
	-accelerator H}
    view	command	{Go To Location...}
	{-command ::nivora::data::view_go_to -accelerator L}
    view.period	menu	{}	{-background blue -foreground white}
    view	cascade	{Climatology Period}	{-menu .mbar.view.menu.period}
    view.period	radiobutton	1981-2010	{-variable ::nivora::stats::period
	-value 1981-2010 -command ::nivora::stats::period_changed}
    view.period	radiobutton	1991-2020	{-variable ::nivora::stats::period
	-value 1991-2020 -command ::nivora::stats::period_changed}
}

# menus_build --
#
#	Adds the entries of the table above to the menus of the menu bar,
#	making the menus of the cascades.

proc menus_build {} {
    foreach {name kind label options} $::nivora::menus::ENTRIES {
	set m .mbar.[regsub {^[^.]+} $name {&.menu}]
	switch -- $kind {
	    menu {
		menu $m -tearoff false {*}$options
	    }
	    radiobuttons {
		dict for {value text} [set $label] {
		    $m add radiobutton -label $text -value $value {*}$options
		}
	    }
	    separator {
		$m add separator
	    }
	    default {
		$m add $kind -label $label {*}$options
	    }
	}
    }
}

menus_build

# A program without the real-data part or the renderer of saved images
# (the Windows program carries neither) keeps their entries in place,
# disabled, and says at the end of the File menu what it lacks.
set lacking {}
if {![real_data_readable]} {
    foreach label {"Open Data..." "Open Data Files..."} {
	.mbar.file.menu entryconfigure $label -state disabled
    }
    lappend lacking "reading real data"
    # Get Data checks each file it fetches with the real-data part.
    .mbar.file.menu entryconfigure "Get Data..." -state disabled
    lappend lacking "getting data"
}
if {[module_find canvas_render] eq ""} {
    .mbar.file.menu entryconfigure "Save Map Image..." -state disabled
    lappend lacking "saving map images"
}
if {[llength $lacking] > 0} {
    .mbar.file.menu add separator
    .mbar.file.menu add command -state disabled \
	    -label "Not in this build: [join $lacking {, }]"
}
unset lacking
