# helpers.tcl --
#
#	Shared helpers of the installation tests: the layout every install
#	gives (under a prefix, or under /usr in the package), reading a
#	desktop entry, listing a tree, and the end of a test file.  The build
#	and source directories and the CMake tools come from the environment
#	that the tests' CMakeLists.txt sets.

package require tcltest 2
namespace import -force ::tcltest::*
configure -verbose {error skip}

set binary_dir $env(NIVORA_BINARY_DIR)
set source_dir $env(NIVORA_SOURCE_DIR)
source [file join $source_dir tests tcl harness.tcl]
set cmake $env(NIVORA_CMAKE)
set desktop_validate $env(NIVORA_DESKTOP_VALIDATE)
set version $env(NIVORA_VERSION)
set triplet $env(NIVORA_TRIPLET)

# The sanitizer build's extension cannot be loaded into a plain tclsh,
# whose start does not put the sanitizer's run-time library first; the
# cases that do so are skipped there.
testConstraint plain_tclsh [expr {!$env(NIVORA_SANITIZED)}]

# expected_files --
#
#	Returns, sorted, the files an install puts under its prefix: the
#	program with its decoding worker and its renderer, the desktop
#	entry, two icon sizes, the manual page, the package documents with
#	the worked example of the Tcl package, and the sample data directory
#	with the twelve maps of each hemisphere and the two help files, laid
#	out as the viewer looks for them from its working directory; and the
#	Tcl extension with its package index in a folder of its own under
#	tcl_dir.
#
# Arguments:
#	tcl_dir	Where the extension's folder lies, relative to the prefix.

proc expected_files {{tcl_dir lib}} {
    set files [list \
	$tcl_dir/nivora_grid$::version/libnivora_grid.so \
	$tcl_dir/nivora_grid$::version/pkgIndex.tcl]
    lappend files {*}{
	bin/nivora
	lib/nivora/libnivora_render.so
	lib/nivora/nivora-decode
	share/applications/nivora.desktop
	share/doc/nivora/changelog.gz
	share/doc/nivora/copyright
	share/doc/nivora/examples/extent-series.tcl
	share/doc/nivora/examples/regional-september.sh
	share/icons/hicolor/32x32/apps/nivora.png
	share/icons/hicolor/64x64/apps/nivora.png
	share/man/man1/nivora.1.gz
	share/nivora/doc/legend.gif
	share/nivora/doc/metadata.met
    }
    foreach h {n s} {
	for {set m 1} {$m <= 12} {incr m} {
	    lappend files [format share/nivora/data/%s/%02d%s.gif $h $m $h]
	}
    }
    lsort $files
}

# tree_files --
#
#	Returns, sorted, the files (not directories) under a directory, as
#	paths relative to it.
#
# Arguments:
#	dir	The directory.
#	sub	Path under it reached so far (used by the recursion).

proc tree_files {dir {sub {}}} {
    set found {}
    foreach path [glob -nocomplain -directory [file join $dir {*}$sub] *] {
	set name [file tail $path]
	if {[file isdirectory $path]} {
	    lappend found {*}[tree_files $dir [list {*}$sub $name]]
	} else {
	    lappend found [join [list {*}$sub $name] /]
	}
    }
    lsort $found
}

# desktop_entry --
#
#	Reads the [Desktop Entry] group of a desktop entry file into a
#	dictionary of its keys.

proc desktop_entry {file} {
    set f [open $file]
    set lines [split [read $f] \n]
    close $f
    set entry {}
    set group ""
    foreach line $lines {
	if {[regexp {^\[(.*)\]$} $line -> group]} {
	    continue
	}
	if {$group eq "Desktop Entry"
		&& [regexp {^([A-Za-z0-9-]+)=(.*)$} $line -> key value]} {
	    dict set entry $key $value
	}
    }
    return $entry
}

# validate_entry --
#
#	Returns what desktop-file-validate says of a desktop entry (its
#	errors, warnings and hints), empty when it has nothing to say.

proc validate_entry {file} {
    catch {exec $::desktop_validate $file 2>@1} report
    return $report
}

# copyright_stanzas --
#
#	Reads a machine-readable Debian copyright file into a list of its
#	stanzas, each a dictionary of its fields; a continuation line is
#	joined to its field with a newline.

proc copyright_stanzas {file} {
    set f [open $file]
    set text [read $f]
    close $f
    set stanzas {}
    foreach block [split [regsub -all {\n[ \t]*\n} [string trim $text] \x00] \x00] {
	set stanza {}
	set key ""
	foreach line [split $block \n] {
	    if {[regexp {^([A-Za-z-]+):\s*(.*)$} $line -> key value]} {
		dict set stanza $key $value
	    } elseif {$key ne ""} {
		dict append stanza $key \n[string trim $line]
	    }
	}
	lappend stanzas $stanza
    }
    return $stanzas
}

# gunzip --
#
#	Returns the uncompressed content of a gzip file, as text.

proc gunzip {file} {
    set f [open $file rb]
    set data [zlib gunzip [read $f]]
    close $f
    encoding convertfrom utf-8 $data
}

# png_size --
#
#	Returns {width height} from the header of a PNG file.

proc png_size {file} {
    set f [open $file rb]
    set head [read $f 24]
    close $f
    if {[string range $head 1 3] ne "PNG"
	    || [binary scan $head x16IuIu width height] != 2} {
	return {}
    }
    list $width $height
}

# same_content --
#
#	Tells whether two files hold the same bytes.

proc same_content {a b} {
    set contents {}
    foreach file [list $a $b] {
	set f [open $file rb]
	lappend contents [read $f]
	close $f
    }
    string equal {*}$contents
}

# finish --
#
#	Ends a test file with status 1 when a test failed (or, under CI, was
#	skipped for a constraint that is not optional), else 0.

proc finish {} {
    finish_tests
}
