# session.tcl --
#
#	Helpers of the tests that drive the real program from outside, under
#	valgrind or for a long session: they start nivora (optionally behind
#	another command) in the source tree, whose data/ and doc/ hold the
#	bundled maps and help files, answer its start-up dialog, send it
#	scripts through Tk's send, read its resident memory, and end it.
#	The viewer tests' helpers provide the rest (the program helpers of
#	tests/tcl/program.tcl, and the send and nivora constraints).

source [file join $env(NIVORA_SOURCE_DIR) tests viewer helpers.tcl]

# session_start --
#
#	Starts the program in the source tree behind a command prefix (empty
#	for none), waits until its start-up dialog is shown, chooses a data
#	set and waits until its twelve months are loaded.  Returns {channel
#	application pid}; the program's output is collected by nivora_output.
#
# Arguments:
#	prefix	Command words put before the program, e.g. valgrind's.
#	hemisphere	The radio button to choose, n or s.
#	ms	Time limit of each wait, in milliseconds.

proc session_start {prefix hemisphere ms} {
    lassign [nivora_start $::env(NIVORA_SOURCE_DIR) -prefix $prefix \
	    -timeout $ms] chan app
    if {$app eq ""} {
	error "the program did not start: [session_log $chan]"
    }
    if {[nivora_send $app {winfo ismapped .query.display}] ne 1} {
	error "the start-up dialog did not show: [session_log $chan]"
    }
    send $app [list .query.$hemisphere invoke]
    send $app {.query.display invoke}
    if {[nivora_until $app {set count} 12 $ms] ne 12} {
	error "the data set did not load: [session_log $chan]"
    }
    list $chan $app [nivora_pid $chan]
}

# session_log --
#
#	Returns what the program has written so far.

proc session_log {chan} {
    if {[info exists ::nivora_log($chan)]} {
	return $::nivora_log($chan)
    }
    return ""
}

# session_quit --
#
#	Ends the program through its File, Quit command and returns its exit
#	status, or "running" when it has not ended within the time limit.
#
# Arguments:
#	chan app	As session_start returned them.
#	ms	Time limit, in milliseconds.

proc session_quit {chan app ms} {
    nivora_stop $chan $app file_quit $ms
}

# resident_kib --
#
#	Returns the resident memory of a process, in KiB.

proc resident_kib {pid} {
    set f [open /proc/$pid/status]
    set status [read $f]
    close $f
    if {![regexp -line {^VmRSS:\s+(\d+) kB} $status -> kib]} {
	error "no VmRSS for process $pid"
    }
    return $kib
}

testConstraint procfs [file readable /proc/self/status]
testConstraint valgrind [expr {![catch {exec which valgrind}]}]
