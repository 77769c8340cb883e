/*
 * Fills the configuration record with the build's fixed values.
 */
#include "context/shell_config.h"

#include "context/product_identity.h"

namespace tarmel {

ShellConfig build_shell_config() {
  // Designated initialisers must follow the order of the fields in ShellConfig; a field left out
  // would silently take its default.
  return {
      .identifier = std::string(APP_IDENTIFIER),
      .title = std::string(PRODUCT_NAME),
      .user_agent =
          "Mozilla/5.0 (Tarmel Desktop) AppleWebKit/537.36 (KHTML, like Gecko) "
          "TarmelDesktop/1.0",
      .inner_size = {1440, 900},
      .min_inner_size = {1024, 700},
      .bridge_pattern = "brownfield",
  };
}

}  // namespace tarmel
