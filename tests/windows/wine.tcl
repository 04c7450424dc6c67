# wine.tcl --
#
#	What the Wine tests share: the environment of a fresh Wine prefix in
#	the test's folder, starting and ending Windows programs, finding
#	their windows on the private X server, clicks and typing with
#	xdotool, and commands evaluated through the console of the test
#	build (nivora_console.exe).  Sourced after helpers.tcl, with work
#	set to the test's folder; console_eval reads the console's window
#	from console.

set env(WINEPREFIX) [file join $work prefix]
set env(WINEDEBUG) -all
# No download or installation prompt of Wine's .NET and HTML engines.
set env(WINEDLLOVERRIDES) "mscoree,mshtml="

# wine_path --
#
#	The Windows name of a Unix path under Wine: drive Z: is the root.

proc wine_path {path} {
    return Z:[file normalize $path]
}

# wine_start --
#
#	Starts a Windows program under Wine in a folder, its standard output
#	and error collected in wine_log(chan).  Returns the channel; once the
#	program has ended, wine_status(chan) holds its exit status.
#
# Arguments:
#	dir	The working folder.
#	exe	The program.
#	args	Its arguments.

proc wine_start {dir exe args} {
    set old [pwd]
    cd $dir
    set chan [open |[list wine $exe {*}$args 2>@1] r]
    cd $old
    fconfigure $chan -blocking 0 -translation binary
    set ::wine_log($chan) ""
    fileevent $chan readable [list wine_read $chan]
    return $chan
}

proc wine_read {chan} {
    append ::wine_log($chan) [read $chan]
    if {[eof $chan]} {
	fileevent $chan readable {}
	set ::wine_status($chan) [close_status $chan]
    }
}

# wine_stop --
#
#	Ends every program of the prefix and waits for the channel's end
#	and the Wine server's.

proc wine_stop {chan} {
    catch {exec wineserver -k}
    wait_for "\[info exists ::wine_status($chan)\]" 10000
    # The next program must not meet the server on its way out.
    catch {exec timeout 20 wineserver -w}
}

# window_named --
#
#	The X window of a mapped toplevel whose whole title matches a
#	regular expression, waiting for it up to ms milliseconds; empty
#	when none appeared.

proc window_named {title {ms 60000}} {
    set end [expr {[clock milliseconds] + $ms}]
    while {[clock milliseconds] < $end} {
	if {![catch {exec xdotool search --onlyvisible --name "^($title)\$"} ids]} {
	    return [lindex $ids 0]
	}
	wait_ms 200
    }
    return ""
}

# window_box --
#
#	The window's place and size on the screen: {x y width height}.

proc window_box {id} {
    set box {}
    foreach line [split [exec xdotool getwindowgeometry --shell $id] \n] {
	lassign [split $line =] key value
	if {$key in {X Y WIDTH HEIGHT}} {
	    dict set box $key $value
	}
    }
    return [list [dict get $box X] [dict get $box Y] \
	    [dict get $box WIDTH] [dict get $box HEIGHT]]
}

# click --
#
#	A click of the first button at a point of the screen.

proc click {x y} {
    exec xdotool mousemove $x $y click 1
    wait_ms 300
}

# click_display --
#
#	Clicks the start dialog's Display button, at its bottom left, and
#	waits until the dialog is gone.  Returns 1 then, 0 when it stayed.

proc click_display {dialog} {
    lassign [window_box $dialog] x y width height
    click [expr {$x + 20}] [expr {$y + $height - 15}]
    set end [expr {[clock milliseconds] + 20000}]
    while {[clock milliseconds] < $end} {
	if {[catch {exec xdotool search --onlyvisible \
		--name {^nivora: choose a data set$}}]} {
	    return 1
	}
	wait_ms 200
    }
    return 0
}

# console_type --
#
#	Types a line into the console of nivora_console.exe and presses
#	Return.  A click below its last line first gives it the keyboard
#	and leaves the insertion point at the end of the input line.

proc console_type {line} {
    lassign [window_box $::console] x y width height
    click [expr {$x + $width - 40}] [expr {$y + $height - 12}]
    exec xdotool type --delay 8 -- $line
    exec xdotool key Return
}

# console_eval --
#
#	Evaluates a one-line script in the running program through its
#	console: the typed command writes the script's result, in UTF-8, to
#	a file that this process reads.  Returns the result; an error when
#	nothing came in time.

proc console_eval {script {ms 30000}} {
    # One line, without tabs (Tab moves the focus): the console takes a
    # line as a command.
    regsub -all {\s*\n\s*} [string trim $script] "; " script
    set out [file join $::work console-[incr ::console_runs].txt]
    set name [wine_path $out]
    console_type "set ::t_f \[open {$name.part} w\];\
	    fconfigure \$::t_f -encoding utf-8; puts -nonewline \$::t_f\
	    \[$script\]; close \$::t_f; file rename -force {$name.part} {$name}"
    if {![wait_for "\[file exists [list $out]\]" $ms]} {
	# What the screen showed then, for the one who reads the log.
	set shot [file join [file dirname $::work] console-timeout.png]
	catch {exec import -window root $shot}
	error "no answer from the console to: $script (the screen: $shot)"
    }
    set f [open $out]
    fconfigure $f -encoding utf-8
    set result [read $f]
    close $f
    return $result
}

# wine_prefix --
#
#	Makes the run's fresh prefix (Wine's first start makes it) and waits
#	for the Wine server to end.

proc wine_prefix {} {
    set start [clock milliseconds]
    if {[catch {exec wine wineboot --init 2>@1} msg]} {
	puts "wineboot: $msg"
    }
    catch {exec wineserver -w}
    puts "wine prefix made in [expr {([clock milliseconds] - $start) / 1000.0}] s"
}

# console_when --
#
#	As console_eval, for a script to evaluate once a condition holds in
#	the program: the typed command returns at once and the program
#	checks the condition every 50 ms from its event loop (a wait of its
#	own there would hold up any nested event loop, the animation's).
#	Returns the script's result; an error when it did not come within
#	ms milliseconds.

proc console_when {condition script {ms 30000}} {
    console_answer [console_ask $condition $script] $ms
}

# console_ask --
#
#	The first half of console_when: types the command, optionally
#	followed on the same line by another (one that opens a dialog, say,
#	after which the console may not have the keyboard), and returns the
#	file that console_answer waits for.

proc console_ask {condition script {then ""}} {
    if {![info exists ::console_when]} {
	console_eval {proc ::t_when {condition script path} {
	    if {![uplevel #0 [list expr $condition]]} {
		after 50 [list ::t_when $condition $script $path]
		return
	    }
	    set f [open $path.part w]
	    fconfigure $f -encoding utf-8
	    puts -nonewline $f [uplevel #0 $script]
	    close $f
	    file rename -force $path.part $path
	}}
	set ::console_when 1
    }
    set out [file join $::work console-[incr ::console_runs].txt]
    set line [list ::t_when $condition $script [wine_path $out]]
    if {$then ne ""} {
	append line "; " $then
    }
    regsub -all {\s*\n\s*} $line "; " line
    console_type $line
    return $out
}

# console_answer --
#
#	The second half of console_when: the answer in a file, waited for
#	up to ms milliseconds.

proc console_answer {out ms} {
    if {![wait_for "\[file exists [list $out]\]" $ms]} {
	error "no answer from the console in [file tail $out]"
    }
    set f [open $out]
    fconfigure $f -encoding utf-8
    set result [read $f]
    close $f
    return $result
}
