# helpers.tcl --
#
#	Shared helpers of the archive's command tests.  Each test file runs
#	in the test build of the program (which has the archive command),
#	writes its fixtures with the fixture writer mkfixture into a fresh
#	temporary directory, and keeps the cache in a temporary folder of
#	its own: XDG_CACHE_HOME and HOME both point into the test directory,
#	so that no test reads or writes the user's real cache.
#
#	The expected codes come from the fixtures' known pattern, written
#	out again here in Tcl (see pattern.h): the tests do not ask the
#	archive what it should have read; the totals come from the same
#	pattern and PROJ's cell areas.  The install tests source this file
#	too, for the fixtures and the totals of the worked example.

package require tcltest 2
namespace import -force ::tcltest::*

# tcltest::cleanupTests ends a Tk program early unless the session looks
# interactive; the driver decides the exit status itself.
testConstraint interactive 1

set mkfixture [file join $env(NIVORA_BINARY_DIR) tests archive mkfixture]
testConstraint mkfixture [file executable $mkfixture]


# plain_tclsh --
#
#	Runs a script in a plain tclsh and returns its output.  In the
#	sanitizer build the sanitizer's run-time library is loaded first,
#	as the instrumented extension needs, and the sanitizer's reports of
#	the test worker's deliberate crashes go to this program's standard
#	error instead of failing the exec.  The leak check is off there:
#	the sanitizer's leak tracer can crash at the exit of a tclsh that
#	loaded an instrumented library with dlopen (its thread-local
#	storage), which fails a sound run; the extension's memory is
#	checked where the test program links it.
#
# Arguments:
#	args	The script and its arguments.

proc plain_tclsh {args} {
    global env
    if {![info exists env(NIVORA_TCLSH_PRELOAD)]
	    || $env(NIVORA_TCLSH_PRELOAD) eq ""} {
	return [exec tclsh {*}$args]
    }
    set options detect_leaks=0
    if {[info exists env(ASAN_OPTIONS)] && $env(ASAN_OPTIONS) ne ""} {
	set options $env(ASAN_OPTIONS):detect_leaks=0
    }
    exec env LD_PRELOAD=$env(NIVORA_TCLSH_PRELOAD) ASAN_OPTIONS=$options \
	tclsh {*}$args 2>@ stderr
}

# private_cache --
#
#	Points the cache at a folder under dir (and HOME too, for the
#	fallback) and returns the cache folder the archive uses.
#
# Arguments:
#	dir	The test file's directory.

proc private_cache {dir} {
    set ::env(XDG_CACHE_HOME) [file join $dir cache]
    set ::env(HOME) [file join $dir home]
    file mkdir $::env(HOME)
    return [file join $dir cache nivora]
}

# fixture --
#
#	Writes one fixture file with mkfixture and returns its path.
#
# Arguments:
#	family	cdr4, cdr5, ancillary, nt2, nt1, bt or g02135
#	hemi	N or S
#	year, month
#	dir	Folder to write it in (under the product's own name)
#	args	Further options of mkfixture (--break KIND, --ocean P, ...)

proc fixture {family hemi year month dir args} {
    file mkdir $dir
    string trim [exec $::mkfixture $family $hemi $year $month $dir {*}$args]
}

# Grid sizes and corners (metres), as the products publish them.
array set grid_columns {N 304 S 316}
array set grid_rows {N 448 S 332}
array set grid_left {N -3850000 S -3950000}
array set grid_top {N 5850000 S 4350000}

# family_unit --
#
#	Raw units of full concentration in a family's files.

proc family_unit {family} {
    switch -- $family {
	nt1 - nt2 {return 250}
	bt - g02135 {return 1000}
	default {return 100}
    }
}

# pattern_region --
#
#	The class of the known pattern at published cell (i, j): pole,
#	land, coast, lake, missing or ocean.

proc pattern_region {hemi i j} {
    set x [expr {$::grid_left($hemi) + 25000 * ($i + 0.5)}]
    set y [expr {$::grid_top($hemi) - 25000 * ($j + 0.5)}]
    if {$x * $x + $y * $y <= 75000.0 * 75000.0} {
	return pole
    }
    if {$i < 8} {return land}
    if {$i < 10} {return coast}
    if {$i < 12 && $j < $::grid_rows($hemi) / 2} {return lake}
    if {$i >= $::grid_columns($hemi) - 6 && $j < 30} {return missing}
    return ocean
}

