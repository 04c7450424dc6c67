# wait.tcl --
#
#	The frame's wait for events, evaluated once the application script
#	has returned: the program runs from Tk's event loop from then on and
#	ends when the main window is destroyed.

bind . <Destroy> {+if {"%W"=="."} exit}
while 1 {vwait forever}
