# Fails when physics or the geometry under it includes anything from the renderer's folders or links
# a render library: physics builds its shapes from engine/geometry alone.
#   cmake -DSOURCE_DIR=<repo> -P no_render_includes.cmake
set(found "")
foreach(folder engine/physics engine/geometry)
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/CMakeLists.txt")
  foreach(f IN LISTS files)
    file(STRINGS "${f}" lines REGEX "#include[ \t]*[\"<]engine/render|busway_engine_render")
    foreach(line IN LISTS lines)
      list(APPEND found "${f}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n" report)
  message(FATAL_ERROR "physics reaches into rendering:\n${report}")
endif()
