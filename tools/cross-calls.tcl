# cross-calls.tcl --
#
#	Counts which of the viewer's parts (the scripts of scripts/, each
#	filling a namespace of its own) reach into which: a part reaches
#	another when its code names a procedure the other defines, or a
#	variable of the other's namespace.  Prints every such direction with
#	its count and the names used, then the pairs of parts that reach
#	each other both ways, and the widgets a part builds inside a
#	toplevel window that another part builds.
#
#	Run as: tclsh tools/cross-calls.tcl ?-v? ?SCRIPTS-DIRECTORY?
#	(scripts/ beside tools/ by default; -v lists every name used).
#
#	A name is resolved as Tcl resolves it: a qualified name by its
#	namespace, an unqualified one first in the namespace of the
#	procedure it is written in, then in the global namespace.  Comments
#	are left out; texts in quotes are read as code, as bindings and menu
#	commands are written in them.  Globals (the variables of
#	the bundled viewer that every part shares) are not counted.

set verbose 0
if {[lindex $argv 0] eq "-v"} {
    set verbose 1
    set argv [lrange $argv 1 end]
}
if {[llength $argv] > 0} {
    set dir [lindex $argv 0]
} else {
    set dir [file join [file dirname [file dirname [file normalize [info script]]]] scripts]
}

# commands FILE --
#	Returns the file's top-level commands, comments left out, each as
#	{namespace text}: the namespace a procedure's body runs in, or the
#	one of a namespace eval, else "::".

