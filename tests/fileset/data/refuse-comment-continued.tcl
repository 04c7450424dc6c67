set a 1
# the next line is part of this comment \
exit 1
