# Signs one file in place with Authenticode, SHA-256, by osslsigncode (cmake -P). The
# certificate's password is read from a file, never passed on a command line.
#
#   cmake -DFILE=<exe or msi> -DCERTIFICATE=<file.p12> -DPASSWORD_FILE=<file>
#         -DOSSLSIGNCODE=<osslsigncode> -DDESCRIPTION=<text> [-DTIMESTAMP_URL=<url>]
#         -P sign_file.cmake
foreach(required FILE CERTIFICATE PASSWORD_FILE OSSLSIGNCODE DESCRIPTION)
  if(NOT ${required})
    message(FATAL_ERROR "sign_file.cmake: ${required} is not given")
  endif()
endforeach()

set(timestamp)
if(TIMESTAMP_URL)
  # An RFC 3161 time stamp keeps the signature valid after the certificate has expired.
  set(timestamp -ts ${TIMESTAMP_URL})
endif()
set(signed ${FILE}.signed)
file(REMOVE ${signed})
execute_process(
  COMMAND ${OSSLSIGNCODE} sign -pkcs12 ${CERTIFICATE} -readpass ${PASSWORD_FILE} -h sha256
          -n ${DESCRIPTION} ${timestamp} -in ${FILE} -out ${signed}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  file(REMOVE ${signed})
  message(FATAL_ERROR "Signing ${FILE} failed (${status}):\n${output}")
endif()
file(RENAME ${signed} ${FILE})
