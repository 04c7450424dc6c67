# helpers.tcl --
#
# Shared procedures of the sample-data tests: where the bundled files
# are, reading a monthly map into concentration codes through Tk's GIF
# reader, and the geometry of the grids (cell centres, ground areas)
# computed by PROJ, independently of the program's own conversion, which
# the tests compare it with.

package require Tk
wm withdraw .

namespace eval data {
    variable source [file normalize [expr {
	[info exists ::env(NIVORA_SOURCE_DIR)] ? $::env(NIVORA_SOURCE_DIR)
	: [file join [file dirname [info script]] .. ..]}]]

    # Grid size and cell-centre offsets (km): centre x = 25 col - xc,
    # y = 25 (height - row) - yc.
    variable grid
    array set grid {
	N,width 304 N,height 448 N,xc 3837.5 N,yc 5337.5
	S,width 316 S,height 332 S,xc 3937.5 S,yc 3937.5
    }

    variable MONTHS {Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec}
}

# data::geometry --
#
#	Centre latitudes, longitudes and ground areas (km^2) of every cell of
#	a grid, row by row, from PROJ's command-line programs (the inverse
#	projection for the centres, the area scale factor s for the areas,
#	625 / s); computed once per hemisphere.  Returns the name of an array
#	with elements lat, lon (in [0, 360)) and area, each a flat list.
proc data::geometry {hemi} {
    variable grid
    variable geo_$hemi
    upvar 0 geo_$hemi g
    if {[info exists g(lat)]} {
	return [namespace current]::geo_$hemi
    }
    set points {}
    for {set row 0} {$row < $grid($hemi,height)} {incr row} {
	set y [expr {1000.0 * (25.0 * ($grid($hemi,height) - $row)
		- $grid($hemi,yc))}]
	for {set col 0} {$col < $grid($hemi,width)} {incr col} {
	    lappend points "[expr {1000.0 * (25.0 * $col - $grid($hemi,xc))}] $y"
	}
    }
    set lonlat [exec proj -I -f %.10f {*}$::proj_definition($hemi) \
	    << [join $points \n]]
    set factors [exec proj -S -f %.10f {*}$::proj_definition($hemi) \
	    << $lonlat]
    set g(lat) {}
    set g(lon) {}
    set g(area) {}
    foreach position [split [string trim $lonlat] \n] \
	    line [split [string trim $factors] \n] {
	lassign $position lon lat
	# <h k s omega a b>: s is the area scale factor.
	regexp {<\S+ \S+ (\S+)} $line -> area_scale
	lappend g(lat) $lat
	lappend g(lon) [expr {fmod($lon + 360.0, 360.0)}]
	lappend g(area) [expr {625.0 / $area_scale}]
    }
    return [namespace current]::geo_$hemi
}

# data::map_path --
#
#	The bundled map of a month (1-12) of a hemisphere.
proc data::map_path {hemi month} {
    variable source
    set h [string tolower $hemi]
    return [file join $source data $h [format %02d%s.gif $month $h]]
}

# data::colour_code --
#
#	The concentration code of a colour by the viewer's coding: grey
#	(red = green) is red * 100 / 255, else red 0 is no data (157), else
#	land (168).
proc data::colour_code {r g b} {
    if {$r == $g} {
	return [expr {$r * 100 / 255}]
    } elseif {$r == 0} {
	return 157
    }
    return 168
}

# data::read_map --
#
#	Reads a GIF through Tk's photo GIF reader and returns a dictionary:
#	width, height, codes (flat list, row by row), colours (a dictionary
#	from each "r g b" used to its code) and pixels (flat list of "r g b").
proc data::read_map {path} {
    set img [image create photo -format gif -file $path]
    set codes {}
    set pixels {}
    set colours [dict create]
    foreach line [$img data] {
	foreach px $line {
	    if {![info exists seen($px)]} {
		scan $px "#%2x%2x%2x" r g b
		set seen($px) [list [colour_code $r $g $b] "$r $g $b"]
		dict set colours "$r $g $b" [lindex $seen($px) 0]
	    }
	    lappend codes [lindex $seen($px) 0]
	    lappend pixels [lindex $seen($px) 1]
	}
    }
    set result [dict create width [image width $img] \
	height [image height $img] codes $codes colours $colours \
	pixels $pixels]
    image delete $img
    return $result
}

# data::maps --
#
#	The twelve maps of a hemisphere, read once: a list of read_map
#	dictionaries, January first.
proc data::maps {hemi} {
    variable maps_$hemi
    upvar 0 maps_$hemi maps
    if {![info exists maps]} {
	set maps {}
	for {set m 1} {$m <= 12} {incr m} {
	    lappend maps [read_map [map_path $hemi $m]]
	}
    }
    return $maps
}

# data::figures --
#
#	Extent and area (million km^2) of a month's codes: extent is the
#	ground area of cells at or above 15% plus that of no-data cells (the
#	pole hole counts as ice), area the sum of concentration times ground
#	area without them.
proc data::figures {hemi codes} {
    upvar 0 [geometry $hemi] g
    set extent 0.0
    set area 0.0
    foreach c $codes a $g(area) {
	if {$c == 157} {
	    set extent [expr {$extent + $a}]
	} elseif {$c >= 15 && $c <= 100} {
	    set extent [expr {$extent + $a}]
	    set area [expr {$area + $a * $c / 100.0}]
	}
    }
    return [list [expr {$extent / 1e6}] [expr {$area / 1e6}]]
}
