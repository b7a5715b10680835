# Warnings and sanitizers live in one interface target that every target of
# the project links, so users' builds are not broken by a newer compiler.
add_library(gv_developer_flags INTERFACE)
target_compile_options(gv_developer_flags INTERFACE -Wall -Wextra)
if(GV_WERROR)
  target_compile_options(gv_developer_flags INTERFACE -Werror)
endif()
if(GV_SANITIZE STREQUAL "thread")
  # -DGV_SANITIZE=thread: ThreadSanitizer, run by hand (build-tsan), not in CI.
  target_compile_options(gv_developer_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(gv_developer_flags INTERFACE -fsanitize=thread)
elseif(GV_SANITIZE)
  target_compile_options(gv_developer_flags INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(gv_developer_flags INTERFACE -fsanitize=address,undefined)
endif()

# A deliverable: one in-process server built from the frame and its own
# sources. A version script exports the four server entry points, the C++
# names matching EXPORTS (demangled glob patterns of a scope, such as
# "gv::raster::*" or "gv::analysis::Matrix*", with the vtables and type
# information of the classes there), and nothing else: no interface type
# information, IIDs or library internals. Symbols the sources leave hidden
# stay hidden whatever the patterns say. With no GNU-unique symbol exported,
# dlclose really unloads an idle server.
function(gv_add_server name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;EXPORTS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE gvframe gv_developer_flags ${ARG_LIBS})
  set(cpp_names "")
  set(class_data "")
  foreach(pattern ${ARG_EXPORTS})
    string(APPEND cpp_names "      ${pattern};\n")
    # The mangled prefix of the scope: gv::raster::* -> N2gv6raster.
    string(REGEX REPLACE "(::)?\\*$" "" scope "${pattern}")
    string(REPLACE "::" ";" parts "${scope}")
    set(mangled "N")
    foreach(part ${parts})
      string(LENGTH "${part}" length)
      string(APPEND mangled "${length}${part}")
    endforeach()
    foreach(kind ZTV ZTI ZTS)  # vtable, typeinfo, typeinfo name
      string(APPEND class_data "    _${kind}${mangled}*;\n")
    endforeach()
  endforeach()
  set(cpp_block "")
  if(cpp_names)
    set(cpp_block "    extern \"C++\" {\n${cpp_names}    };\n")
  endif()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports.map)
  file(CONFIGURE OUTPUT ${script} CONTENT [=[{
  global:
    DllGetClassObject;
    DllCanUnloadNow;
    DllRegisterServer;
    DllUnregisterServer;
@class_data@@cpp_block@  local:
    *;
};
]=] @ONLY)
  target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,--version-script=${script})
  set_target_properties(${name} PROPERTIES PREFIX "lib" LINK_DEPENDS ${script})
endfunction()
