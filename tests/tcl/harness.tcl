# harness.tcl --
#
#	What every test file shares, whether the test build's driver runs it
#	or tclsh or wish runs it on its own: PROJ's definitions of the grids,
#	its temporary folder (test_directory), and its end, finish_tests, with the exit status of
#	the run, which counts as failed when a test failed, when no test ran
#	(where the caller asks for tests), or, under CI (CI=true in the
#	environment), when a test was skipped for a constraint that
#	tests/optional.txt does not name as optional.  The last rule keeps a
#	missing tool from passing a CI run silently.

package require tcltest 2

# The two grids' projections, the published ellipsoid and parallels, for
# PROJ's command-line programs, the tests' independent oracle of the
# projection (PROJ's proj-bin is a test dependency).
array set proj_definition {
    N {+proj=stere +lat_0=90 +lat_ts=70 +lon_0=-45 +k=1 +x_0=0 +y_0=0 +a=6378273 +b=6356889.449 +units=m}
    S {+proj=stere +lat_0=-90 +lat_ts=-70 +lon_0=0 +k=1 +x_0=0 +y_0=0 +a=6378273 +b=6356889.449 +units=m}
}

# test_directory --
#
#	A fresh, empty temporary directory for a test file, its name made
#	unique to this process so that runs of the same file in one build
#	directory do not share it.  Returns its full path.
#
# Arguments:
#	name	The directory's name, before the process id.

proc test_directory {name} {
    set dir [file normalize [tcltest::makeDirectory $name-[pid]]]
    file delete -force $dir
    file mkdir $dir
    return $dir
}

# optional_constraints --
#
#	The constraints that tests/optional.txt names as optional.

proc optional_constraints {} {
    set f [open [file join [file dirname [info script]] .. optional.txt]]
    set names {}
    foreach line [split [read $f] \n] {
	if {[lindex $line 0] eq "constraint"} {
	    lappend names [lindex $line 1]
	}
    }
    close $f
    return $names
}
set optional_constraints_list [optional_constraints]

# skipped_in_ci --
#
#	The constraints that skipped tests in this run and are not optional,
#	when the run is a CI one; else none.

proc skipped_in_ci {} {
    global env optional_constraints_list
    if {![info exists env(CI)] || $env(CI) ne "true"} {
	return {}
    }
    set names {}
    foreach name [lsort [array names ::tcltest::skippedBecause]] {
	if {$name ni $optional_constraints_list} {
	    lappend names $name
	}
    }
    return $names
}

# test_run_failed --
#
#	Whether the run so far counts as failed; says why a CI run fails for
#	its skips.  Call before cleanupTests, which clears the counts.
#
# Arguments:
#	require_tests	1 when a run without any test counts as failed.

proc test_run_failed {{require_tests 0}} {
    set failed [expr {$::tcltest::numTests(Failed) > 0
	    || ($require_tests && $::tcltest::numTests(Total) == 0)}]
    foreach name [skipped_in_ci] {
	puts "CI: tests were skipped for the constraint \"$name\",\
		which tests/optional.txt does not name as optional"
	set failed 1
    }
    return $failed
}

# finish_tests --
#
#	Ends the test file: cleanupTests, then exit with the run's status.
#	With Tk loaded, cleanupTests would itself end the process with
#	status 0 unless the run counts as interactive, so it does.
#
# Arguments:
#	require_tests	As for test_run_failed.

proc finish_tests {{require_tests 0}} {
    set failed [test_run_failed $require_tests]
    tcltest::testConstraint interactive 1
    tcltest::cleanupTests
    exit $failed
}
