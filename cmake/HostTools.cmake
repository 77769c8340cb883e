# The build-time programs (asset packer, window icon embedder, icon drawer, permission resolver)
# must run on the build host even when the shell is cross-built for Windows. The same source
# tree is therefore configured a second time for the host, with only these programs
# (TARMEL_HOST_TOOLS_ONLY), built before anything that runs them, and imported here under the
# target names the rest of the build already uses.
include(ExternalProject)

set(TARMEL_HOST_TOOLS_DIR ${PROJECT_BINARY_DIR}/host-tools)
set(TARMEL_HOST_TOOLS
  tarmel_asset_packer=tools/tarmel_asset_packer
  tarmel_window_icon_embedder=tools/tarmel_window_icon_embedder
  tarmel_draw_icons=icons/tarmel_draw_icons
  permission_resolver=tools/permission_resolver/permission_resolver)

set(host_targets)
set(host_programs)
foreach(entry IN LISTS TARMEL_HOST_TOOLS)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 name)
  list(GET pair 1 path)
  list(APPEND host_targets ${name})
  list(APPEND host_programs ${TARMEL_HOST_TOOLS_DIR}/${path})
endforeach()

ExternalProject_Add(tarmel_host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${TARMEL_HOST_TOOLS_DIR}
  CMAKE_ARGS -DTARMEL_HOST_TOOLS_ONLY=ON -DCMAKE_BUILD_TYPE=Release
             -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
             -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
  # $(MAKE): the host build shares the outer build's job slots.
  BUILD_COMMAND $(MAKE) ${host_targets}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${host_programs})

foreach(name program IN ZIP_LISTS host_targets host_programs)
  add_executable(${name} IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${program})
  add_dependencies(${name} tarmel_host_tools)
endforeach()
