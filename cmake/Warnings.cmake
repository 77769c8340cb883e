# Warning flags for every target of the project.
add_library(tarmel_warnings INTERFACE)
target_compile_options(tarmel_warnings INTERFACE -Wall -Wextra)
if(TARMEL_WARNINGS_AS_ERRORS)
  target_compile_options(tarmel_warnings INTERFACE -Werror)
endif()
