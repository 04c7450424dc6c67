# season-shots.tcl --
#
#	What the screenshot scripts of the real-data windows share
#	(screenshots.tcl, map-screenshots.tcl): the 46 years of generated
#	monthly files with a seasonal cycle they show, and the writing of
#	a window's pixels to a PNG file in doc/.

# season_data --
#
#	Makes WORK/season-data hold 552 monthly CDR v4 files of the north,
#	1979-2024, with a seasonal cycle (once), points the cache into WORK
#	and returns the folder.
#
# Arguments:
#	mkfixture	The fixture writer.
#	work		The work folder.

proc season_data {mkfixture work} {
    set data [file join $work season-data]
    file mkdir $data
    if {[llength [glob -nocomplain -directory $data *.nc]] != 552} {
	puts "writing 552 monthly files into $data ..."
	for {set year 1979} {$year <= 2024} {incr year} {
	    for {set month 1} {$month <= 12} {incr month} {
		exec $mkfixture cdr4 N $year $month $data --season
	    }
	}
    }
    set ::env(XDG_CACHE_HOME) [file join $work season-cache]
    return $data
}

# window_shot --
#
#	Writes a window of the program, raised, to a PNG file, from the
#	screen (capture_window).
#
# Arguments:
#	app	The program's send name.
#	window	The window.
#	path	The PNG file.

proc window_shot {app window path} {
    send $app [list apply {{window path} {
	raise $window
	update
	set photo [image create photo]
	capture_window $window $photo
	$photo write $path -format png
	image delete $photo
    }} $window $path]
    puts "wrote $path"
}
