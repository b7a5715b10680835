# gv_generate_typelib(NAME IDL file.idl... [REFS other.idl...])
# Runs the interface generator over the .idl files (REFS are read for their
# declarations only) and makes two targets:
#   NAME_headers   interface library with the generated C++ interfaces
#   NAME_dispatch  static library with the dispatch tables
function(gv_generate_typelib name)
  cmake_parse_arguments(ARG "" "" "IDL;REFS;LINK" ${ARGN})
  set(gen_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
  set(outputs)
  set(sources)
  set(ref_args)
  foreach(ref ${ARG_REFS})
    list(APPEND ref_args --ref ${ref})
  endforeach()
  foreach(idl ${ARG_IDL})
    get_filename_component(stem ${idl} NAME_WE)
    list(APPEND outputs ${gen_dir}/include/gv/typelib/${stem}.h ${gen_dir}/include/gv/typelib/${stem}_dispatch.h
                        ${gen_dir}/include/gv/typelib/${stem}_bases.h)
    list(APPEND sources ${gen_dir}/src/${stem}_dispatch.cpp)
  endforeach()
  add_custom_command(
    OUTPUT ${outputs} ${sources}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/typelib/generator/gen.py --out ${gen_dir} ${ref_args} ${ARG_IDL}
    DEPENDS ${PROJECT_SOURCE_DIR}/typelib/generator/gen.py ${ARG_IDL} ${ARG_REFS}
    COMMENT "Generating interfaces and dispatch tables for ${name}"
    VERBATIM)
  add_custom_target(${name}_generate DEPENDS ${outputs} ${sources})
  add_library(${name}_headers INTERFACE)
  target_include_directories(${name}_headers INTERFACE ${gen_dir}/include ${PROJECT_SOURCE_DIR}/typelib/include)
  target_link_libraries(${name}_headers INTERFACE gvplatform ${ARG_LINK})
  add_dependencies(${name}_headers ${name}_generate)
  add_library(${name}_dispatch STATIC ${sources})
  target_link_libraries(${name}_dispatch PUBLIC ${name}_headers PRIVATE gv_developer_flags)
endfunction()
