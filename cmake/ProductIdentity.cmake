# The product's identity, defined once: the version is the project's (CMakeLists.txt), the
# identifier a build setting (cmake/BuildSettings.cmake). context/product_identity.h.in turns
# these into the shell's constants, and packaging/ writes them into the launcher, the metadata
# and the package.
set(TARMEL_PRODUCT_NAME "Tarmel ERP")
set(TARMEL_PACKAGE_NAME "tarmel-erp")  # the executable and the package are named after it
set(TARMEL_PUBLISHER "Tarmel GmbH")
set(TARMEL_LEGAL_NOTICE "© ${TARMEL_PUBLISHER}")
set(TARMEL_SUMMARY "Das ERP-System für Cannabis-Apotheken")
# The product's one-line description; the dash is U+2014.
set(TARMEL_DESCRIPTION "${TARMEL_PRODUCT_NAME} — ${TARMEL_SUMMARY}")
