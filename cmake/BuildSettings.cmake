# Build settings that the shell compiles in: the ERP origin and the application identifier.
# Both are validated here, so that a build with a bad value stops at configure time.

set(TARMEL_ERP_ORIGIN "https://erp.tarmel.de" CACHE STRING
    "Origin of the hosted ERP: https://host, no path, no trailing slash (http only for loopback)")
set(TARMEL_IDENTIFIER "de.tarmel.erp" CACHE STRING
    "Reverse-domain application identifier; names the web view's profile folder")

function(tarmel_validate_erp_origin origin)
  set(host_re "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*")
  if(origin MATCHES "^https://(${host_re})(:[0-9]+)?$")
    return()
  endif()
  if(origin MATCHES "^http://(localhost|127\\.[0-9]+\\.[0-9]+\\.[0-9]+|\\[::1\\])(:[0-9]+)?$")
    return()
  endif()
  message(FATAL_ERROR
    "TARMEL_ERP_ORIGIN=\"${origin}\" is not a valid ERP origin. It must be an absolute "
    "https origin without path and without a trailing \"/\" (for example https://erp.tarmel.de); "
    "plain http is accepted only for a loopback host (http://localhost:3000).")
endfunction()

function(tarmel_validate_identifier identifier)
  if(NOT identifier MATCHES "^[a-z0-9]+(-[a-z0-9]+)*(\\.[a-z0-9]+(-[a-z0-9]+)*)+$")
    message(FATAL_ERROR
      "TARMEL_IDENTIFIER=\"${identifier}\" is not a lower-case, dot-separated reverse-domain "
      "identifier (for example de.tarmel.erp).")
  endif()
endfunction()

tarmel_validate_erp_origin("${TARMEL_ERP_ORIGIN}")
tarmel_validate_identifier("${TARMEL_IDENTIFIER}")
