# console.tcl --
#
#	The interactive console of the frame, registered as the built-in file
#	builtin:/console.tcl.  Sourcing it defines the console procedures and
#	the Console bind tag; console:create then opens a command window of its
#	own, console:create_child puts one inside an existing frame.  The user
#	types Tcl commands after a prompt, sees results in blue and errors in
#	red, and output of puts to stdout and stderr is captured above the line
#	being edited.  Each console keeps its state in a global array named
#	after its text widget.  Several consoles may exist at once; output goes
#	to the newest, and back to the earlier one once that has been closed.

# Settings shared by every console.
array set ::console_setting {
    font            fixed
    ok_colour       blue
    err_colour      red
    motor_delay     50
    drag_threshold  3
}

# console:create --
#
#	Opens a console in a toplevel window of its own, with a File and an
#	Edit menu.  An earlier window at the same path is destroyed and its
#	console state discarded.
#
# Arguments:
#	w	Path of the toplevel window to create.
#	prompt	Prompt shown before each input line.
#	title	Title and icon name of the window.

proc ::console:create {w prompt title} {
    if {[winfo exists $w]} {
	destroy $w
    }
    upvar #0 $w.t v
    unset -nocomplain v
    toplevel $w
    wm title $w $title
    wm iconname $w $title
    frame $w.mb -bd 2 -relief raised
    pack $w.mb -side top -fill x
    menubutton $w.mb.file -text File -menu $w.mb.file.m
    menubutton $w.mb.edit -text Edit -menu $w.mb.edit.m
    pack $w.mb.file $w.mb.edit -side left -padx 8 -pady 1
    menu $w.mb.file.m -tearoff 0
    $w.mb.file.m add command -label Close -command [list destroy $w]
    $w.mb.file.m add command -label Exit -command exit
    console:create_child $w $prompt $w.mb.edit.m
}

# console:create_child --
#
#	Builds a console inside the existing window w: the edit menu (when a
#	path is given for it), a scrollbar and the text widget w.t, whose
#	state array is set up here.  Redirects puts to the new console.
#
# Arguments:
#	w	Existing window that holds the console.
#	prompt	Prompt shown before each input line.
#	editmenu	Path of the edit menu to build, or empty for none.

proc ::console:create_child {w prompt editmenu} {
    global console_setting
    if {$w eq "."} {
	set base ""
    } else {
	set base $w
    }
    set t $base.t
    if {$editmenu ne ""} {
	if {![winfo exists $editmenu]} {
	    menu $editmenu -tearoff 0
	}
	foreach {label command} {
	    Cut             console:Cut
	    Copy            console:Copy
	    Paste           console:Paste
	    "Clear Screen"  console:Clear
	    -               {}
	    Source...       console:SourceFile
	    "Save As..."    console:SaveFile
	} {
	    if {$label eq "-"} {
		$editmenu add separator
	    } else {
		$editmenu add command -label $label \
			-command [list $command $t]
	    }
	}
	catch {$editmenu configure \
		-postcommand [list console:EnableEditMenu $t]}
    }
    scrollbar $base.sb -orient vertical -command [list $t yview]
    text $t -font $console_setting(font) \
	    -yscrollcommand [list $base.sb set]
    pack $base.sb -side right -fill y
    pack $t -side right -fill both -expand 1
    bindtags $t Console

    upvar #0 $t v
    array set v [list editmenu $editmenu text $t history {} \
	    historycnt 0 current -1 prompt $prompt prior {} \
	    plength [string length $prompt] x 0 y 0 \
	    mouseMoved 0 pressX 0]

    $t mark set insert end
    $t tag configure ok -foreground $console_setting(ok_colour)
    $t tag configure err -foreground $console_setting(err_colour)
    $t insert end $prompt
    $t mark set out 1.0
    console:RedirectPuts $w $t
    after idle [list catch [list focus $t]]
}

# console:RedirectPuts --
#
#	Saves the current puts command as console:oldputs followed by the
#	window path (an earlier copy saved under that name is kept) and puts in
#	its place one that writes standard output and standard error to the
#	console.  Any other channel or option is handed to the saved command
#	unchanged.  Once the console has gone, the first call puts the saved
#	command back and performs the call with it.
#
# Arguments:
#	w	Window that holds the console.
#	t	The console's text widget.

