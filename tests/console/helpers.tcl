# helpers.tcl --
#
# Shared set-up of the console tests.  Loads the console script: the
# built-in copy when the tests run in the program, the copy in the source
# tree when they run in a plain wish.  Supplies procedures that open and
# close consoles, type through key events, read back the console's text,
# and answer Tk's file dialogs and message boxes from scheduled events.

package require tcltest 2
namespace import -force ::tcltest::*
source [file join [file dirname [info script]] .. tcl program.tcl]

# tcltest::cleanupTests ends a program that has Tk loaded, with status 0,
# unless the "interactive" constraint holds; the driver's own exit, which
# reports failed tests in its status, must come first.
testConstraint interactive 1

testConstraint builtin [llength [info commands Et_NewBuiltinFile]]
set console_script_file [file normalize \
        [file join [testsDirectory] .. .. scripts frame console.tcl]]
if {[testConstraint builtin]} {
    set console_script builtin:/console.tcl
} else {
    set console_script $console_script_file
}
source $console_script
wm withdraw .

# Keysyms of the characters that type_text can type besides letters and
# digits.
array set keysym_of {
    " " space       ! exclam        \" quotedbl     # numbersign
    $ dollar        % percent       & ampersand     ' apostrophe
    ( parenleft     ) parenright    * asterisk      + plus
    , comma         - minus         . period        / slash
    : colon         ; semicolon     < less          = equal
    > greater       ? question      @ at            [ bracketleft
    \\ backslash    ] bracketright  ^ asciicircum   _ underscore
    \{ braceleft    | bar           \} braceright   ~ asciitilde
}

# console_open --
#
# Opens a console with console:create, waits until it is shown and gives
# it the keyboard focus.  Returns the path of its text widget.

proc console_open {{w .con} {prompt "% "}} {
    console:create $w $prompt Console
    update
    focus -force $w.t
    update
    return $w.t
}

# console_close_all --
#
# Destroys every console toplevel and then calls puts once, which finds
# the consoles gone and puts the real command back.

proc console_close_all {} {
    foreach w [winfo children .] {
        if {[winfo exists $w.t] && [bindtags $w.t] eq "Console"} {
            destroy $w
        }
    }
    puts -nonewline ""
}

# type_text --
#
# Types text into a widget, one key event a character.

proc type_text {w text} {
    global keysym_of
    foreach ch [split $text ""] {
        if {[string is alnum $ch]} {
            set keysym $ch
        } else {
            set keysym $keysym_of($ch)
        }
        event generate $w <KeyPress> -keysym $keysym
    }
    update
}

# keys --
#
# Sends a list of actions to a widget: words in angle brackets are
# events, every other word is typed.

proc keys {w actions} {
    foreach action $actions {
        if {[string match <*> $action]} {
            event generate $w $action
        } else {
            type_text $w $action
        }
    }
    update
}

# enter_line --
#
# Types a line and presses Return.

proc enter_line {w text} {
    type_text $w $text
    event generate $w <Return>
    update
}

# input_line --
#
# Returns the line being edited, prompt included.

proc input_line w {
    return [$w get {insert linestart} {insert lineend}]
}

# cursor_column --
#
# Returns the column of the cursor.

proc cursor_column w {
    return [lindex [split [$w index insert] .] 1]
}

# above_input --
#
# Returns the console's text above the line being edited.

proc above_input w {
    return [$w get 1.0 {insert linestart}]
}

# when_shown --
#
# Runs a script at global level once a window exists and is mapped,
# looking for it every 20 milliseconds for at most ten seconds.

proc when_shown {path script {tries 500}} {
    if {[winfo exists $path] && [winfo ismapped $path]} {
        uplevel #0 $script
    } elseif {$tries > 0} {
        after 20 [list when_shown $path $script [expr {$tries - 1}]]
    }
}

# dialog_path --
#
# Returns the path Tk gives a dialog of the named kind over a parent.

proc dialog_path {parent name} {
    if {$parent eq "."} {
        return .$name
    }
    return $parent.$name
}

# answer_file_dialog --
#
# Once Tk's file dialog over parent is shown, records its title and file
# types in the global array file_dialog, then enters file (or presses
# Cancel when file is empty).

proc answer_file_dialog {parent file} {
    set dlg [dialog_path $parent __tk_filedialog]
    when_shown $dlg [list fill_file_dialog $dlg $file]
}

proc fill_file_dialog {dlg file} {
    global file_dialog
    upvar #0 ::tk::dialog::file::[winfo name $dlg] data
    set file_dialog(title) [wm title $dlg]
    set file_dialog(types) $data(origfiletypes)
    if {$file eq ""} {
        $data(cancelBtn) invoke
        return
    }
    $data(ent) delete 0 end
    $data(ent) insert 0 $file
    $data(okBtn) invoke
}

# answer_message_box --
#
# Once Tk's message box over parent is shown, records its message, its
# icon and its buttons in the global array message_box and presses OK.

proc answer_message_box parent {
    set box [dialog_path $parent __tk__messagebox]
    when_shown $box [list press_message_box_ok $box]
}

proc press_message_box_ok box {
    global message_box
    set message_box(message) [$box.msg cget -text]
    set message_box(icon) [$box.bitmap cget -image]
    set message_box(buttons) {}
    foreach button [grid slaves $box.bot] {
        lappend message_box(buttons) [winfo name $button]
    }
    $box.ok invoke
}