proc commands {path} {
    set f [open $path]
    fconfigure $f -encoding utf-8
    set lines [split [read $f] \n]
    close $f
    set result {}
    set command ""
    foreach line $lines {
	if {$command eq "" && [regexp {^\s*(#|$)} $line]} {
	    continue
	}
	# A comment inside a body: its text names nothing.
	if {[regexp {^\s*#} $line]} {
	    continue
	}
	append command $line \n
	if {![info complete $command]} {
	    continue
	}
	lappend result $command
	set command ""
    }
    set out {}
    foreach command $result {
	set ns ::
	if {[regexp {^\s*proc\s+(\S+)} $command -> name]} {
	    set ns [namespace qualifiers [qualify $name]]
	    if {$ns eq ""} {
		set ns ::
	    }
	} elseif {[regexp {^\s*namespace\s+eval\s+(\S+)} $command -> name]} {
	    set ns [qualify $name]
	}
	lappend out [list $ns $command]
    }
    return $out
}

proc qualify {name} {
    if {![string match ::* $name]} {
	set name ::$name
    }
    return $name
}

# The parts: every script beside nivora.tcl.
set parts {}
foreach path [lsort [glob -directory $dir *.tcl]] {
    set part [file rootname [file tail $path]]
    lappend parts $part
    set text($part) [commands $path]
}

# Definitions: the procedures, and the namespaces each part makes.
foreach part $parts {
    foreach item $text($part) {
	lassign $item ns command
	if {[regexp {^\s*proc\s+(\S+)} $command -> name]} {
	    if {[string match ::* $name] || $ns eq "::"} {
		set name [qualify $name]
	    } else {
		set name ${ns}::$name
	    }
	    set proc_owner($name) $part
	} elseif {[regexp {^\s*namespace\s+eval\s+(\S+)} $command -> name]} {
	    set ns_owner([qualify $name]) $part
	}
    }
}

# owner_of_namespace NS --
#	The part that makes the namespace, or the nearest one above it.
proc owner_of_namespace {ns} {
    global ns_owner
    while {$ns ne "" && $ns ne "::"} {
	if {[info exists ns_owner($ns)]} {
	    return $ns_owner($ns)
	}
	set ns [namespace qualifiers $ns]
    }
    return ""
}

# Widgets: the toplevels each part builds, then every widget built under
# another part's toplevel (the main window "." is the bundled viewer's,
# and its frames are shared).
set widget_kinds {button canvas checkbutton entry frame label labelframe
    listbox menu menubutton message panedwindow radiobutton scale
    scrollbar spinbox text toplevel ttk::button ttk::checkbutton
    ttk::combobox ttk::entry ttk::frame ttk::label ttk::progressbar
    ttk::radiobutton ttk::scrollbar ttk::spinbox ttk::treeview}
set kinds_re "(?:^|\[\\s\\\[\{;\])([join [lmap k $widget_kinds {string map {: \\:} $k}] |])\\s+(\\.\[A-Za-z0-9_.\]+)"
foreach part $parts {
    foreach item $text($part) {
	foreach {-> kind path} [regexp -all -inline -- $kinds_re [lindex $item 1]] {
	    if {$kind eq "toplevel"} {
		set top_owner($path) $part
	    }
	    lappend built($part) $path
	}
    }
}

# Every name used: edges, from {FROM TO} to the names FROM uses of TO
# with their counts.
set edges {}
set intrusions {}
set name_re {(?:^|[^\w:.\-])(\$?)((?:::)?[A-Za-z_]\w*(?:::\w+)*)}
foreach part $parts {
    foreach item $text($part) {
	lassign $item ns command
	# The definition's own name is no use of it.
	regsub {^\s*proc\s+\S+} $command proc command
	foreach {-> dollar name} [regexp -all -inline -- $name_re $command] {
	    set to ""
	    set what ""
	    if {[string match *::* $name]} {
		set q [qualify $name]
		if {[info exists proc_owner($q)] && $dollar eq ""} {
		    set to $proc_owner($q)
		    set what $q
		} elseif {[info exists ns_owner($q)]} {
		    set to $ns_owner($q)
		    set what $q
		} elseif {[string match ::nivora::* $q]} {
		    set to [owner_of_namespace [namespace qualifiers $q]]
		    set what $q
		}
	    } elseif {$dollar eq ""} {
		if {$ns ne "::" && [info exists proc_owner(${ns}::$name)]} {
		    set to $proc_owner(${ns}::$name)
		    set what ${ns}::$name
		} elseif {[info exists proc_owner(::$name)]} {
		    set to $proc_owner(::$name)
		    set what ::$name
		}
	    }
	    if {$to eq "" || $to eq $part} {
		continue
	    }
	    set key [list $part $to]
	    set names [expr {[dict exists $edges $key]
		    ? [dict get $edges $key] : {}}]
	    dict incr names $what
	    dict set edges $key $names
	}
    }
    if {[info exists built($part)]} {
	foreach path $built($part) {
	    foreach {top owner} [array get top_owner] {
		if {$owner ne $part
			&& ($path eq $top || [string match $top.* $path])} {
		    dict lappend intrusions [list $part $owner] $path
		}
	    }
	}
    }
}

puts "Parts: [llength $parts] ([join $parts {, }])"
puts ""
puts "Uses of another part (from -> to: names, uses):"
foreach key [lsort [dict keys $edges]] {
    set names [dict get $edges $key]
    set uses 0
    foreach {name n} $names {
	incr uses $n
    }
    puts [format "  %-10s -> %-10s %3d names %4d uses" {*}$key \
	    [dict size $names] $uses]
    if {$verbose} {
	foreach name [lsort [dict keys $names]] {
	    puts "        $name [dict get $names $name]"
	}
    }
}
puts ""
set pairs {}
foreach key [dict keys $edges] {
    lassign $key a b
    if {[string compare $a $b] < 0 && [dict exists $edges [list $b $a]]} {
	lappend pairs "$a<->$b"
    }
}
set pairs [lsort $pairs]
puts "Pairs that use each other both ways: [llength $pairs]"
foreach pair $pairs {
    lassign [split [string map {<-> " "} $pair]] a b
    puts "  $pair ($a: [join [lsort [dict keys [dict get $edges [list $a $b]]]] {, }];\
	    $b: [join [lsort [dict keys [dict get $edges [list $b $a]]]] {, }])"
}
puts ""
puts "Widgets built inside another part's window: [dict size $intrusions]"
foreach key [lsort [dict keys $intrusions]] {
    puts "  [lindex $key 0] in [lindex $key 1]'s:\
	    [join [lsort -unique [dict get $intrusions $key]] {, }]"
}
