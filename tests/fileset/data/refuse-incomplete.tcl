set x {
# }
