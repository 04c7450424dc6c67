# stored.tcl -- a script whose stored form the generator fixes.

  proc one {} {
	    # a comment inside the body
    return 1   
}
#define bits_width 8
    #!also a comment
#
set long [list a \
    b \
	c]
   
set x {#stays}
set y 2