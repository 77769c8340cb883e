// The read-only record built once at start-up from the build's constants and read by every
// part of the shell for the whole run.
#pragma once

#include "context/asset_store.h"
#include "context/package_metadata.h"
#include "context/permissions/resolved_permissions.h"
#include "context/shell_config.h"
#include "context/window_icon.h"
#include "support/result.h"

namespace tarmel {

struct GeneratedContext {
  ShellConfig config;
  PackageMetadata package;
  AssetStore assets;
  WindowIcon default_window_icon;
  ResolvedPermissions permissions;
};

// One straight pass over the build's constants. A constant that does not parse fails it with
// a message naming the constant.
Result<GeneratedContext> build_generated_context();

}  // namespace tarmel
