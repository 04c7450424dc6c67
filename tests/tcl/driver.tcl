# driver.tcl --
#
# Main script of the test build of nivora: sources each tcltest file named
# on the command line, in the program's own interpreter, then prints the
# summary and ends the program with status 1 when any test failed
# (tests/tcl/harness.tcl).  The test files do not call
# tcltest::cleanupTests themselves.

package require tcltest 2
source [file join $env(NIVORA_SOURCE_DIR) tests tcl harness.tcl]
tcltest::configure -verbose {error skip}

# The test files are the driver's arguments, not the viewer's: the viewer
# sourced by a test sees a command line without any.
set driver_files $argv
set argv {}
set argc 0

set driver_failed 0
foreach driver_file $driver_files {
    tcltest::configure -testdir [file dirname [file normalize $driver_file]]
    if {[catch {uplevel #0 [list source $driver_file]} driver_msg]} {
        puts "ERROR sourcing $driver_file: $::errorInfo"
        set driver_failed 1
    }
}
# A file that could not be sourced fails the run; otherwise finish_tests
# decides (failed or no tests, or under CI a skip that is not optional).
if {$driver_failed} {
    tcltest::testConstraint interactive 1
    tcltest::cleanupTests
    exit 1
}
finish_tests 1
