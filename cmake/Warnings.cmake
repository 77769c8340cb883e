# Warning flags for every target of the project.
add_library(tarmel_warnings INTERFACE)
target_compile_options(tarmel_warnings INTERFACE -Wall -Wextra)
if(TARMEL_WARNINGS_AS_ERRORS)
  target_compile_options(tarmel_warnings INTERFACE -Werror)
endif()
# g++ 12 reports false -Wrestrict overlaps inside std::string's inlined copies at -O2 (GCC bug
# 105329); the Windows presets build with optimisation and warnings as errors.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(tarmel_warnings INTERFACE -Wno-restrict)
endif()
