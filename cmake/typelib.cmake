# gv_generate_typelib(NAME IDL file.idl... [REFS other.idl...])
# Runs the interface generator over the .idl files (REFS are read for their
# declarations only) and makes two targets:
#   NAME_headers   interface library with the generated C++ interfaces (and,
#                  for servers, the member bases NAME_bases.h)
#   NAME_dispatch  static library with the dispatch tables
# Generation also compares every file.idl with its slot listing file.slots
# (virtual table order, signatures, dispatch identifiers, IIDs) and fails on
# a difference; the target update-interface-listing rewrites the listings.
function(gv_generate_typelib name)
  cmake_parse_arguments(ARG "" "" "IDL;REFS;LINK" ${ARGN})
  set(gen_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
  set(outputs)
  set(sources)
  set(ref_args)
  foreach(ref ${ARG_REFS})
    list(APPEND ref_args --ref ${ref})
  endforeach()
  set(listings)
  foreach(idl ${ARG_IDL})
    get_filename_component(stem ${idl} NAME_WE)
    get_filename_component(idl_dir ${idl} DIRECTORY)
    # A listing that does not exist yet is no dependency: the generator then
    # fails with the instruction to create it.
    if(EXISTS ${idl_dir}/${stem}.slots)
      list(APPEND listings ${idl_dir}/${stem}.slots)
    endif()
    list(APPEND outputs ${gen_dir}/include/gv/typelib/${stem}.h ${gen_dir}/include/gv/typelib/${stem}_dispatch.h
                        ${gen_dir}/include/gv/typelib/${stem}_bases.h)
    list(APPEND sources ${gen_dir}/src/${stem}_dispatch.cpp)
  endforeach()
  add_custom_command(
    OUTPUT ${outputs} ${sources}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/typelib/generator/gen.py --out ${gen_dir} --slots
            ${ref_args} ${ARG_IDL}
    DEPENDS ${PROJECT_SOURCE_DIR}/typelib/generator/gen.py ${ARG_IDL} ${ARG_REFS} ${listings}
    COMMENT "Generating interfaces and dispatch tables for ${name}"
    VERBATIM)
  add_custom_target(${name}_generate DEPENDS ${outputs} ${sources})
  # Writes the listings only; never depends on the (failing) generation.
  add_custom_target(${name}_update_listing
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/typelib/generator/gen.py --update-slots ${ref_args} ${ARG_IDL}
    COMMENT "Rewriting the interface listings of ${name}"
    VERBATIM)
  if(NOT TARGET update-interface-listing)
    add_custom_target(update-interface-listing)
  endif()
  add_dependencies(update-interface-listing ${name}_update_listing)
  add_library(${name}_headers INTERFACE)
  target_include_directories(${name}_headers INTERFACE ${gen_dir}/include ${PROJECT_SOURCE_DIR}/typelib/include)
  target_link_libraries(${name}_headers INTERFACE gvplatform ${ARG_LINK})
  add_dependencies(${name}_headers ${name}_generate)
  add_library(${name}_dispatch STATIC ${sources})
  target_link_libraries(${name}_dispatch PUBLIC ${name}_headers PRIVATE gv_developer_flags)
endfunction()
