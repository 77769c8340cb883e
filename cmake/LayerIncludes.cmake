# Each library of a layer exposes only its own folder to the targets that link it: its include
# directory is a folder of the build tree that holds one link, named like the source folder and
# pointing at it. Includes keep their project paths ("bridge/bridge.h"), and a header of a layer
# that a target does not link cannot be found. tests/layers/check_includes.py checks the
# direction within the folders that a target does see.
function(tarmel_expose_folder target folder)
  set(root ${PROJECT_BINARY_DIR}/layers/${folder})
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
