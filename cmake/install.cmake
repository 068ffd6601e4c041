# cmake --install BUILD --prefix P: the tool in P/bin, the host framework in P/lib, every
# plug-in library in P/lib/varnex/plugins (where the tool looks beside its own real location)
# and the example scenes with their meshes and images in P/share/varnex/examples.

# Plug-in libraries are the MODULE targets of the tree named *.dlt, however many there are (the
# Python module is a MODULE target of its own, installed with its package).
function(varnex_module_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found "")
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(suffix ${t} SUFFIX)
    if(type STREQUAL "MODULE_LIBRARY" AND suffix STREQUAL ".dlt")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    varnex_module_targets(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

if(TARGET varnex)
  varnex_module_targets(${CMAKE_SOURCE_DIR} VARNEX_PLUGINS)
  # The build tree keeps everything in one folder ($ORIGIN); the installed tree finds the host
  # framework in lib/ from bin/ and from lib/varnex/plugins/.
  set_target_properties(varnex PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
  foreach(p ${VARNEX_PLUGINS})
    set_target_properties(${p} PROPERTIES INSTALL_RPATH "$ORIGIN/../..")
  endforeach()
  install(TARGETS varnex RUNTIME DESTINATION bin)
  install(TARGETS varnex_host LIBRARY DESTINATION lib)
  if(VARNEX_PLUGINS)
    install(TARGETS ${VARNEX_PLUGINS} LIBRARY DESTINATION lib/varnex/plugins)
  endif()
  # The scenes with the meshes and images they name (the build writes the meshes and the baked
  # set into examples/assets).
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION share/varnex/examples PATTERN "*.swp" EXCLUDE)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/varnex)
endif()
