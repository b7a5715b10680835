# `cmake --install BUILD --prefix P`: the platform library and the five
# libraries in P/lib, gv in P/bin, the native grid engine's headers in
# P/include/gv/raster, the Python package in P/${GV_PYTHON_INSTALL_DIR}/gv.
# The installed programs find the libraries by RPATH ($ORIGIN/../lib).
#
# The last step registers the installed libraries with the installed gv
# into P/bin/gv.registry, the registry gv finds beside itself and the
# installed Python module uses. With DESTDIR (staged installs) the files
# are not where they will run, so registration is left to the package's
# post-install step: GV_REGISTRY=P/bin/gv.registry P/bin/gv register P/lib/libgv*.so
set(gv_installed_libraries gvraster gvfeature gvtable gvpicture gvanalysis)
install(TARGETS gvplatform ${gv_installed_libraries} LIBRARY DESTINATION lib)
install(TARGETS gv RUNTIME DESTINATION bin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/raster/include/gv/raster DESTINATION include/gv
        FILES_MATCHING PATTERN "*.h")

set(gv_register_names)
foreach(library ${gv_installed_libraries})
  list(APPEND gv_register_names "$<TARGET_FILE_NAME:${library}>")
endforeach()
install(CODE "
  set(gv_names \"${gv_register_names}\")
  if(DEFINED ENV{DESTDIR} AND NOT \"\$ENV{DESTDIR}\" STREQUAL \"\")
    message(STATUS \"DESTDIR set: not registering; after installing run GV_REGISTRY=\${CMAKE_INSTALL_PREFIX}/bin/gv.registry \${CMAKE_INSTALL_PREFIX}/bin/gv register \${CMAKE_INSTALL_PREFIX}/lib/libgv*.so\")
  else()
    set(gv_paths)
    foreach(name \${gv_names})
      list(APPEND gv_paths \${CMAKE_INSTALL_PREFIX}/lib/\${name})
    endforeach()
    execute_process(
      COMMAND \${CMAKE_COMMAND} -E env GV_REGISTRY=\${CMAKE_INSTALL_PREFIX}/bin/gv.registry
              \${CMAKE_INSTALL_PREFIX}/bin/gv register \${gv_paths}
      RESULT_VARIABLE gv_status)
    if(NOT gv_status EQUAL 0)
      message(FATAL_ERROR \"registering the installed libraries failed (\${gv_status})\")
    endif()
  endif()
")
