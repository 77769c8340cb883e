/*
 * Gathers the build's constants into one record. Package metadata comes first because it can fail,
 * and its error is passed on unchanged.
 */
#include "context/generated_context.h"

namespace tarmel {

Result<GeneratedContext> build_generated_context() {
  auto package = build_package_metadata();
  if (!package) return package.error();
  return GeneratedContext{
      .config = build_shell_config(),
      .package = std::move(*package),
      .assets = built_in_asset_store(),
      .default_window_icon = default_window_icon(),
      .permissions = build_resolved_permissions(),
  };
}

}  // namespace tarmel
