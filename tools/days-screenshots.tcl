# days-screenshots.tcl --
#
#	Makes the pictures of days and exports in doc/: the main window
#	showing a day at 2x (day-2x.png), the first page of an exported map
#	PDF with its key, rendered by pdftoppm (map-export-pdf.png), and a frame
#	of an exported animation (animation-frame.png); and prints what
#	gdalinfo -stats says of an exported anomaly GeoTIFF.  On generated
#	files of the north: the Septembers of 1981-2010 and the months of
#	2021 with a seasonal cycle (mkfixture --season), and three daily CDR
#	v4 files of December 2021 (the test pattern of tests/archive), in
#	the work folder.  Runs in wish under a private X server, with
#	openbox placing the windows (target days-screenshots).
#
# Usage: wish8.6 days-screenshots.tcl NIVORA MKFIXTURE WORK DOC

wm withdraw .
lassign $argv nivora mkfixture work doc
set here [file dirname [info script]]
source [file join $here .. tests tcl program.tcl]
source [file join $here .. tests archive dailyfixture.tcl]
source [file join $here season-shots.tcl]

set data [file join $work days-data]
if {![file exists $data.done]} {
    file mkdir $data
    for {set year 1981} {$year <= 2010} {incr year} {
	exec $mkfixture cdr4 N $year 9 $data --season
    }
    for {set month 1} {$month <= 12} {incr month} {
	exec $mkfixture cdr4 N 2021 $month $data --season
    }
    foreach date {2021-12-29 2021-12-30 2021-12-31} {
	write_daily_cdr4 $data $date
    }
    close [open $data.done w]
}
set env(XDG_CACHE_HOME) [file join $work days-cache]

set wm [window_manager_start]
lassign [nivora_start_real [list $data] -binary $nivora -timeout 120000] chan app

# A day at 2x, the grid and its labels over it, a point picked.
send $app {
    ::nivora::data::show_year 2021
    step_to 11
    ::nivora::map::zoom_by 1 150 300
    ::nivora::days::show 2021-12-30
    set ::nivora::map::show_labels 1
    view_grid
    map_position 150 300
    update
}
window_shot $app . [file join $doc day-2x.png]

# The anomaly of September 2021 with both outlines, saved as a PDF and
# rendered back; its GeoTIFF described by gdalinfo.
send $app {
    step_to 8
    ::nivora::map::reset
    set ::nivora::map::mode anomaly
    set ::nivora::map::range 50
    set ::nivora::map::show_median 1
    set ::nivora::map::show_contour 1
    ::nivora::map::mode_changed
    ::nivora::map::overlays_changed
    update
}
set pdf [file join $work map-export.pdf]
send $app [list ::nivora::export::map_image [send $app ::nivora::map::view] \
	$pdf 1]
exec pdftoppm -png -r 110 -singlefile $pdf [file join $doc map-export-pdf]
puts "wrote [file join $doc map-export-pdf.png]"
set tif [file join $work anomaly-2021-09.tif]
send $app [list archive export geotiff $tif 2021-09 -mode anomaly]
puts [exec gdalinfo -stats $tif]
file delete $tif.aux.xml

# The animation of 2021 in the anomaly mode; its ninth frame.
set gif [file join $work year-2021.gif]
send $app [list proc tk_getSaveFile args [list return $gif]]
send $app {::nivora::map::save_animation; update}
exec convert "$gif\[8\]" [file join $doc animation-frame.png]
puts "wrote [file join $doc animation-frame.png]"

send $app {after idle exit}
nivora_exit $chan
window_manager_stop $wm
exit
