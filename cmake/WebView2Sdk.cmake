# The web view SDK of the Windows build: headers and the loader DLL of the NuGet package that
# tools/webview2-sdk/webview2-sdk.csproj pins. Nothing of it is in the repository.
#
# Looked for in the build tree and in the user's NuGet cache (where scripts/setup-deps.sh
# restores it); when neither has it and the .NET SDK is installed, restored into the build tree.
#
# Defines:
#   tarmel_webview2_sdk          interface target: the SDK headers, the MinGW shims and the
#                                generated interface-id declarations
#   TARMEL_WEBVIEW2_LOADER_DLL   the x64 WebView2Loader.dll to ship beside the executable

set(_wv2_project "${PROJECT_SOURCE_DIR}/tools/webview2-sdk/webview2-sdk.csproj")
file(READ "${_wv2_project}" _wv2_project_text)
if(NOT _wv2_project_text MATCHES "Include=\"Microsoft.Web.WebView2\" Version=\"([^\"]+)\"")
  message(FATAL_ERROR "${_wv2_project} names no version of Microsoft.Web.WebView2")
endif()
set(TARMEL_WEBVIEW2_SDK_VERSION "${CMAKE_MATCH_1}")
set(_wv2_package "microsoft.web.webview2/${TARMEL_WEBVIEW2_SDK_VERSION}/build/native")
set(_wv2_build_packages "${PROJECT_BINARY_DIR}/webview2-sdk/packages")

set(_wv2_roots "${_wv2_build_packages}")
if(DEFINED ENV{NUGET_PACKAGES})
  list(APPEND _wv2_roots "$ENV{NUGET_PACKAGES}")
endif()
if(DEFINED ENV{HOME})
  list(APPEND _wv2_roots "$ENV{HOME}/.nuget/packages")
endif()

function(_tarmel_find_webview2_sdk out)
  foreach(root IN LISTS _wv2_roots)
    if(EXISTS "${root}/${_wv2_package}/include/WebView2.h")
      set(${out} "${root}/${_wv2_package}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

_tarmel_find_webview2_sdk(TARMEL_WEBVIEW2_SDK_DIR)
if(NOT TARMEL_WEBVIEW2_SDK_DIR)
  find_program(TARMEL_DOTNET dotnet)
  if(NOT TARMEL_DOTNET)
    message(FATAL_ERROR
      "The web view SDK Microsoft.Web.WebView2 ${TARMEL_WEBVIEW2_SDK_VERSION} was not found in "
      "${_wv2_roots}, and no .NET SDK (dotnet) is installed to restore it. Run "
      "scripts/setup-deps.sh.")
  endif()
  message(STATUS "Restoring Microsoft.Web.WebView2 ${TARMEL_WEBVIEW2_SDK_VERSION}")
  execute_process(
    COMMAND "${TARMEL_DOTNET}" restore "${_wv2_project}" --packages "${_wv2_build_packages}"
            "-p:BaseIntermediateOutputPath=${PROJECT_BINARY_DIR}/webview2-sdk/obj/"
    RESULT_VARIABLE _wv2_restore_result)
  _tarmel_find_webview2_sdk(TARMEL_WEBVIEW2_SDK_DIR)
  if(NOT _wv2_restore_result EQUAL 0 OR NOT TARMEL_WEBVIEW2_SDK_DIR)
    message(FATAL_ERROR "dotnet restore of ${_wv2_project} failed; see its output above.")
  endif()
endif()
message(STATUS "Web view SDK: ${TARMEL_WEBVIEW2_SDK_DIR}")

set(_wv2_include "${TARMEL_WEBVIEW2_SDK_DIR}/include")
set(TARMEL_WEBVIEW2_LOADER_DLL "${TARMEL_WEBVIEW2_SDK_DIR}/x64/WebView2Loader.dll")
if(NOT EXISTS "${TARMEL_WEBVIEW2_LOADER_DLL}")
  message(FATAL_ERROR "${TARMEL_WEBVIEW2_LOADER_DLL} is missing from the web view SDK")
endif()

# The runtime version the SDK was built against; the environment options ask for a runtime at
# least this new, so every interface the shell queries exists.
file(STRINGS "${_wv2_include}/WebView2EnvironmentOptions.h" _wv2_target_line
     REGEX "define CORE_WEBVIEW_TARGET_PRODUCT_VERSION")
if(NOT _wv2_target_line MATCHES "L\"([0-9.]+)\"")
  message(FATAL_ERROR "No target runtime version in WebView2EnvironmentOptions.h")
endif()
set(TARMEL_WEBVIEW2_TARGET_VERSION "${CMAKE_MATCH_1}")

# MinGW's __uuidof needs a __CRT_UUID_DECL for each interface; the SDK header carries the
# ids only as MSVC attributes. They are read from the header itself, never written by hand.
set(_wv2_generated "${PROJECT_BINARY_DIR}/webview2-sdk/generated")
set(_wv2_uuids "${_wv2_generated}/webview2_uuids.h")
if(NOT EXISTS "${_wv2_uuids}" OR "${_wv2_include}/WebView2.h" IS_NEWER_THAN "${_wv2_uuids}")
  file(STRINGS "${_wv2_include}/WebView2.h" _wv2_lines
       REGEX "MIDL_INTERFACE\\(\"|^    [A-Za-z0-9_]+ : public [A-Za-z0-9_]+")
  set(_wv2_text "// Generated from WebView2.h by cmake/WebView2Sdk.cmake.\n#pragma once\n")
  set(_wv2_pending "")
  foreach(line IN LISTS _wv2_lines)
    if(line MATCHES "MIDL_INTERFACE\\(\"([0-9a-fA-F-]+)\"")
      set(id "${CMAKE_MATCH_1}")
      string(SUBSTRING "${id}" 0 8 l)
      string(SUBSTRING "${id}" 9 4 w1)
      string(SUBSTRING "${id}" 14 4 w2)
      set(_wv2_pending "0x${l}, 0x${w1}, 0x${w2}")
      foreach(at 19 21 24 26 28 30 32 34)
        string(SUBSTRING "${id}" ${at} 2 b)
        string(APPEND _wv2_pending ", 0x${b}")
      endforeach()
    elseif(_wv2_pending AND line MATCHES "^    ([A-Za-z0-9_]+) : public")
      string(APPEND _wv2_text "__CRT_UUID_DECL(${CMAKE_MATCH_1}, ${_wv2_pending})\n")
      set(_wv2_pending "")
    endif()
  endforeach()
  file(WRITE "${_wv2_uuids}" "${_wv2_text}")
endif()

add_library(tarmel_webview2_sdk INTERFACE)
# The shims come first: EventToken.h must resolve to MinGW's eventtoken.h.
target_include_directories(tarmel_webview2_sdk SYSTEM INTERFACE
  "${PROJECT_SOURCE_DIR}/platform/win32/webview2_sdk_shims" "${_wv2_include}" "${_wv2_generated}")
target_compile_definitions(tarmel_webview2_sdk INTERFACE
  "TARMEL_WEBVIEW2_TARGET_VERSION=L\"${TARMEL_WEBVIEW2_TARGET_VERSION}\"")
