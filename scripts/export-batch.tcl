# export-batch.tcl --
#
#	"nivora --export map|table|chart --from YYYY-MM --to YYYY-MM
#	?--region NAME? ?--mode MODE? ?--regions FILE? --into DIR DATA...":
#	writes the files of a period without a display, as the windows save
#	them: the maps as GeoTIFF and NetCDF (one pair a month held, or one
#	a calendar month for the trend mode, one a year of days held for
#	the modes season and season-anomaly), the whole table as one CSV,
#	the chart's rows (the extent and area of each month) as CSV.  The
#	region mask files the viewer remembers (its settings file) are
#	loaded, and --regions FILE besides.  Progress goes to standard
#	error; the exit status is 1 when any file could not be written, 2
#	for a command line that cannot be obeyed.  Run by the program
#	without Tk (Et_BatchScript), the options in argv.

namespace eval ::nivora::batch {
    variable failed 0
}

# ::nivora::batch::usage --
#
#	Refuses the command line with a message.

proc ::nivora::batch::usage {message} {
    puts stderr "nivora: $message"
    puts stderr "usage: nivora --export map|table|chart --from YYYY-MM\
	    --to YYYY-MM ?--region NAME? ?--mode MODE? ?--regions FILE?\
	    --into DIR DATA..."
    exit 2
}

# ::nivora::batch::progress --
#
#	The archive's progress while it opens: a line on standard error.

proc ::nivora::batch::progress {done total} {
    puts stderr "nivora: reading files: $done of $total"
    return 0
}

# ::nivora::batch::written --
#
#	Runs a command that writes a file; counts a failure and reports it.

proc ::nivora::batch::written {path script} {
    variable failed
    if {[catch {uplevel 1 $script} message]} {
	puts stderr "nivora: not written: $path: $message"
	incr failed
	return 0
    }
    puts stderr "nivora: wrote $path"
    return 1
}

# ::nivora::batch::write_text --
#
#	Writes text to a temporary file beside path and renames it over
#	path once whole.

proc ::nivora::batch::write_text {path text} {
    set temporary $path.tmp[pid]
    set f [open $temporary w]
    if {[catch {
	fconfigure $f -encoding utf-8 -translation lf
	puts -nonewline $f $text
	close $f
    } message]} {
	catch {close $f}
	file delete $temporary
	error $message
    }
    file rename -force $temporary $path
}

# ::nivora::batch::settings_regions --
#
#	The region mask files the viewer remembers, from its settings file.

proc ::nivora::batch::settings_regions {} {
    global env
    set base [expr {[info exists env(XDG_CONFIG_HOME)]
	    && $env(XDG_CONFIG_HOME) ne "" ? $env(XDG_CONFIG_HOME)
	    : [file join ~ .config]}]
    set path [file join $base nivora settings]
    if {[catch {open $path} f]} {
	return {}
    }
    set text [read $f]
    close $f
    if {[catch {dict get $text regions} files]} {
	return {}
    }
    return $files
}

# ::nivora::batch::in_period --
#
#	Whether YYYY-MM lies in from..to (both included).

proc ::nivora::batch::in_period {month from to} {
    expr {[string compare $month $from] >= 0 && [string compare $month $to] <= 0}
}

# ::nivora::batch::season_maps --
#
#	Writes the ice season maps of the years of the period whose days
#	are held, map-season-YYYY or map-season-anomaly-YYYY, each as
#	GeoTIFF and NetCDF.
#
# Arguments:
#	mode		season or season-anomaly.
#	from to		The period, YYYY-MM.
#	into		The folder.

proc ::nivora::batch::season_maps {mode from to into} {
    set years {}
    foreach day [archive days] {
	set year [string range $day 0 3]
	if {[in_period [string range $day 0 6] $from $to] && $year ni $years} {
	    lappend years $year
	}
    }
    if {![llength $years]} {
	puts stderr "nivora: no day of $from to $to is held"
	exit 1
    }
    set options [list -mode season]
    if {$mode eq "season-anomaly"} {
	lappend options -season anomaly
    }
    foreach year $years {
	foreach {format extension} {geotiff tif netcdf nc} {
	    set path [file join $into map-$mode-$year.$extension]
	    written $path {archive export $format $path $year-01 {*}$options}
	}
    }
}

