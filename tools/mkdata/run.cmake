# run.cmake -- runs the sample-data generator.
#
#   cmake -DMKDATA=<generator> -DOUTPUT=<directory> -DWORK=<directory>
#         -P run.cmake
#
# Finds the generator's inputs when it runs (so that a `make sample-data`
# that has just installed them finds them): the `gmt` program with GSHHG,
# ImageMagick's `convert` and the DejaVu Sans font.  With -DCHECK_ONLY=1
# it only reports, on a line starting "MISSING:", what is absent.

find_program(MKDATA_GMT gmt)
find_program(MKDATA_CONVERT NAMES convert convert-im6.q16)
find_file(MKDATA_FONT DejaVuSans.ttf
  PATHS /usr/share/fonts /usr/local/share/fonts
  PATH_SUFFIXES truetype/dejavu dejavu truetype)

set(missing "")
if(NOT MKDATA_GMT)
  string(APPEND missing " gmt")
else()
  # The intermediate-resolution GSHHG shorelines must be there too.
  execute_process(COMMAND ${MKDATA_GMT} select -Ns/k -Di --GMT_HISTORY=false
                  INPUT_FILE ${CMAKE_CURRENT_LIST_DIR}/gshhg-probe.txt
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc EQUAL 0)
    string(APPEND missing " gmt-gshhg-low")
  endif()
endif()
if(NOT MKDATA_CONVERT)
  string(APPEND missing " imagemagick")
endif()
if(NOT MKDATA_FONT)
  string(APPEND missing " fonts-dejavu-core")
endif()

if(CHECK_ONLY)
  if(missing)
    message("MISSING:${missing}")
  endif()
  return()
endif()
if(missing)
  message(FATAL_ERROR "sample data: missing${missing}")
endif()

file(MAKE_DIRECTORY ${WORK})
execute_process(
  COMMAND ${MKDATA} --gmt ${MKDATA_GMT} --convert ${MKDATA_CONVERT}
          --font ${MKDATA_FONT} --work ${WORK} ${OUTPUT}
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sample data: the generator failed (status ${rc})")
endif()
