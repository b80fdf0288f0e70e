# Fails when a source file includes a header from a layer above its own.
#   cmake -DROOT=<source tree> -P check_layers.cmake
#
# The layers, lowest first; a folder may include its own headers and those of the folders it
# names, nothing else:
#   include/ (the public header and the song records), platform/   the bottom
#   loader/, mixer/      the records in include/ and platform/
#   replayer/            loader/ and mixer/
#   output/              replayer/ and everything below it
#   app/, tools/, web/, examples/   the public header (xmplayer/) and platform/ only
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P check_layers.cmake")
endif()

set(bottom "include" "platform")
set(allowed_include "include")
set(allowed_platform "include" "platform")
set(allowed_loader ${bottom} "loader")
set(allowed_mixer ${bottom} "mixer")
set(allowed_replayer ${bottom} "loader" "mixer" "replayer")
set(allowed_output ${bottom} "loader" "mixer" "replayer" "output")
set(allowed_app "public" "platform" "app")
set(allowed_tools "public" "platform" "tools")
set(allowed_web "public" "platform" "web")
set(allowed_examples "public" "examples")

# The folder a quoted include names: a layer's folder, "public" for the public header, or
# "include" for the other records in include/.
function(layer_of_include name result)
  string(REGEX MATCH "^[^/]+/" prefix "${name}")
  if(prefix STREQUAL "xmplayer/")
    set(${result} "public" PARENT_SCOPE)
  elseif(prefix STREQUAL "")
    set(${result} "include" PARENT_SCOPE)
  else()
    string(REGEX REPLACE "/$" "" folder "${prefix}")
    set(${result} "${folder}" PARENT_SCOPE)
  endif()
endfunction()

set(violations 0)
foreach(layer include platform loader mixer replayer output app tools web examples)
  if(NOT IS_DIRECTORY "${ROOT}/${layer}")
    continue()
  endif()
  file(GLOB_RECURSE sources "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.hpp" "${ROOT}/${layer}/*.c"
       "${ROOT}/${layer}/*.cc" "${ROOT}/${layer}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
      layer_of_include("${name}" target)
      # The public header is part of include/: every layer below the clients may use it.
      if(target STREQUAL "public" AND NOT layer MATCHES "^(app|tools|web|examples)$")
        set(target "include")
      endif()
      # A file in the same folder as the includer, named without its folder.
      if(target STREQUAL "include" AND NOT layer STREQUAL "include" AND NOT EXISTS "${ROOT}/include/${name}")
        get_filename_component(here "${source}" DIRECTORY)
        if(EXISTS "${here}/${name}")
          set(target "${layer}")
        endif()
      endif()
      list(FIND allowed_${layer} "${target}" found)
      if(found EQUAL -1)
        file(RELATIVE_PATH where "${ROOT}" "${source}")
        message(SEND_ERROR "${where} includes \"${name}\": ${layer}/ may include only ${allowed_${layer}}")
        math(EXPR violations "${violations} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) reach a layer above their own")
endif()
message(STATUS "every include reaches its own layer or one below")
