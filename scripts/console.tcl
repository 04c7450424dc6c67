# console.tcl --
#
# The interactive console of the frame, registered as the built-in file
# builtin:/console.tcl.
