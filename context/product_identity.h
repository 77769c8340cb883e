// The product's identity: the names, version and maker that the shell carries everywhere.
#pragma once

#include <string_view>

namespace tarmel {

inline constexpr std::string_view PRODUCT_NAME = "Tarmel ERP";
inline constexpr std::string_view PRODUCT_VERSION = "1.0.0";
// The executable and the package are named after this.
inline constexpr std::string_view PACKAGE_NAME = "tarmel-erp";
inline constexpr std::string_view MAKER = "Tarmel GmbH";
inline constexpr std::string_view LEGAL_NOTICE = "\u00a9 Tarmel GmbH";
// The product's one-line description; the dash is U+2014.
inline constexpr std::string_view PACKAGE_DESCRIPTION =
    "Tarmel ERP \u2014 Das ERP-System f\u00fcr Cannabis-Apotheken";

}  // namespace tarmel
