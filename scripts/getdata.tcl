# getdata.tcl --
#
#	File, Get Data...: fetches a product's files from the folder tree a
#	server publishes them in into a local data folder, then opens the
#	folder.  The dialog takes the address (or one remembered in the
#	sources file), the hemisphere, monthly and/or daily files, a period
#	and the data folder.  The transfers run in a process of their own,
#	the program itself with "--get", whose progress lines are read
#	through the event loop, so that the viewer stays responsive; Cancel
#	ends that process (which removes its temporaries).  Failures and
#	notes (files removed or changed on the server, links ignored) are
#	listed in the Get Data report window.
#
#	Namespace ::nivora::getdata.

namespace eval ::nivora::getdata {
    variable address ""		;# the dialog's fields
    variable hemisphere both
    variable monthly 1
    variable daily 1
    variable from ""
    variable to ""
    variable folder ""
    variable chan ""		;# the fetching process's pipe, when running
    variable failures {}	;# {name reason} pairs of the run
    variable notes {}
    variable summary ""
    variable progress		;# the progress window's texts
    array set progress {files "" bytes "" rate "" left "" value 0}
}

# ::nivora::getdata::sources --
#
#	The addresses remembered in $XDG_CONFIG_HOME/nivora/sources, the
#	last used first.

proc ::nivora::getdata::sources {} {
    global env
    if {[info exists env(XDG_CONFIG_HOME)]
	    && [string index $env(XDG_CONFIG_HOME) 0] eq "/"} {
	set base $env(XDG_CONFIG_HOME)
    } else {
	set base [file join [file normalize ~] .config]
    }
    set out {}
    if {![catch {open [file join $base nivora sources]} f]} {
	foreach line [split [read $f] \n] {
	    if {$line ne "" && [string index $line 0] ne "#"} {
		lappend out $line
	    }
	}
	close $f
    }
    return $out
}

# ::nivora::getdata::file_get_data --
#
#	File, Get Data...: shows the dialog.

proc ::nivora::getdata::file_get_data {} {
    variable address
    set w .getdata
    if {[winfo exists $w]} {
	wm deiconify $w
	raise $w
	return
    }
    toplevel $w
    wm title $w "Get Data"
    wm transient $w .
    set sources [sources]
    if {$address eq "" && [llength $sources]} {
	set address [lindex $sources 0]
    }
    ttk::frame $w.f -padding 8
    pack $w.f -fill both -expand 1
    set f $w.f
    ttk::label $f.al -text "Address of the published folder:"
    ttk::combobox $f.a -width 56 -values $sources \
	    -textvariable ::nivora::getdata::address
    ttk::label $f.hl -text "Hemisphere:"
    ttk::frame $f.h
    foreach {name value text} {both both Both north N North south S South} {
	ttk::radiobutton $f.h.$name -text $text -value $value \
		-variable ::nivora::getdata::hemisphere
	pack $f.h.$name -side left -padx {0 8}
    }
    ttk::label $f.kl -text "Files:"
    ttk::frame $f.k
    ttk::checkbutton $f.k.m -text Monthly -variable ::nivora::getdata::monthly
    ttk::checkbutton $f.k.d -text Daily -variable ::nivora::getdata::daily
    pack $f.k.m $f.k.d -side left -padx {0 8}
    ttk::label $f.pl -text "Period:"
    ttk::frame $f.p
    ttk::label $f.p.fl -text "from"
    ttk::entry $f.p.from -width 11 -textvariable ::nivora::getdata::from
    ttk::label $f.p.tl -text "to"
    ttk::entry $f.p.to -width 11 -textvariable ::nivora::getdata::to
    ttk::label $f.p.hint -text "YYYY-MM or YYYY-MM-DD, empty for all"
    pack $f.p.fl $f.p.from $f.p.tl $f.p.to $f.p.hint -side left -padx {0 4}
    ttk::label $f.dl -text "Data folder:"
    ttk::frame $f.d
    ttk::entry $f.d.e -width 44 -textvariable ::nivora::getdata::folder
    ttk::button $f.d.b -text "Browse..." -command ::nivora::getdata::browse
    pack $f.d.e -side left -fill x -expand 1
    pack $f.d.b -side left -padx {4 0}
    ttk::frame $f.b
    ttk::button $f.b.get -text Get -default active \
	    -command ::nivora::getdata::start
    ttk::button $f.b.close -text Close -command [list destroy $w]
    pack $f.b.close $f.b.get -side right -padx {4 0}
    grid $f.al - -sticky w
    grid $f.a - -sticky we -pady {0 6}
    grid $f.hl $f.h -sticky w -pady 2
    grid $f.kl $f.k -sticky w -pady 2
    grid $f.pl $f.p -sticky w -pady 2
    grid $f.dl $f.d -sticky we -pady 2
    grid $f.b - -sticky e -pady {8 0}
    grid columnconfigure $f 1 -weight 1
    bind $w <Return> ::nivora::getdata::start
    bind $w <Escape> [list destroy $w]
    focus $f.a
}