proc ::nivora::batch::main {argv} {
    variable failed
    set kind [lindex $argv 0]
    if {$kind ni {map table chart}} {
	usage "--export takes map, table or chart, not \"$kind\""
    }
    set options [dict create --from "" --to "" --region "" --mode "" \
	    --regions "" --into ""]
    set data {}
    for {set k 1} {$k < [llength $argv]} {incr k} {
	set word [lindex $argv $k]
	if {[dict exists $options $word]} {
	    if {$k + 1 >= [llength $argv]} {
		usage "option \"$word\" needs a value"
	    }
	    dict set options $word [lindex $argv [incr k]]
	} elseif {[string match --* $word]} {
	    usage "unknown option \"$word\""
	} else {
	    lappend data $word
	}
    }
    dict with options {}
    foreach {name value} [list --from ${--from} --to ${--to}] {
	if {![regexp {^\d{4}-(0[1-9]|1[0-2])$} $value]} {
	    usage "$name takes YYYY-MM, not \"$value\""
	}
    }
    if {${--into} eq "" || ![llength $data]} {
	usage "--into DIR and the DATA to read are needed"
    }
    file mkdir ${--into}
    puts stderr "nivora: opening [join $data { }]"
    archive open $data -progress ::nivora::batch::progress
    foreach file [list {*}[settings_regions] {*}[expr {${--regions} eq "" ? {} : [list ${--regions}]}]] {
	if {[catch {archive regions $file} message]} {
	    puts stderr "nivora: region mask not read: $message"
	}
    }
    # A region: a set's name takes the whole set (a table), else one.
    set region {}
    set sets [lmap s [archive regions -sets] {lindex $s 0}]
    if {${--region} ne ""} {
	if {$kind eq "table" && ${--region} in $sets} {
	    set region [list -set ${--region}]
	} elseif {${--region} in [archive regions]} {
	    set region [list -region ${--region}]
	} else {
	    puts stderr "nivora: unknown region \"${--region}\""
	    exit 1
	}
    }
    if {$kind eq "map" && ${--mode} in {season season-anomaly}} {
	season_maps ${--mode} ${--from} ${--to} ${--into}
	exit [expr {$failed > 0}]
    }
    set months [lmap m [archive months] {
	expr {[in_period $m ${--from} ${--to}] ? $m : [continue]}
    }]
    if {![llength $months]} {
	puts stderr "nivora: no month of ${--from} to ${--to} is held"
	exit 1
    }
    set tag [expr {${--region} eq "" ? "" : "-[regsub -all {[^A-Za-z0-9]+} ${--region} _]"}]
    switch -- $kind {
	table {
	    set path [file join ${--into} table${tag}_${--from}_${--to}.csv]
	    written $path {
		set rows {}
		foreach line [split [archive table {*}$region] \n] {
		    if {[regexp {^(\d+),(\d+),} $line -> y m]
			    && ![in_period [format %04d-%02d $y $m] ${--from} ${--to}]} {
			continue
		    }
		    lappend rows $line
		}
		write_text $path [join $rows \n]
	    }
	}
	chart {
	    set path [file join ${--into} chart${tag}_${--from}_${--to}.csv]
	    written $path {
		set text "# Extent and area of each month, km\u00b2\n"
		append text "# [expr {${--region} eq "" ? "Region: the whole hemisphere" : "Region: ${--region}"}]\n"
		append text "month,extent,area,incomplete\n"
		foreach m $months {
		    set t [archive extent $m {*}$region]
		    append text [format "%s,%.0f,%.0f,%d\n" $m [dict get $t extent] \
			    [dict get $t area] [dict get $t incomplete]]
		}
		write_text $path $text
	    }
	}
	map {
	    set mode [expr {${--mode} eq "" ? "concentration" : ${--mode}}]
	    set shown $months
	    if {$mode eq "trend"} {
		# One trend map a calendar month of the period.
		set shown {}
		set seen {}
		foreach m $months {
		    set calendar [string range $m 5 6]
		    if {$calendar ni $seen} {
			lappend seen $calendar
			lappend shown $m
		    }
		}
	    }
	    foreach m $shown {
		set name [expr {$mode eq "trend"
			? "map-trend-[string range $m 5 6]" : "map-$mode-$m"}]
		foreach {format extension} {geotiff tif netcdf nc} {
		    set path [file join ${--into} $name.$extension]
		    written $path {archive export $format $path $m -mode $mode}
		}
	    }
	}
    }
    exit [expr {$failed > 0}]
}

::nivora::batch::main $argv
