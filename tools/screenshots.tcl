# screenshots.tcl --
#
#	Makes the screenshots of the record, extent and daily extent
#	windows in doc/, and
#	examples of the files the program saves from them: 46 years of
#	monthly CDR v4 files of the north with a seasonal cycle and a
#	declining trend (mkfixture --season), written once into a work
#	folder, opened in the real program, which is then driven through
#	Tk's send to a point in the seasonal ice zone and to September 2012.
#	The screenshots are each window's pixels read from the screen
#	(capture_window); the exported record chart and map are the
#	program's own saves, drawn off the screen.  Runs in wish under a
#	private X server (target screenshots).
#
# Usage: wish8.6 screenshots.tcl NIVORA MKFIXTURE WORK DOC

wm withdraw .
lassign $argv nivora mkfixture work doc
source [file join [file dirname [info script]] .. tests tcl program.tcl]

source [file join [file dirname [info script]] season-shots.tcl]
set data [season_data $mkfixture $work]

lassign [nivora_start_real [list $data] -binary $nivora -timeout 120000] chan app
send $app {
    ::nivora::data::show_year 2012
    step_to 8
    map_position 102 234
    ::nivora::record::view
    ::nivora::extent::view
    update
}
# The daily extent chart on a made-up published daily extent table of
# the same years, three of them chosen, the one shown (2012) heavier.
source [file join [file dirname [info script]] .. tests tcl published.tcl]
set table [file join $work N_seaice_extent_daily_v3.0.csv]
write_published_table $table 1978 2024
send $app [list apply {{table} {
    ::nivora::daily::view
    ::nivora::daily::read_published $table
    ::nivora::daily::choose {2007 2012 2020}
    update
}} $table]
foreach {window name} {
    .record record-window.png .extent extent-window.png .daily daily-window.png
} {
    window_shot $app $window [file join $doc $name]
}
foreach {command name} {
    {::nivora::export::chart_render ::nivora::record::chart {720 320} 1}
	record-chart.png
    {apply {{path} {::nivora::export::map_image [::nivora::map::view] $path}}}
	map-export.png
} {
    send $app [list {*}$command [file join $doc $name]]
    puts "wrote [file join $doc $name]"
}
catch {send $app {after 0 file_quit}}
nivora_exit $chan
exit
