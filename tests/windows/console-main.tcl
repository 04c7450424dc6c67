# console-main.tcl --
#
#	Main script of the Windows test build of the program (nivora_console):
#	the frame's console in a window of its own, opened first, and then
#	the viewer, read from the built-in file set as the program carries
#	it.  The tests under Wine type their commands into the console, the
#	one way into the running program there (Tk's send is an X11
#	facility).

source builtin:/console.tcl
console:create .console "% " "nivora console"
# Beside the main window, which opens at the top left: a click there
# gives it the keyboard.
wm geometry .console 560x300+720+0
source viewer/nivora.tcl
