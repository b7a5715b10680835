# Warnings and sanitizers live in one interface target that every target of
# the project links, so users' builds are not broken by a newer compiler.
add_library(gv_developer_flags INTERFACE)
target_compile_options(gv_developer_flags INTERFACE -Wall -Wextra)
if(GV_WERROR)
  target_compile_options(gv_developer_flags INTERFACE -Werror)
endif()
if(GV_SANITIZE)
  target_compile_options(gv_developer_flags INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(gv_developer_flags INTERFACE -fsanitize=address,undefined)
endif()

# A deliverable: one in-process server built from the frame and its own
# sources, exporting only the four server entry points (and whatever its
# sources mark with their export macro).
function(gv_add_server name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE gvframe gv_developer_flags ${ARG_LIBS})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  set_target_properties(${name} PROPERTIES PREFIX "lib")
endfunction()