proc ::console:RedirectPuts {w t} {
    set saved ::console:oldputs$w
    catch {rename ::puts $saved}
    proc ::puts args [string map [list @W [list $w] @T [list $t] \
	    @SAVED [list $saved]] {
	if {![winfo exists @W] || ![winfo exists @T]} {
	    rename ::puts {}
	    rename @SAVED ::puts
	    return [uplevel #0 [linsert $args 0 ::puts]]
	}
	set tag ok
	switch -- [llength $args] {
	    1 {
		set text [lindex $args 0]\n
	    }
	    2 {
		switch -- [lindex $args 0] {
		    stdout      {set text [lindex $args 1]\n}
		    stderr      {set text [lindex $args 1]\n; set tag err}
		    -nonewline  {set text [lindex $args 1]}
		}
	    }
	    3 {
		if {[lindex $args 0] eq "-nonewline"} {
		    switch -- [lindex $args 1] {
			stdout  {set text [lindex $args 2]}
			stderr  {set text [lindex $args 2]; set tag err}
		    }
		}
	    }
	}
	if {![info exists text]} {
	    return [uplevel #0 [linsert $args 0 @SAVED]]
	}
	console:Puts @T $text $tag
	return
    }]
}

# console:Puts --
#
#	Writes program output at the out mark, which stays in front of the
#	line being edited.  A piece without a final newline leaves its output
#	line open, so that the next piece continues it.
#
# Arguments:
#	w	The console's text widget.
#	text	Text to write.
#	tag	Tag of the text: ok or err.

proc ::console:Puts {w text tag} {
    set open [$w compare out < {insert linestart}]
    if {[string index $text end] eq "\n"} {
	if {$open} {
	    $w insert out [string range $text 0 end-1] $tag
	    $w mark set out {out linestart +1 lines}
	} else {
	    $w insert out $text $tag
	}
    } else {
	if {$open} {
	    $w insert out $text $tag
	} else {
	    $w insert out $text\n $tag
	    $w mark set out {out -1 chars}
	}
    }
    $w see insert
}

# console:Insert --
#
#	Inserts a typed character at the cursor.  Keys that give no character
#	(modifiers, function keys) and control characters other than a tab are
#	ignored.
#
# Arguments:
#	w	The console's text widget.
#	a	The key's character.

proc ::console:Insert {w a} {
    if {$a eq "" || ([string is control $a] && $a ne "\t")} {
	return
    }
    $w insert insert $a
    $w see insert
}

# console:Column --
#
#	Returns the column of the cursor on its line.
#
# Arguments:
#	w	The console's text widget.

proc ::console:Column w {
    return [lindex [split [$w index insert] .] 1]
}

# console:Left --
#
#	Moves the cursor one character left, never into the prompt.
#
# Arguments:
#	w	The console's text widget.

proc ::console:Left w {
    upvar #0 $w v
    if {[console:Column $w] > $v(plength)} {
	$w mark set insert {insert -1 chars}
	$w see insert
    }
}

# console:Right --
#
#	Moves the cursor one character right, up to the end of its line.
#
# Arguments:
#	w	The console's text widget.

proc ::console:Right w {
    if {[$w compare insert < {insert lineend}]} {
	$w mark set insert {insert +1 chars}
	$w see insert
    }
}

# console:Backspace --
#
#	Deletes the character before the cursor, never part of the prompt.
#
# Arguments:
#	w	The console's text widget.

proc ::console:Backspace w {
    upvar #0 $w v
    if {[console:Column $w] > $v(plength)} {
	$w delete {insert -1 chars}
	$w see insert
    }
}

# console:Delete --
#
#	Deletes the character at the cursor; at the end of the line there is
#	nothing to delete.
#
# Arguments:
#	w	The console's text widget.

proc ::console:Delete w {
    if {[$w compare insert < {insert lineend}]} {
	$w delete insert
	$w see insert
    }
}

# console:Home --
#
#	Puts the cursor at the start of the input, just after the prompt.
#
# Arguments:
#	w	The console's text widget.

proc ::console:Home w {
    upvar #0 $w v
    $w mark set insert "insert linestart +$v(plength) chars"
    $w see insert
}

# console:End --
#
#	Puts the cursor at the end of its line.
#
# Arguments:
#	w	The console's text widget.

proc ::console:End w {
    $w mark set insert {insert lineend}
    $w see insert
}

# console:EraseEOL --
#
#	Deletes from the cursor to the end of the line, when the cursor lies
#	in the input.
#
# Arguments:
#	w	The console's text widget.

proc ::console:EraseEOL w {
    upvar #0 $w v
    if {[console:Column $w] >= $v(plength)} {
	$w delete insert {insert lineend}
    }
}

# console:Clear --
#
#	Deletes all text above the line being edited.
#
# Arguments:
#	w	The console's text widget.

proc ::console:Clear w {
    $w delete 1.0 {insert linestart}
}

# console:Enter --
#
#	Takes the input line, records it in the history and runs it at global
#	level once it forms a complete command; until then the lines gather
#	under a continuation prompt.  The result is written in blue, an error
#	(or any other non-zero code) in red, then a fresh prompt.
#
# Arguments:
#	w	The console's text widget.

proc ::console:Enter w {
    upvar #0 $w v
    set line [$w get "insert linestart +$v(plength) chars" {insert lineend}]
    if {$v(historycnt) == 0} {
	set v(history) [list $line]
	set v(historycnt) 1
    } elseif {$line ne [lindex $v(history) end]} {
	lappend v(history) $line
	incr v(historycnt)
    }
    set v(current) $v(historycnt)
    $w insert end \n
    $w mark set out {end -1 chars}
    if {$v(prior) eq ""} {
	set cmd $line
    } else {
	set cmd $v(prior)\n$line
    }
    if {[info complete $cmd]} {
	set code [catch {uplevel #0 $cmd} result]
	if {![winfo exists $w]} {
	    return
	}
	if {$code != 0} {
	    $w insert end $result\n err
	} elseif {$result ne ""} {
	    $w insert end $result\n ok
	}
	set v(prior) ""
	$w insert end $v(prompt)
    } else {
	set v(prior) $cmd
	$w insert end [regsub -all {[^ ]} $v(prompt) .]
    }
    $w mark set insert end
    $w mark set out {insert linestart}
    $w see insert
}

# console:SetLine --
#
#	Replaces the input with a line from the history.
#
# Arguments:
#	w	The console's text widget.
#	line	Text of the new input.

proc ::console:SetLine {w line} {
    upvar #0 $w v
    $w delete "insert linestart +$v(plength) chars" end
    $w insert end $line
    $w mark set insert end
    $w see insert
}

# console:Prior --
#
#	Shows the history entry before the one shown now.
#
# Arguments:
#	w	The console's text widget.

proc ::console:Prior w {
    upvar #0 $w v
    if {$v(current) <= 0} {
	return
    }
    incr v(current) -1
    console:SetLine $w [lindex $v(history) $v(current)]
}

# console:Next --
#
#	Shows the history entry after the one shown now; past the newest
#	entry the input is empty.
#
# Arguments:
#	w	The console's text widget.

proc ::console:Next w {
    upvar #0 $w v
    if {$v(current) >= $v(historycnt)} {
	return
    }
    incr v(current)
    console:SetLine $w [lindex $v(history) $v(current)]
}

# console:nearestBoundry --
#
#	Returns the index of the character boundary nearest to a point: the
#	character under it, or the next one when the point lies in the right
#	half of that character.  A point beyond the end of a line gives the end
#	of that line.
#
# Arguments:
#	w	The console's text widget.
#	x, y  The point, in the widget's coordinates.

proc ::console:nearestBoundry {w x y} {
    set index [$w index @$x,$y]
    set box [$w bbox $index]
    if {![llength $box] || [$w get $index] eq "\n"} {
	return $index
    }
    if {$x - [lindex $box 0] < [lindex $box 2] / 2} {
	return $index
    }
    return [$w index "$index +1 chars"]
}

# console:Button1 --
#
#	Starts a possible selection at a button press.  A press on the line
#	being edited also moves the cursor there, though never into the prompt.
#
# Arguments:
#	w	The console's text widget.
#	x, y  Pointer position.

proc ::console:Button1 {w x y} {
    upvar #0 $w v
    set v(mouseMoved) 0
    set v(pressX) $x
    set pos [console:nearestBoundry $w $x $y]
    if {[$w compare "$pos linestart" == {insert linestart}]} {
	set start [$w index "insert linestart +$v(plength) chars"]
	if {[$w compare $pos < $start]} {
	    $w mark set insert $start
	} else {
	    $w mark set insert $pos
	}
    }
    $w mark set anchor $pos
    focus $w
}

# console:SelectTo --
#
#	Extends the selection from the anchor to the boundary nearest the
#	pointer, once the press has become a drag.
#
# Arguments:
#	w	The console's text widget.
#	x, y  Pointer position.

proc ::console:SelectTo {w x y} {
    global console_setting
    upvar #0 $w v
    set cur [console:nearestBoundry $w $x $y]
    if {[lsearch -exact [$w mark names] anchor] < 0} {
	$w mark set anchor $cur
    }
    if {!$v(mouseMoved) && ([$w compare $cur != anchor]
	    || abs($x - $v(pressX)) >= $console_setting(drag_threshold))} {
	$w tag remove sel 1.0 end
	set v(mouseMoved) 1
    }
    if {$v(mouseMoved)} {
	$w tag remove sel 1.0 end
	if {[$w compare $cur < anchor]} {
	    $w tag add sel $cur anchor
	} else {
	    $w tag add sel anchor $cur
	}
	update idletasks
    }
}

# console:B1Motion --
#
#	Records the pointer during a drag and selects up to it.
#
# Arguments:
#	w	The console's text widget.
#	x, y  Pointer position.

proc ::console:B1Motion {w x y} {
    upvar #0 $w v
    set v(x) $x
    set v(y) $y
    console:SelectTo $w $x $y
}

# console:B1Leave --
#
#	Records the pointer as it leaves the widget during a drag and starts
#	the scroll motor.
#
# Arguments:
#	w	The console's text widget.
#	x, y  Pointer position.

proc ::console:B1Leave {w x y} {
    upvar #0 $w v
    set v(x) $x
    set v(y) $y
    console:cancelMotor $w
    console:motor $w
}

# console:motor --
#
#	Scrolls one unit towards the pointer while it is above or below the
#	widget during a drag, extends the selection and comes back after a
#	short delay.  Leaving the widget sideways does not scroll.
#
# Arguments:
#	w	The console's text widget.

proc ::console:motor w {
    global console_setting
    if {![winfo exists $w]} {
	return
    }
    upvar #0 $w v
    if {$v(y) >= [winfo height $w]} {
	$w yview scroll 1 units
    } elseif {$v(y) < 0} {
	$w yview scroll -1 units
    } else {
	return
    }
    console:SelectTo $w $v(x) $v(y)
    set v(timer) [after $console_setting(motor_delay) [list console:motor $w]]
}

# console:cancelMotor --
#
#	Stops the scroll motor, if it is running.
#
# Arguments:
#	w	The console's text widget.

proc ::console:cancelMotor w {
    upvar #0 $w v
    if {[info exists v(timer)]} {
	after cancel $v(timer)
	unset v(timer)
    }
}

# console:canCut --
#
#	Classifies the selection: 0 when there is none, 1 when it lies within
#	the input of the line being edited, 2 otherwise.
#
# Arguments:
#	w	The console's text widget.

proc ::console:canCut w {
    upvar #0 $w v
    set range [$w tag ranges sel]
    if {![llength $range]} {
	return 0
    }
    set start [$w index "insert linestart +$v(plength) chars"]
    if {[$w compare [lindex $range 0] >= $start]
	    && [$w compare [lindex $range end] <= {insert lineend}]} {
	return 1
    }
    return 2
}

# console:Copy --
#
#	Puts the selected text on the clipboard.
#
# Arguments:
#	w	The console's text widget.

proc ::console:Copy w {
    if {![llength [$w tag ranges sel]]} {
	return
    }
    clipboard clear -displayof $w
    clipboard append -displayof $w -- [$w get sel.first sel.last]
}

# console:Cut --
#
#	Moves the selected text to the clipboard, when it lies within the
#	input.
#
# Arguments:
#	w	The console's text widget.

proc ::console:Cut w {
    if {[console:canCut $w] == 1} {
	console:Copy $w
	$w delete sel.first sel.last
    }
}

# console:Paste --
#
#	Inserts the clipboard at the cursor, replacing a selection within the
#	input.  Every complete line of the clipboard is entered as if typed;
#	the text after the last newline stays as input.
#
# Arguments:
#	w	The console's text widget.

proc ::console:Paste w {
    if {[console:canCut $w] == 1} {
	$w delete sel.first sel.last
    }
    if {[catch {selection get -displayof $w -selection CLIPBOARD} text]} {
	return
    }
    set pieces [split $text \n]
    $w insert insert [lindex $pieces 0]
    foreach piece [lrange $pieces 1 end] {
	console:Enter $w
	update
	if {![winfo exists $w]} {
	    return
	}
	$w insert insert $piece
    }
    $w see insert
}

# console:EnableEditMenu --
#
#	Enables Cut and Copy in the edit menu as the selection allows; run
#	before the menu is posted.
#
# Arguments:
#	w	The console's text widget.

proc ::console:EnableEditMenu w {
    upvar #0 $w v
    set m $v(editmenu)
    if {$m eq "" || ![winfo exists $m]} {
	return
    }
    switch -- [console:canCut $w] {
	0 {set copy disabled; set cut disabled}
	1 {set copy normal; set cut normal}
	default {set copy normal; set cut disabled}
    }
    foreach label {Paste "Clear Screen" Source... "Save As..."} {
	$m entryconfigure $label -state normal
    }
    $m entryconfigure Copy -state $copy
    $m entryconfigure Cut -state $cut
}

# console:SourceFile --
#
#	Asks for a Tcl script and sources it at global level.  An error of the
#	script is shown in the console.
#
# Arguments:
#	w	The console's text widget.

proc ::console:SourceFile w {
    set file [tk_getOpenFile -parent [winfo toplevel $w] \
	    -title "TCL Script To Source..." \
	    -filetypes {{{TCL Scripts} {.tcl}} {{All Files} *}}]
    if {$file eq ""} {
	return
    }
    if {[catch {uplevel #0 [list source $file]} msg] && [winfo exists $w]} {
	console:Puts $w $msg\n err
    }
}

# console:SaveFile --
#
#	Asks for a file and writes the console's whole text to it, ending in
#	one newline.  A file that cannot be opened is reported in a message
#	box.
#
# Arguments:
#	w	The console's text widget.

proc ::console:SaveFile w {
    set file [tk_getSaveFile -parent [winfo toplevel $w] \
	    -title "Write Screen To..." \
	    -filetypes {{{Text Files} {.txt}} {{All Files} *}}]
    if {$file eq ""} {
	return
    }
    if {[catch {open $file w} f]} {
	tk_messageBox -parent [winfo toplevel $w] -type ok -icon error \
		-message $f
	return
    }
    puts $f [string trimright [$w get 1.0 end] \n]
    close $f
}

# The Console bind tag, the only one the text widget carries.
bind Console <1>               {console:Button1 %W %x %y}
bind Console <B1-Motion>       {console:B1Motion %W %x %y}
bind Console <B1-Leave>        {console:B1Leave %W %x %y}
bind Console <B1-Enter>        {console:cancelMotor %W}
bind Console <ButtonRelease-1> {console:cancelMotor %W}
bind Console <KeyPress>        {console:Insert %W %A}
foreach {console_proc console_events} {
    Left        {<Left> <Control-b>}
    Right       {<Right> <Control-f>}
    Backspace   {<BackSpace> <Control-h>}
    Delete      {<Delete> <Control-d>}
    Home        {<Home> <Control-a>}
    End         {<End> <Control-e>}
    Enter       {<Return> <KP_Enter>}
    Prior       {<Up> <Control-p>}
    Next        {<Down> <Control-n>}
    EraseEOL    {<Control-k>}
    Cut         {<<Cut>>}
    Copy        {<<Copy>>}
    Paste       {<<Paste>>}
    Clear       {<<Clear>>}
} {
    foreach console_event $console_events {
	bind Console $console_event [list console:$console_proc %W]
    }
}
unset console_proc console_events console_event
