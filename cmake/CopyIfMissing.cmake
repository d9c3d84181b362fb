# cmake -DSRC=<file> -DDST=<file> -P CopyIfMissing.cmake
# Gives the build folder a default file once; later edits there are kept.
if(NOT EXISTS "${DST}")
  file(COPY_FILE "${SRC}" "${DST}")
endif()
