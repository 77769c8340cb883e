# Builds the installer from the staged document and files (cmake -P): wixl writes the package,
# msibuild adds the table wixl cannot write (the shortcut's application user model id), and
# with a certificate the finished package is signed. The build runs it for the project's
# version; the upgrade tests run it for another.
#
#   cmake -DSTAGE=<folder> -DDOCUMENT=<name>.wxs -DVERSION=<x.y.z> -DOUTPUT=<file.msi>
#         -DWIXL=<wixl> -DMSIBUILD=<msibuild>
#         [-DCERTIFICATE=<file.p12> -DPASSWORD_FILE=<file> -DOSSLSIGNCODE=<osslsigncode>
#          -DDESCRIPTION=<text> -DTIMESTAMP_URL=<url>] -P build_msi.cmake
foreach(required STAGE DOCUMENT VERSION OUTPUT WIXL MSIBUILD)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "build_msi.cmake: ${required} is not given")
  endif()
endforeach()

# Built under a temporary name: a failed step never leaves a package that looks finished.
set(unfinished ${OUTPUT}.unfinished)
file(REMOVE ${unfinished})

function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE ${unfinished})
    message(FATAL_ERROR "${what} failed (${status})")
  endif()
endfunction()

run("wixl" ${WIXL} --arch x64 -D Version=${VERSION} --output ${unfinished} ${DOCUMENT})
run("msibuild" ${MSIBUILD} ${unfinished} -i MsiShortcutProperty.idt)
if(CERTIFICATE)
  run("Signing the installer" ${CMAKE_COMMAND} "-DFILE=${unfinished}"
      "-DCERTIFICATE=${CERTIFICATE}" "-DPASSWORD_FILE=${PASSWORD_FILE}"
      "-DOSSLSIGNCODE=${OSSLSIGNCODE}" "-DDESCRIPTION=${DESCRIPTION}"
      "-DTIMESTAMP_URL=${TIMESTAMP_URL}" -P ${CMAKE_CURRENT_LIST_DIR}/sign_file.cmake)
endif()
file(RENAME ${unfinished} ${OUTPUT})
