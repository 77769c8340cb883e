# The C libraries of the Windows build, as imported targets under the names the Linux build
# gets from pkg-config, so that the libraries of the shell link them the same way.
#   brotli, libidn2: static libraries built from Debian's source packages with the cross
#                    compiler (scripts/build-windows-deps.sh) into TARMEL_WINDOWS_DEPS_DIR;
#   nlohmann-json:   header-only, Debian's headers.
set(TARMEL_WINDOWS_DEPS_DIR ${PROJECT_SOURCE_DIR}/build/mingw-deps/prefix CACHE PATH
    "Prefix of the cross-built Windows libraries (scripts/build-windows-deps.sh)")
if(NOT EXISTS ${TARMEL_WINDOWS_DEPS_DIR}/.complete)
  message(FATAL_ERROR "The Windows libraries are missing in ${TARMEL_WINDOWS_DEPS_DIR}: "
                      "run scripts/build-windows-deps.sh first.")
endif()

function(tarmel_import_windows_library name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set(libs)
  foreach(lib IN LISTS ARGN)
    list(APPEND libs ${TARMEL_WINDOWS_DEPS_DIR}/lib/${lib})
  endforeach()
  set_target_properties(${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${TARMEL_WINDOWS_DEPS_DIR}/include
    INTERFACE_LINK_LIBRARIES "${libs}")
endfunction()

tarmel_import_windows_library(PkgConfig::BROTLI_DEC libbrotlidec-static.a libbrotlicommon-static.a)
tarmel_import_windows_library(PkgConfig::BROTLI_ENC libbrotlienc-static.a libbrotlicommon-static.a)
tarmel_import_windows_library(PkgConfig::LIBIDN2 libidn2.a)
set_property(TARGET PkgConfig::LIBIDN2 APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS IDN2_STATIC)

# nlohmann-json: only its own header folder, never the host's /usr/include as a whole, so the
# cross compiler cannot pick up a host C library header.
set(json_include ${PROJECT_BINARY_DIR}/third-party/include)
file(MAKE_DIRECTORY ${json_include})
file(CREATE_LINK /usr/include/nlohmann ${json_include}/nlohmann SYMBOLIC)
set(json_config ${PROJECT_BINARY_DIR}/third-party/nlohmann_json)
file(WRITE ${json_config}/nlohmann_jsonConfig.cmake
  "if(NOT TARGET nlohmann_json::nlohmann_json)\n"
  "  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)\n"
  "  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES\n"
  "    INTERFACE_INCLUDE_DIRECTORIES ${json_include})\n"
  "endif()\n")
file(WRITE ${json_config}/nlohmann_jsonConfigVersion.cmake
  "set(PACKAGE_VERSION 3)\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
set(nlohmann_json_DIR ${json_config} CACHE PATH "nlohmann-json for the Windows build" FORCE)