# ::nivora::getdata::browse --
#
#	Chooses the data folder.

proc ::nivora::getdata::browse {} {
    variable folder
    set dir [tk_chooseDirectory -parent .getdata -title "Data Folder"]
    if {$dir ne ""} {
	set folder $dir
    }
}

# ::nivora::getdata::arguments --
#
#	The command line of the fetching process for the dialog's fields,
#	or an error naming the field at fault.

proc ::nivora::getdata::arguments {{confirmed 0}} {
    variable address
    variable hemisphere
    variable monthly
    variable daily
    variable from
    variable to
    variable folder
    set url [string trim $address]
    if {![regexp -nocase {^https?://[^/]+} $url]} {
	error "The address must begin with http:// or https://."
    }
    if {[string trim $folder] eq ""} {
	error "Choose the data folder to fetch into."
    }
    if {!$monthly && !$daily} {
	error "Choose monthly or daily files, or both."
    }
    set args [list --get $url --into [file normalize [string trim $folder]]]
    foreach {option value} [list --from $from --to $to] {
	set value [string trim $value]
	if {$value eq ""} {
	    continue
	}
	if {![regexp {^\d{4}-\d{2}(-\d{2})?$} $value]} {
	    error "The period takes YYYY-MM or YYYY-MM-DD, not \"$value\"."
	}
	lappend args $option $value
    }
    if {$hemisphere ne "both"} {
	lappend args --hemisphere $hemisphere
    }
    if {$monthly && !$daily} {
	lappend args --monthly
    } elseif {$daily && !$monthly} {
	lappend args --daily
    }
    if {$confirmed} {
	lappend args --yes
    }
    return $args
}

# ::nivora::getdata::start --
#
#	Get: starts the fetching process and shows the progress window.

proc ::nivora::getdata::start {{confirmed 0}} {
    variable chan
    variable failures
    variable notes
    variable summary
    variable progress
    variable folder
    if {$chan ne ""} {
	return
    }
    if {[catch {arguments $confirmed} args]} {
	tk_messageBox -parent .getdata -icon error -title "Get Data" \
		-message $args
	return
    }
    set dir [file normalize [string trim $folder]]
    if {![file isdirectory $dir] && [catch {file mkdir $dir} message]} {
	tk_messageBox -parent .getdata -icon error -title "Get Data" \
		-message "The data folder cannot be made." -detail $message
	return
    }
    set failures {}
    set notes {}
    set summary ""
    array set progress {files "Listing the folders..." bytes "" rate ""
	left "" value 0}
    set chan [open |[list [info nameofexecutable] {*}$args 2>@1] r]
    fconfigure $chan -blocking 0 -buffering line
    fileevent $chan readable [list ::nivora::getdata::readable $chan $dir]
    progress_window
}

# ::nivora::getdata::progress_window --
#
#	The progress of a run: files and bytes done of the total, rate,
#	time left, and Cancel.

proc ::nivora::getdata::progress_window {} {
    set w .getdata_progress
    destroy $w
    toplevel $w
    wm title $w "Get Data: Progress"
    wm transient $w .
    ttk::frame $w.f -padding 10
    pack $w.f -fill both -expand 1
    ttk::progressbar $w.f.bar -length 360 -maximum 1000 \
	    -variable ::nivora::getdata::progress(value)
    foreach {key text} {files Files bytes Data rate Rate left "Time left"} {
	ttk::label $w.f.l$key -text "$text:"
	ttk::label $w.f.v$key -textvariable ::nivora::getdata::progress($key)
    }
    ttk::button $w.f.cancel -text Cancel -command ::nivora::getdata::cancel
    grid $w.f.bar - -sticky we -pady {0 8}
    foreach key {files bytes rate left} {
	grid $w.f.l$key $w.f.v$key -sticky w
    }
    grid $w.f.cancel - -sticky e -pady {8 0}
    grid columnconfigure $w.f 1 -weight 1
    wm protocol $w WM_DELETE_WINDOW ::nivora::getdata::cancel
    bind $w <Escape> ::nivora::getdata::cancel
}

# ::nivora::getdata::readable --
#
#	A line (or the end) of the fetching process's output.

proc ::nivora::getdata::readable {chan dir} {
    variable failures
    variable notes
    variable summary
    variable progress
    while {[gets $chan line] >= 0} {
	set line [regsub {^nivora: get: } $line {}]
	if {[regexp {^(\d+) of (\d+) files, ([\d.]+) of ([\d.]+) MB, ([\d.]+) MB/s, (.*)$} \
		$line -> done total bytes all rate left]} {
	    set progress(files) "$done of $total"
	    set progress(bytes) "$bytes of $all MB"
	    set progress(rate) "$rate MB/s"
	    set progress(left) [regsub { left$} $left {}]
	    if {$all > 0} {
		set progress(value) [expr {min(1000, int(1000 * $bytes / $all))}]
	    } elseif {$total > 0} {
		set progress(value) [expr {int(1000 * $done / $total)}]
	    }
	} elseif {[regexp {^failed: ([^:]+): (.*)$} $line -> name why]} {
	    lappend failures [list $name $why]
	} elseif {[regexp {^note: ([^:]+): (.*)$} $line -> name why]} {
	    lappend notes [list $name $why]
	} elseif {$line ne "" && ![string match "listing*" $line]} {
	    set summary $line
	}
    }
    if {[eof $chan]} {
	finished $chan $dir
    }
}

# ::nivora::getdata::finished --
#
#	The run ended: a confirmation asked for, the report shown when
#	something failed or is to be noted, then the folder opened.

proc ::nivora::getdata::finished {pipe dir} {
    variable summary
    variable failures
    variable notes
    variable chan ""
    fconfigure $pipe -blocking 1
    set status 0
    if {[catch {close $pipe} message options]} {
	set code [dict get $options -errorcode]
	set status [expr {[lindex $code 0] eq "CHILDSTATUS" ? [lindex $code 2] : 1}]
    }
    destroy .getdata_progress
    if {$status == 3} {
	set answer [tk_messageBox -parent . -icon question -type yesno \
		-title "Get Data" -message "Fetch this many files?" \
		-detail [regsub { \(--yes\)$} $summary {}]]
	if {$answer eq "yes"} {
	    start 1
	}
	return
    }
    if {$status == 1 && ![llength $failures]} {
	tk_messageBox -parent . -icon error -title "Get Data" \
		-message "The data could not be fetched." -detail $summary
	return
    }
    if {[llength $failures] || [llength $notes] || $status == 4} {
	report
    }
    if {$status != 4 && [llength [glob -nocomplain -directory $dir *]]} {
	::nivora::data::open_paths [list $dir]
    }
}

# ::nivora::getdata::cancel --
#
#	Cancel: ends the fetching process at once; it removes its
#	temporaries before it exits.

proc ::nivora::getdata::cancel {} {
    variable chan
    variable progress
    if {$chan eq ""} {
	destroy .getdata_progress
	return
    }
    set progress(files) "Cancelling..."
    foreach pid [pid $chan] {
	catch {exec kill -TERM $pid}
    }
}

# ::nivora::getdata::report --
#
#	The Get Data report: the run's outcome, the files that failed with
#	their reasons, and the notes.

proc ::nivora::getdata::report {} {
    variable failures
    variable notes
    variable summary
    set w .getdata_report
    destroy $w
    toplevel $w
    wm title $w "Get Data Report"
    ttk::frame $w.f -padding 8
    pack $w.f -fill both -expand 1
    ttk::label $w.f.summary -text $summary
    text $w.f.t -width 90 -height 16 -wrap none \
	    -yscrollcommand [list $w.f.y set]
    ttk::scrollbar $w.f.y -command [list $w.f.t yview]
    ttk::button $w.f.close -text Close -command [list destroy $w]
    grid $w.f.summary - -sticky w -pady {0 4}
    grid $w.f.t $w.f.y -sticky nsew
    grid $w.f.close - -sticky e -pady {6 0}
    grid columnconfigure $w.f 0 -weight 1
    grid rowconfigure $w.f 1 -weight 1
    $w.f.t tag configure head -font TkHeadingFont
    if {[llength $failures]} {
	$w.f.t insert end "Not fetched ([llength $failures])\n" head
	foreach pair $failures {
	    $w.f.t insert end "[lindex $pair 0]: [lindex $pair 1]\n"
	}
	$w.f.t insert end \n
    }
    if {[llength $notes]} {
	$w.f.t insert end "Notes ([llength $notes])\n" head
	foreach pair $notes {
	    $w.f.t insert end "[lindex $pair 0]: [lindex $pair 1]\n"
	}
    }
    $w.f.t configure -state disabled
    bind $w <Escape> [list destroy $w]
}
