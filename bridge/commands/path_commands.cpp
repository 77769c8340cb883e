// "path": lexical path operations with the path rules of the platform the shell runs on, and
// the known base directories.
#include "bridge/commands/builtin_groups.h"
#include "platform/system_services.h"
#include "support/path/native_path.h"

namespace tarmel::bridge {

namespace {

using Json = nlohmann::json;

// A command of one string argument "path".
using PathFunction = std::string (*)(std::string_view);

}  // namespace

// Each handler returns the reader's error as soon as an argument fails to read, before any path is
// worked out.
std::shared_ptr<const CommandGroup> make_path_commands(BaseDirectories directories) {
  auto group = std::make_shared<CommandGroup>("path");
  // Captureless lambdas convert to plain function pointers, so one loop can register the three
  // commands that differ only in the function called.
  const std::pair<const char*, PathFunction> one_path[] = {
      {"normalize", [](std::string_view p) { return native_path::normalize_path(p); }},
      {"dirname", [](std::string_view p) { return native_path::dirname_of(p); }},
      {"extname", [](std::string_view p) { return native_path::extname_of(p); }},
  };
  // The table is local to this function, so each handler copies its function pointer instead of
  // referring to the array.
  for (const auto& [command, function] : one_path)
    group->add_sync(command,
                    [function = function](const CallContext&, const Arguments& a) -> Result<Json> {
                      auto path = a.string("path");
                      if (!path) return path.error();
                      return Json(function(*path));
                    });
  group->add_sync("basename", [](const CallContext&, const Arguments& a) -> Result<Json> {
    auto path = a.string("path");
    if (!path) return path.error();
    // An absent ext is no error and becomes an empty suffix below; the error return is for a
    // failed read.
    auto ext = a.optional_string("ext");
    if (!ext) return ext.error();
    return Json(native_path::basename_of(*path, ext->value_or("")));
  });
  group->add_sync("is_absolute", [](const CallContext&, const Arguments& a) -> Result<Json> {
    auto path = a.string("path");
    if (!path) return path.error();
    return Json(native_path::is_absolute_path(*path));
  });
  group->add_sync("join", [](const CallContext&, const Arguments& a) -> Result<Json> {
    auto paths = a.string_list("paths");
    if (!paths) return paths.error();
    return Json(native_path::join_paths(*paths));
  });
  group->add_sync("resolve", [](const CallContext&, const Arguments& a) -> Result<Json> {
    auto paths = a.string_list("paths");
    if (!paths) return paths.error();
    // The current directory is asked for on each call, so the answer follows a later change of it.
    return Json(native_path::resolve_path(*paths, platform::current_directory()));
  });
  // The handler owns the map after the move and only reads it, so the lookup needs no lock.
  group->add_sync("resolve_directory",
                  [directories = std::move(directories)](const CallContext&,
                                                         const Arguments& a) -> Result<Json> {
                    auto name = a.string("directory");
                    if (!name) return name.error();
                    auto path = a.optional_string("path");
                    if (!path) return path.error();
                    const auto base = directories.find(*name);
                    // A name listed with an empty path is refused like an unlisted one, so nothing
                    // is joined to an empty base.
                    if (base == directories.end() || base->second.empty())
                      return Error{"unknown path: the directory " + *name + " is not known"};
                    // Without path the base is returned unchanged; with base "/home/u" and path
                    // "docs", those two pieces are joined.
                    if (!path->has_value()) return Json(base->second);
                    return Json(native_path::join_paths({base->second, **path}));
                  });
  return group;
}

}  // namespace tarmel::bridge