# expected_code --
#
#	What the archive must give at published cell (i, j) of a family's
#	fixture: a percent, or the word of the class the family writes
#	there.  ocean, when not empty, is the fixed ocean percent of
#	mkfixture --ocean.  surface is 1 when the CDR v5 field's surface
#	types are known (its group cdr_supplementary, or the ancillary file).

proc expected_code {family hemi year month i j {ocean {}} {surface 0}} {
    set region [pattern_region $hemi $i $j]
    switch -- $family {
	nt1 - nt2 - g02135 {
	    if {$region eq "lake"} {set region land}
	}
	bt {
	    if {$region in {lake coast}} {set region land}
	    if {$region eq "missing"} {set region ocean}
	}
	cdr5 {
	    # No flags: the pole hole is filled, the classes are fill unless
	    # the surface types are known.
	    if {$region eq "pole"} {set region ocean}
	    if {$region in {land coast lake} && !$surface} {set region missing}
	}
    }
    if {$region ne "ocean"} {
	return $region
    }
    set unit [family_unit $family]
    if {$ocean ne ""} {
	set k [expr {$ocean * $unit / 100}]
    } else {
	set k [expr {($i + 7 * $j + 31 * $month + $year) % ($unit + 1)}]
    }
    if {$family eq "cdr5" && $k < 10} {
	set k 0
    }
    return [expr {(200 * $k + $unit) / (2 * $unit)}]
}

# ice_of_color --
#
#	The viewer's own colour decoding of a map pixel (grey is a
#	concentration, red 0 no data, else land), taken from the viewer's
#	script with the two codes it uses, so that the photos are checked
#	against the decoding that reads them rather than a copy of it.

apply {{} {
    set f [open [file join $::env(NIVORA_SOURCE_DIR) scripts nivora.tcl]]
    set script [read $f]
    close $f
    foreach name {MISSING_CODE LAND_CODE} {
	regexp -line "^set $name (\\d+)\$" $script -> ::$name
    }
    if {![regexp {\nproc ice_of_color \{r g b\} \{\n.*?\n\}\n} $script definition]} {
	error "the viewer's script has no ice_of_color"
    }
    uplevel #0 $definition
}}

# viewer_code --
#
#	The viewer's concentration code of an archive code: pole hole and
#	missing read as no data, land, coast and lake as land.

proc viewer_code {code} {
    switch -- $code {
	pole - missing {return 157}
	land - coast - lake {return 168}
	default {return $code}
    }
}

# centre --
#
#	The published centre (metres) of cell (i, j).

proc centre {hemi i j} {
    list [expr {$::grid_left($hemi) + 25000 * $i + 12500}] \
	[expr {$::grid_top($hemi) - 25000 * $j - 12500}]
}

# proj_cell_areas --
#
#	The areas (km^2) of every published cell, row by row, each from
#	PROJ's area scale factor at the cell's centre; computed once per
#	hemisphere.

proc proj_cell_areas {hemi} {
    if {[info exists ::proj_areas($hemi)]} {
	return $::proj_areas($hemi)
    }
    set columns $::grid_columns($hemi)
    set rows $::grid_rows($hemi)
    set points {}
    for {set j 0} {$j < $rows} {incr j} {
	for {set i 0} {$i < $columns} {incr i} {
	    lappend points "[join [centre $hemi $i $j]]"
	}
    }
    set lonlat [exec proj -I -f %.10f {*}$::proj_definition($hemi) << [join $points \n]]
    set factors [exec proj -S -f %.10f {*}$::proj_definition($hemi) << $lonlat]
    set areas {}
    foreach line [split [string trim $factors] \n] {
	# <h k s omega a b>: s is the area scale factor.
	regexp {<\S+ \S+ (\S+)} $line -> s
	lappend areas [expr {625.0 / $s}]
    }
    set ::proj_areas($hemi) $areas
}

# expected_permille --
#
#	The concentration in per mille a family's fixture stores at an
#	ocean cell (i, j), from its raw value: exact in every family's
#	units (1/100, 1/250, 1/1000).

