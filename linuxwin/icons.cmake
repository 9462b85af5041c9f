# The hicolor icons, from the program's own 32-pixel icon: pixels repeated on the way up,
# so the picture stays sharp rather than blurred. Run with -DICO= -DOUT= -DCONVERT=.
foreach(size 16 24 32 48 64 128 256)
  set(folder ${OUT}/${size}x${size}/apps)
  file(MAKE_DIRECTORY ${folder})
  if(size GREATER 32)
    set(filter Point)
  else()
    set(filter Lanczos)
  endif()
  execute_process(COMMAND ${CONVERT} ${ICO} -filter ${filter} -resize ${size}x${size} -strip
                          -define png:exclude-chunks=date,time ${folder}/marrowgate-importer.png
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "convert could not make the ${size}x${size} icon")
  endif()
endforeach()
