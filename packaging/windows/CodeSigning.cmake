# Authenticode signing of the shipped executable and installer. The certificate is a PKCS#12
# file and its password sits in a file of its own: both stay outside the repository and are
# named at configure time. Without a certificate the build is unsigned and says so here, once.
set(TARMEL_SIGNING_CERTIFICATE "" CACHE FILEPATH
    "PKCS#12 file with the code-signing certificate and its key; empty: an unsigned build")
set(TARMEL_SIGNING_PASSWORD_FILE "" CACHE FILEPATH
    "File holding the password of TARMEL_SIGNING_CERTIFICATE (its first line)")
set(TARMEL_SIGNING_TIMESTAMP_URL "" CACHE STRING
    "RFC 3161 time-stamp server for the signatures; empty: signatures without a time stamp")

set(TARMEL_SIGNING_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/sign_file.cmake CACHE INTERNAL
    "Signs one file in place")
# What Windows shows as the signed program's description.
set(TARMEL_SIGNING_DESCRIPTION "${TARMEL_PRODUCT_NAME}")

if(TARMEL_SIGNING_CERTIFICATE)
  foreach(setting TARMEL_SIGNING_CERTIFICATE TARMEL_SIGNING_PASSWORD_FILE)
    if(NOT EXISTS "${${setting}}" OR IS_DIRECTORY "${${setting}}")
      message(FATAL_ERROR "${setting}=\"${${setting}}\" is not a file. A signed build needs "
                          "TARMEL_SIGNING_CERTIFICATE (a PKCS#12 file) and "
                          "TARMEL_SIGNING_PASSWORD_FILE (a file holding its password).")
    endif()
  endforeach()
  find_program(TARMEL_OSSLSIGNCODE osslsigncode REQUIRED)
  set(TARMEL_SIGNING ON)
  message(STATUS "Signing tarmel-erp.exe and the installer with ${TARMEL_SIGNING_CERTIFICATE}")
else()
  set(TARMEL_SIGNING OFF)
  message(STATUS "Unsigned build: TARMEL_SIGNING_CERTIFICATE is not set, tarmel-erp.exe and "
                 "the installer are not signed")
endif()

# The arguments of sign_file.cmake and build_msi.cmake that name the certificate.
set(TARMEL_SIGNING_ARGUMENTS
    "-DCERTIFICATE=${TARMEL_SIGNING_CERTIFICATE}" "-DPASSWORD_FILE=${TARMEL_SIGNING_PASSWORD_FILE}"
    "-DOSSLSIGNCODE=${TARMEL_OSSLSIGNCODE}" "-DDESCRIPTION=${TARMEL_SIGNING_DESCRIPTION}"
    "-DTIMESTAMP_URL=${TARMEL_SIGNING_TIMESTAMP_URL}")
