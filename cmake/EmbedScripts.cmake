# Writes a C++ source that holds the text of each given JavaScript file as a string_view
# constant named after the file ("link_click.js" -> LINK_CLICK_SCRIPT).
# Run as: cmake -DOUTPUT=<file.cpp> -DNAMESPACE=<ns> -DINPUTS=<a.js|b.js> -P EmbedScripts.cmake
set(content "// Generated from the JavaScript sources at build time. Do not edit.\n")
string(APPEND content "#include <string_view>\n\nnamespace ${NAMESPACE} {\n")
string(REPLACE "|" ";" INPUTS "${INPUTS}")
foreach(input IN LISTS INPUTS)
  get_filename_component(stem "${input}" NAME_WE)
  string(TOUPPER "${stem}_SCRIPT" name)
  file(READ "${input}" text)
  if(text MATCHES "\\)js_source\"")
    message(FATAL_ERROR "${input} contains the raw-string delimiter )js_source\"")
  endif()
  string(APPEND content "\nextern const std::string_view ${name};\n")
  string(APPEND content "const std::string_view ${name} = R\"js_source(${text})js_source\";\n")
endforeach()
string(APPEND content "\n}  // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}.tmp" "${content}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
