# bgerror.tcl --
#
#	The frame's report of a failed start-up, evaluated before the first
#	start-up step that can fail: defines Et_Bgerror.

# Et_Bgerror --
#
#	Reports a failed start-up.  Tk's own bgerror dialog is tried first;
#	when it cannot be shown, the stack trace (or the bare message) goes to
#	a message box where the platform has one, else to standard error, and
#	the program ends with status 1.
#
# Arguments:
#	err	The error message of the failed step.

proc Et_Bgerror err {
    global errorInfo
    if {[info exists errorInfo]} {
        set ei $errorInfo
    } else {
        set ei {}
    }
    if {[catch {bgerror $err}] == 0} {
        return
    }
    if {$ei ne ""} {
        set err $ei
    }
    if {[catch {Et_MessageBox {Error} $err}]} {
        puts stderr $err
    }
    exit 1
}
