bind . <Destroy> {+if {"%W"=="."} exit}
while 1 {vwait forever}
