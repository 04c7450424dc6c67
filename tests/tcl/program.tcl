# program.tcl --
#
#	Starting and driving the real program from a test or a benchmark.
#	The caller is a Tk interpreter (the test build of the program, wish,
#	or tclsh with Tk loaded) running on a private X server started by
#	tests/xvfb-run.sh, which gives the server the access control that
#	Tk's send needs.  The program is started on a pipe that collects
#	its output, found by its name for send, driven through send, waited
#	for through the event loop (never a blocking sleep, so that the
#	caller's own windows and the pipe stay served), and stopped.
#
#	State, per channel of a started program:
#	    nivora_log(chan)	what the program has written so far
#	    nivora_status(chan)	its exit status, once it has ended
#
#	The program started by default is the build's nivora, when the
#	environment names the build directory (NIVORA_BINARY_DIR).

set nivora_binary ""
if {[info exists env(NIVORA_BINARY_DIR)]} {
    set nivora_binary [file join $env(NIVORA_BINARY_DIR) app nivora]
}

# wait_for --
#
#	Runs the event loop until a condition holds (true) or a time limit
#	has passed (false).
#
# Arguments:
#	condition	Expression evaluated at global level.
#	ms		Time limit in milliseconds.

proc wait_for {condition {ms 10000}} {
    set end [expr {[clock milliseconds] + $ms}]
    while {![uplevel #0 [list expr $condition]]} {
	if {[clock milliseconds] > $end} {
	    return 0
	}
	after 20 {set ::wait_for_tick 1}
	vwait ::wait_for_tick
    }
    return 1
}

# wait_until --
#
#	Like wait_for, but an error when the condition does not hold in
#	time.
#
# Arguments:
#	condition	Expression evaluated at global level.
#	ms		Time limit in milliseconds.

proc wait_until {condition {ms 20000}} {
    if {![wait_for $condition $ms]} {
	error "timed out waiting for $condition"
    }
}

# wait_ms --
#
#	Lets the event loop run for a time.
#
# Arguments:
#	ms	The time in milliseconds.

proc wait_ms {ms} {
    set ::wait_ms_done 0
    after $ms {set ::wait_ms_done 1}
    vwait ::wait_ms_done
}

# nivora_launch --
#
#	Starts a program in a directory and waits, through the event loop,
#	until it has registered its name for send.  Returns {channel
#	application}: the pipe from the program's output and its name, which
#	is empty when the program ended or did not register in time.
#
# Arguments:
#	dir	The program's working directory.
#	args	Options:
#		-binary path	the program (default: nivora_binary)
#		-prefix words	command words put before the program, e.g.
#				valgrind's
#		-timeout ms	time limit of the wait (default 10000)
#		-arguments words  the program's command line (default none)

proc nivora_launch {dir args} {
    set options [dict merge [list -binary $::nivora_binary -prefix {} \
	    -timeout 10000 -arguments {}] $args]
    set before [winfo interps]
    set here [pwd]
    cd $dir
    set failed [catch {
	open |[list {*}[dict get $options -prefix] \
		[dict get $options -binary] {*}[dict get $options -arguments] \
		2>@1] r
    } chan]
    cd $here
    if {$failed} {
	return -code error $chan
    }
    set ::nivora_log($chan) ""
    unset -nocomplain ::nivora_status($chan)
    fconfigure $chan -blocking 0
    fileevent $chan readable [list nivora_output $chan]
    set ::nivora_found($chan) {}
    wait_for "\[[list nivora_registered $chan $before]\]" \
	[dict get $options -timeout]
    set found [lindex $::nivora_found($chan) 0]
    unset ::nivora_found($chan)
    list $chan $found
}

# nivora_start_real --
#
#	Starts the program on paths of real data, which it opens in place
#	of the start-up dialog, and waits until it shows them.  Returns
#	{channel application} as nivora_launch; an error when the program
#	did not start or did not show the data in time.
#
# Arguments:
#	paths	Folders or files.
#	args	Options of nivora_launch, but -arguments; -timeout is the
#		time limit of each of the two waits.

proc nivora_start_real {paths args} {
    set options [dict merge {-timeout 10000} $args]
    lassign [nivora_launch [pwd] {*}$options -arguments $paths] chan app
    if {$app eq ""} {
	return -code error "the program did not start"
    }
    if {![wait_for "\[[list nivora_send $app {::nivora::data_source}]\] eq {archive}" \
	    [dict get $options -timeout]]} {
	return -code error "the program did not show $paths"
    }
    list $chan $app
}

# nivora_registered --
#
#	Tells whether the program of a channel has ended or a program has
#	registered its name since a list of names was taken; the names found
#	are kept in nivora_found(channel).

proc nivora_registered {chan before} {
    set ::nivora_found($chan) [nivora_apps $before]
    expr {[llength $::nivora_found($chan)] > 0
	  || [info exists ::nivora_status($chan)]}
}

# nivora_start --
#
#	Starts the program in a directory and waits until its start-up
#	dialog is shown.  Returns {channel application} as nivora_launch.
#
# Arguments:
#	dir	The program's working directory.
#	args	Options of nivora_launch.

proc nivora_start {dir args} {
    lassign [nivora_launch $dir {*}$args] chan app
    if {$app ne ""} {
	set ms [dict get [dict merge {-timeout 10000} $args] -timeout]
	wait_for "\[[list nivora_send $app {winfo ismapped .query.display}]\]\
		eq 1 || \[info exists ::nivora_status($chan)\]" $ms
    }
    list $chan $app
}

# nivora_apps --
#
#	Returns the names for send of the programs that have registered on
#	the display since the given list of names was taken, leaving out
#	the caller itself.
#
# Arguments:
#	before	The names registered before.

proc nivora_apps {before} {
    lmap name [winfo interps] {
	if {$name in $before || $name eq [tk appname]
		|| ![string match nivora* $name]} continue
	set name
    }
}

# nivora_send --
#
#	Sends a script to the program and returns its result, or the error
#	message when the program fails it or cannot be reached (before it
#	has set itself up, after it has ended): fit for wait conditions.
#
# Arguments:
#	app	The program's name for send.
#	script	The script.

proc nivora_send {app script} {
    catch {send $app $script} value
    return $value
}

# nivora_until --
#
#	Waits until a script sent to the program gives the wanted value, for
#	at most ms milliseconds.  Returns the last value (the error message
#	when the last send failed).
#
# Arguments:
#	app	The program's name for send.
#	script	The script.
#	wanted	The value waited for.
#	ms	Time limit in milliseconds.

proc nivora_until {app script wanted {ms 10000}} {
    wait_for "\[[list nivora_holds $app $script $wanted]\]" $ms
    return $::nivora_value
}

# nivora_holds --
#
#	Tells whether a script sent to the program gives the wanted value;
#	the value is kept in nivora_value.

proc nivora_holds {app script wanted} {
    set ::nivora_value [nivora_send $app $script]
    expr {$::nivora_value eq $wanted}
}

# nivora_output --
#
#	Collects the program's output; at its end, records the exit status
#	in nivora_status(channel).

proc nivora_output {chan} {
    append ::nivora_log($chan) [read $chan]
    if {![eof $chan]} {
	return
    }
    set ::nivora_status($chan) [close_status $chan]
}

# close_status --
#
#	Closes a pipe at its end and returns the exit status of its program:
#	0, the status it ended with, or the message of a failure that is no
#	exit status (a signal, say).

proc close_status {chan} {
    fconfigure $chan -blocking 1
    if {[catch {close $chan} msg options]} {
	set code [dict get $options -errorcode]
	if {[lindex $code 0] eq "CHILDSTATUS"} {
	    return [lindex $code 2]
	}
	return $msg
    }
    return 0
}

# nivora_pid --
#
#	Returns the process id of the program (the last command of the
#	pipe, after any prefix that did not replace itself).

proc nivora_pid {chan} {
    lindex [pid $chan] end
}

# nivora_exit --
#
#	Waits for the program to end and returns its exit status, or
#	"running" (after ending it) when it has not ended in time.

proc nivora_exit {chan {ms 10000}} {
    if {[wait_for "\[info exists ::nivora_status($chan)\]" $ms]} {
	return $::nivora_status($chan)
    }
    foreach pid [pid $chan] {
	catch {exec kill $pid}
    }
    wait_for "\[info exists ::nivora_status($chan)\]" 5000
    return running
}

# nivora_stop --
#
#	Asks the program to end by sending it a script (default: exit) and
#	returns its exit status as nivora_exit does.
#
# Arguments:
#	chan app	As nivora_launch returned them.
#	script	What the program is asked to run; it is run from the
#		program's event loop, so that the send itself returns.
#	ms	Time limit, in milliseconds.

proc nivora_stop {chan app {script exit} {ms 10000}} {
    if {$app ne ""} {
	catch {send -async $app [list after 0 $script]}
    }
    nivora_exit $chan $ms
}

# window_manager_start, window_manager_stop --
#
#	Start openbox on the caller's (private) display, so that the
#	program's windows are placed, framed and focused as on a desktop,
#	and stop it again.  window_manager_start returns the manager's
#	process id, or the empty string when openbox is not installed; it
#	waits until the manager has taken the display.
#
# Arguments:
#	pid	What window_manager_start returned.

proc window_manager_start {} {
    if {[catch {exec which openbox}]} {
	return ""
    }
    set pid [exec openbox --sm-disable >/dev/null 2>@1 &]
    wait_for {![catch {exec xprop -root _NET_SUPPORTING_WM_CHECK} out]
	&& [string match "*window id*" $out]} 10000
    return $pid
}

proc window_manager_stop {pid} {
    if {$pid ne ""} {
	catch {exec kill $pid}
    }
}
