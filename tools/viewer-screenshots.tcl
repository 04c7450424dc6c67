# viewer-screenshots.tcl --
#
#	Makes the screenshots of the main window on real data of both
#	hemispheres and of the Files Not Read window in doc/: three years
#	of monthly CDR v4 files of each hemisphere with a seasonal cycle
#	(mkfixture --season), one April cut short so that it is not read,
#	opened in the real program under a window manager (openbox), which
#	is driven through Tk's send.  Each window is taken with its frame
#	by ImageMagick's import.  Runs in wish under a private X server
#	(target viewer-screenshots).
#
# Usage: wish8.6 viewer-screenshots.tcl NIVORA MKFIXTURE WORK DOC

wm withdraw .
lassign $argv nivora mkfixture work doc
source [file join [file dirname [info script]] .. tests tcl program.tcl]

set data [file join $work both-hemispheres]
file mkdir $data
if {[llength [glob -nocomplain -directory $data *.nc]] < 71} {
    puts "writing 72 monthly files into $data ..."
    for {set year 2010} {$year <= 2012} {incr year} {
	for {set month 1} {$month <= 12} {incr month} {
	    foreach hemi {N S} {
		exec $mkfixture cdr4 $hemi $year $month $data --season
	    }
	}
    }
    # One file of the north cut short: not read.
    set file [lindex [glob -directory $data *nh_201104*] 0]
    set f [open $file rb]
    set bytes [read $f 4096]
    close $f
    set f [open $file wb]
    puts -nonewline $f $bytes
    close $f
}
set env(XDG_CACHE_HOME) [file join $work both-cache]

set wm [window_manager_start]
# Opened by a path relative to the work folder, so that no path of the
# machine shows in the pictures.
cd $work
lassign [nivora_start_real [list [file tail $data]] -binary $nivora -timeout 60000] chan app

# shoot --
#
#	Writes a toplevel of the program, with its frame, to a PNG file.

proc shoot {window name} {
    global app doc
    send $app [list raise $window]
    send $app update
    after 500 {set ::shot 1}
    vwait ::shot
    set id [send $app [list wm frame $window]]
    exec import -window $id [file join $doc $name]
    puts "wrote [file join $doc $name]"
}

send $app {::nivora::data::show_year 2011; step_to 8; map_position 150 220; update}
shoot . main-north.png
send $app {::nivora::data::view_other_hemisphere; map_position 158 140; update}
shoot . main-south.png
send $app {::nivora::data::view_other_hemisphere; ::nivora::data::show_year 2011; step_to 3; ::nivora::data::file_files_not_read; update}
shoot .notread files-not-read.png
catch {send $app {after 0 file_quit}}
nivora_exit $chan
window_manager_stop $wm
exit