proc expected_permille {family year month i j {ocean {}}} {
    set unit [family_unit $family]
    if {$ocean ne ""} {
	set k [expr {$ocean * $unit / 100}]
    } else {
	set k [expr {($i + 7 * $j + 31 * $month + $year) % ($unit + 1)}]
    }
    if {$family eq "cdr5" && $k < 10} {
	set k 0
    }
    expr {1000 * $k / $unit}
}

# independent_totals --
#
#	Extent, area and missing area (km^2) of the pattern's month in a
#	family's fixture, summed over every published cell with the areas
#	of proj_cell_areas, by the published convention: extent the cells
#	of at least 15% (tested on the raw value) and the pole hole, area
#	the concentration of the cells of at least 15%.  ocean, when not
#	empty, is the fixture's fixed ocean percent.

proc independent_totals {family hemi year month {ocean {}}} {
    set columns $::grid_columns($hemi)
    set extent 0.0
    set area 0.0
    set missing 0.0
    set k 0
    foreach cell [proj_cell_areas $hemi] {
	set i [expr {$k % $columns}]
	set j [expr {$k / $columns}]
	incr k
	set code [expected_code $family $hemi $year $month $i $j $ocean]
	if {$code eq "pole"} {
	    set extent [expr {$extent + $cell}]
	} elseif {$code eq "missing"} {
	    set missing [expr {$missing + $cell}]
	} elseif {[string is integer $code]} {
	    set p [expected_permille $family $year $month $i $j $ocean]
	    if {$p >= 150} {
		set extent [expr {$extent + $cell}]
		set area [expr {$area + $p / 1000.0 * $cell}]
	    }
	}
    }
    list $extent $area $missing
}

# The decoding worker of the tests (the worker with its test hooks).
set test_decoder [file join $env(NIVORA_BINARY_DIR) tests archive \
    nivora-decode-test]
testConstraint testDecoder [file executable $test_decoder]

# use_test_decoder --
#
#	Makes the archive's loads decode through the test worker, which
#	logs every file it is asked for into log.
#
# Arguments:
#	log	The log file.

proc use_test_decoder {log} {
    set ::env(NIVORA_DECODER) $::test_decoder
    set ::env(NIVORA_TEST_DECODE_LOG) $log
    set ::decode_log $log
}

# decoded_by --
#
#	Runs a script in the caller and returns the files the test worker
#	was asked to decode meanwhile (their tails, sorted).
#
# Arguments:
#	script	The script, e.g. an archive open.

proc decoded_by {script} {
    file delete $::decode_log
    uplevel 1 $script
    if {![file exists $::decode_log]} {
	return {}
    }
    set f [open $::decode_log]
    set paths [split [string trim [read $f]] \n]
    close $f
    set tails {}
    foreach path $paths {
	lappend tails [file tail $path]
    }
    lsort $tails
}

# worker_children --
#
#	The process ids of this process's children that are decoding
#	workers, read from the process table.

proc worker_children {} {
    set found {}
    foreach stat [glob -nocomplain /proc/\[0-9\]*/stat] {
	# A process may end between the listing and the read (ESRCH).
	if {[catch {open $stat} f]} {
	    continue
	}
	if {[catch {read $f} line]} {
	    catch {close $f}
	    continue
	}
	catch {close $f}
	if {[regexp {^(\d+) \((.*)\) \S+ (\d+) } $line -> child name parent]
		&& $parent == [pid] && [string match nivora-decode* $name]} {
	    lappend found $child
	}
    }
    return $found
}

# expected_value --
#
#	What "archive value" must give at published cell (i, j) of a
#	family's monthly fixture: the product's own precision, a percent
#	with one decimal for the families finer than whole percents (raw
#	units of 1/250 and 1/1000), else as expected_code.

proc expected_value {family hemi year month i j {ocean {}} {surface 0}} {
    set code [expected_code $family $hemi $year $month $i $j $ocean $surface]
    if {![string is integer -strict $code] || [family_unit $family] == 100} {
	return $code
    }
    format %.1f [expr {[expected_permille $family $year $month $i $j $ocean]
	/ 10.0}]
}

# value_code --
#
#	The percent code (rounded half up) of a value "archive value"
#	gives, or the word as it is.

proc value_code {value} {
    if {[string is double -strict $value]} {
	return [expr {int(floor($value + 0.5))}]
    }
    return $value
}
