# map-screenshots.tcl --
#
#	Makes the screenshots of the map for analysis in doc/: the anomaly
#	map of September 2024 with the median ice edge 1981-2010, the
#	month's 15% contour, the labelled grid and the colour bar; a map
#	zoomed to 3x in viridis with the marker and grid; and the extent
#	window restricted to a latitude/longitude box.  On the 46 years of
#	seasonal CDR v4 files of the north that screenshots.tcl writes
#	(mkfixture --season), in the same work folder.  Runs in wish under a
#	private X server (target map-screenshots).
#
# Usage: wish8.6 map-screenshots.tcl NIVORA MKFIXTURE WORK DOC

wm withdraw .
lassign $argv nivora mkfixture work doc
source [file join [file dirname [info script]] .. tests tcl program.tcl]

source [file join [file dirname [info script]] season-shots.tcl]
set data [season_data $mkfixture $work]

lassign [nivora_start_real [list $data] -binary $nivora -timeout 120000] chan app

# shot --
#
#	Writes a window's pixels to a PNG file in doc/.

proc shot {window name} {
    global app doc
    send $app {update; after 300; update}
    window_shot $app $window [file join $doc $name]
}

send $app {
    ::nivora::data::show_year 2024
    step_to 8
    set ::nivora::map::mode anomaly
    set ::nivora::map::range 50
    set ::nivora::map::show_median 1
    set ::nivora::map::show_contour 1
    set ::nivora::map::show_labels 1
    view_grid
    ::nivora::map::mode_changed
    ::nivora::map::overlays_changed
    map_position 150 300
    update
}
shot . map-anomaly.png
send $app {
    set ::nivora::map::mode concentration
    ::nivora::put colours sea-ice
    set ::nivora::map::show_contour 0
    ::nivora::map::mode_changed
    ::nivora::map::overlays_changed
    ::nivora::map::zoom_by 1 150 300
    ::nivora::map::zoom_by 1 150 300
    map_position 150 300
    update
}
shot . map-zoomed.png
send $app {
    ::nivora::map::reset
    ::nivora::extent::view
    set ::nivora::map::region_box {70 85 0 100}
    set ::nivora::map::region_choice box
    ::nivora::map::region_changed
    update
}
shot .extent extent-region.png
catch {send $app {after 0 file_quit}}
nivora_exit $chan
exit
