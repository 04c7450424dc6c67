set a [list 1 \

exit 1]
