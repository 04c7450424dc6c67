# count-state.tcl --
#
#	Counts where the viewer's scripts keep their state, so that a change
#	to the holders can be measured before and after:
#
#	    tclsh tools/count-state.tcl ?-list? ?SCRIPTS-FOLDER?
#
#	It prints the number of globals (distinct names declared by global
#	or written ::name), how many of them more than one file uses, the
#	number of global statements, the globals the model follows with
#	write traces, the writes to those globals made outside the model
#	(they reach it only through the trace), the calls of ::nivora::put,
#	and the direct reads of mark_x and mark_y by file.  With -list it
#	also lists the globals with the files that use them.  The counting
#	is textual: comment lines are skipped, and ::name counts only where
#	name is no command or procedure of the scripts.

set list 0
if {[lindex $argv 0] eq "-list"} {
    set list 1
    set argv [lrange $argv 1 end]
}
set folder [lindex $argv 0]
if {$folder eq ""} {
    set folder [file join [file dirname [info script]] .. scripts]
}
set files [lsort [concat [glob -nocomplain -directory $folder *.tcl] \
	[glob -nocomplain -directory [file join $folder frame] *.tcl]]]

# The text of each file without its comment lines, by file name.
array set text {}
foreach file $files {
    set f [open $file]
    set lines {}
    foreach line [split [read $f] \n] {
	if {![regexp {^\s*#} $line]} {
	    lappend lines $line
	}
    }
    close $f
    set text($file) [join $lines \n]
}

# Names that are commands rather than variables when written ::name.
set commands [info commands]
lappend commands wm tk winfo bind event console
foreach file $files {
    foreach {- name} [regexp -all -inline {proc\s+(?:::)?([A-Za-z_][A-Za-z0-9_:]*)} \
	    $text($file)] {
	lappend commands $name
    }
    foreach {- name} [regexp -all -inline {namespace\s+eval\s+::([A-Za-z_][A-Za-z0-9_]*)} \
	    $text($file)] {
	lappend commands $name
    }
}

# The globals: name -> the files that use them.
array set users {}
set statements 0
foreach file $files {
    set name [file tail $file]
    foreach {- words} [regexp -all -inline {(?:^|[;\[\{]|\n)\s*global((?:[ \t]+[A-Za-z_][A-Za-z0-9_]*)+)} \
	    $text($file)] {
	incr statements
	foreach word $words {
	    if {$name ni [lindex [array get users $word] 1]} {
		lappend users($word) $name
	    }
	}
    }
    foreach {- word} [regexp -all -inline {(?:^|[^A-Za-z0-9_:])::([A-Za-z_][A-Za-z0-9_]*)(?![A-Za-z0-9_:])} \
	    $text($file)] {
	if {$word in $commands} {
	    continue
	}
	if {$name ni [lindex [array get users $word] 1]} {
	    lappend users($word) $name
	}
    }
}

# The globals the model follows with write traces: the model is sourced
# in an interpreter of its own, and the traces it leaves are read.
set traced {}
set model [file join $folder model.tcl]
if {[file exists $model]} {
    set slave [interp create]
    $slave eval {set month_label {Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec}}
    $slave eval [list source $model]
    foreach word [$slave eval {info globals}] {
	foreach trace [$slave eval [list trace info variable ::$word]] {
	    if {"write" in [lindex $trace 0]} {
		lappend traced $word
		break
	    }
	}
    }
    interp delete $slave
}

# Writes to a traced global outside the model: set, lassign, incr,
# append, lappend, array set or a widget's -variable/-textvariable.
set write_patterns {
    {(?:^|[\s\[\{;])(?:set|incr|append|lappend)\s+@\s+\S}
    {lassign\s+[^\n\]]*\s@(?:\s|\]|$)}
    {-(?:text)?variable\s+@(?:\s|$)}
}
set through 0
foreach file $files {
    if {[file tail $file] eq "model.tcl"} {
	continue
    }
    foreach word $traced {
	set w (?:::)?$word
	foreach pattern $write_patterns {
	    incr through [regexp -all -- [string map [list @ $w] $pattern] \
		    $text($file)]
	}
    }
}

# Calls of ::nivora::put (the procedure's own definition excluded).
set puts 0
foreach file $files {
    incr puts [regexp -all {(?:^|[^c]\s|[\[\{;])\s*::nivora::put\s} $text($file)]
}

# Direct reads of mark_x and mark_y, by file: $::mark_x anywhere, and
# $mark_x in a procedure that declares it global or at the top level.
set reads {}
foreach file $files {
    set n [regexp -all {\$::mark_[xy]\M} $text($file)]
    set chunks [split [string map [list "\nproc " \x01] $text($file)] \x01]
    foreach chunk $chunks {
	if {$chunk eq [lindex $chunks 0]
		|| [regexp {global[^\n]*\smark_[xy]\M} $chunk]} {
	    incr n [regexp -all {\$mark_[xy]\M} $chunk]
	}
    }
    if {$n > 0} {
	lappend reads [file tail $file] $n
    }
}

# A traced global is a global, wherever it is written.
foreach word $traced {
    if {![info exists users($word)]} {
	set users($word) model.tcl
    }
}

set shared 0
foreach word [array names users] {
    if {[llength $users($word)] > 1} {
	incr shared
    }
}

puts "globals: [array size users]"
puts "globals used in more than one file: $shared"
puts "global statements: $statements"
puts "globals copied into the model by write traces: [llength $traced]\
	[lsort $traced]"
puts "writes that reach the model only through a trace: $through"
puts "calls of ::nivora::put: $puts"
puts "direct reads of mark_x/mark_y: $reads"
if {$list} {
    foreach word [lsort -dictionary [array names users]] {
	puts "  $word: $users($word)"
    }
}
