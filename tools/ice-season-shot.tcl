# ice-season-shot.tcl --
#
#	Makes the screenshot of the ice season map in doc/: the main
#	window on a year of generated daily files of the north (mkdaily:
#	a polar cap whose edge follows the seasons, 366 days of 2020), in
#	View, Map, Ice Season with the colour bar, in viridis, a day of
#	September shown and a point queried.  Runs in wish under a
#	private X server (target season-screenshot).
#
# Usage: wish8.6 ice-season-shot.tcl NIVORA MKDAILY WORK DOC

wm withdraw .
lassign $argv nivora mkdaily work doc
set source [file join [file dirname [info script]] ..]
source [file join $source tests tcl program.tcl]
source [file join [file dirname [info script]] season-shots.tcl]
set data [file join $work ice-season-days]
file mkdir $data
exec $mkdaily $data 2020-01-01 366
set ::env(XDG_CONFIG_HOME) [file join $work config]
set ::env(XDG_CACHE_HOME) [file join $work cache]

lassign [nivora_start_real [list $data] -binary $nivora -timeout 120000] chan app
send $app {
    ::nivora::days::show 2020-09-15
    ::nivora::put colours viridis
    set ::nivora::map::show_bar 1
    ::nivora::map::bar_toggle
    .mbar.view.menu.map invoke "Ice Season"
    map_position 152 300
    update
}
window_shot $app . [file join $doc map-ice-season.png]
catch {send $app {after 0 file_quit}}
nivora_exit $chan
exit
