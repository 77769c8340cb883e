/*
 * Checks which commands a page in a given window may call, from the compiled permission set down
 * to single decisions. The first tests compare build_resolved_permissions(), the generated context
 * and the JSON in the build tree with one hand-kept list of names, so a grant that appears or
 * vanishes on one side only fails here. Later tests hand a permission set to PermissionAuthority
 * and ask resolve() about a command, a window label, a web view label and a caller origin. The
 * rest covers URL matching: UrlPattern for page addresses and check_url_scope() for the address
 * that the opener is asked to open.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "context/build_settings.h"
#include "context/generated_context.h"
#include "context/permissions/permission_authority.h"
#include "context/permissions/resolved_permissions.h"
#include "context/permissions/url_pattern.h"
#include "context/permissions/url_scope.h"

namespace tarmel {
namespace {

// The plugin commands that local content in the main window may call, and nothing else.
const std::set<std::string> GRANTED_PLUGIN_COMMANDS = [] {
  const std::vector<std::pair<std::string, std::vector<std::string>>> groups = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version",
        "tarmel_version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"available_monitors",
        "current_monitor",
        "cursor_position",
        "get_all_windows",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "theme",
        "title"}},
  };
  std::set<std::string> names;
  // Grants are keyed by the full name, so group and command are joined here: "window" and "title"
  // give "plugin:window|title". A name listed twice would collapse in the set, which the size
  // check in the first test brings to light.
  for (const auto& [group, commands] : groups)
    for (const auto& c : commands) names.insert("plugin:" + group + "|" + c);
  return names;
}();

// Carries no "plugin:" prefix and has wider grants than the list above, so the tests skip it or
// add it by hand wherever they compare with GRANTED_PLUGIN_COMMANDS.
constexpr const char* OWN_COMMAND = "open_impersonation_window";

// The one plugin command that remote content holds: pages on the ERP origin, in any window,
// hand links that ask for a new window to the desktop's default browser.
constexpr const char* ERP_PAGE_COMMAND = "plugin:opener|open_url";

TEST(ResolvedPermissions, GrantsExactlyTheListedPluginCommandsToLocalContentInMain) {
  const auto p = build_resolved_permissions();
  // Guards the hand-kept list itself: a duplicate or an accidental deletion changes the size even
  // if the compiled set changed in the same way. Adding a plugin command means raising this number
  // as well.
  ASSERT_EQ(GRANTED_PLUGIN_COMMANDS.size(), 90u);
  std::set<std::string> plugin_names;
  for (const auto& [name, grants] : p.allowed) {
    // This command is granted for any window and for ERP pages, so the "main" and local checks
    // below would fail on it. It has a test of its own further down.
    if (name == OWN_COMMAND) continue;
    plugin_names.insert(name);
    // Must be an ASSERT: with no grants at all, the grants[0] lines below would read past the end.
    // The ERP page command holds a second, remote grant, which its own test examines.
    ASSERT_EQ(grants.size(), name == ERP_PAGE_COMMAND ? 2u : 1u) << name;
    // The order of grants is part of what is checked: the local one comes first, a remote one
    // after it at index 1.
    EXPECT_FALSE(grants[0].remote.has_value()) << name;
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"}) << name;
    EXPECT_TRUE(grants[0].web_views.empty()) << name;
    EXPECT_FALSE(grants[0].scope.has_value()) << name;
  }
  // Set equality works in both directions, so an unlisted command fails just as a missing one
  // does.
  EXPECT_EQ(plugin_names, GRANTED_PLUGIN_COMMANDS);
  EXPECT_TRUE(p.denied.empty());
  EXPECT_TRUE(p.command_scopes.empty());
}

TEST(ResolvedPermissions, GeneratedContextCarriesTheCompiledSet) {
  auto context = build_generated_context();
  // Stops the test here on an error, since the lines below reach into the context's value.
  ASSERT_TRUE(context.ok()) << context.error().message;
  // One more than the plugin commands, for OWN_COMMAND: 90 + 1 = 91 entries.
  EXPECT_EQ(context->permissions.allowed.size(), GRANTED_PLUGIN_COMMANDS.size() + 1);
  EXPECT_TRUE(context->permissions.has_app_manifest);
}

TEST(ResolvedPermissions, ErpPagesInAnyWindowMayOpenLinksAndNothingElse) {
  const auto p = build_resolved_permissions();
  const auto& grants = p.allowed.at(ERP_PAGE_COMMAND);
  ASSERT_EQ(grants.size(), 2u);
  ASSERT_TRUE(grants[1].remote.has_value());
  EXPECT_EQ(grants[1].remote->text, std::string(ERP_ORIGIN) + "/*");
  EXPECT_EQ(grants[1].windows, std::vector<std::string>{"*"});
  EXPECT_TRUE(grants[1].web_views.empty());
  EXPECT_FALSE(grants[1].scope.has_value());  // the opener's global URL scope applies
  // The two commands skipped here are the ones with a remote grant. For all others, a single grant
  // with a remote pattern would let ERP pages call them, so each grant is looked at, not just the
  // first.
  for (const auto& [name, granted] : p.allowed) {
    if (name == ERP_PAGE_COMMAND || name == OWN_COMMAND) continue;
    for (const auto& g : granted) EXPECT_FALSE(g.remote.has_value()) << name;
  }
}

TEST(ResolvedPermissions, OpenerGlobalScopeAllowsFourUrlKinds) {
  const auto p = build_resolved_permissions();
  ASSERT_EQ(p.global_scopes.size(), 1u);
  const auto& opener = p.global_scopes.at("opener");
  // The inner braces make each entry a JSON object with the one key "url". The comparison below is
  // between vectors, so the order of the four patterns counts too.
  const std::vector<nlohmann::json> expected = {
      {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
  EXPECT_EQ(opener.allow, expected);
  EXPECT_TRUE(opener.deny.empty());
}

TEST(ResolvedPermissions, OwnCommandNeedsAGrantForLocalOrErpContentInAnyWindow) {
  const auto p = build_resolved_permissions();
  EXPECT_TRUE(p.has_app_manifest);
  const auto& grants = p.allowed.at(OWN_COMMAND);
  // One grant for local content and one for the ERP origin; the size is asserted before either is
  // indexed.
  ASSERT_EQ(grants.size(), 2u);
  EXPECT_FALSE(grants[0].remote.has_value());
  ASSERT_TRUE(grants[1].remote.has_value());
  EXPECT_EQ(grants[1].remote->text, std::string(ERP_ORIGIN) + "/*");
  for (const auto& g : grants) EXPECT_EQ(g.windows, std::vector<std::string>{"*"});
}

TEST(ResolvedPermissions, JsonInTheBuildTreeListsTheCompiledSet) {
  std::ifstream in(RESOLVED_PERMISSIONS_JSON);
  ASSERT_TRUE(in) << RESOLVED_PERMISSIONS_JSON;
  const auto json = nlohmann::json::parse(in);
  std::set<std::string> names;
  // Only the keys are collected here. The shape of a grant is checked below on one sample command.
  for (const auto& [name, grants] : json.at("allowed").items()) names.insert(name);
  auto expected = GRANTED_PLUGIN_COMMANDS;
  expected.insert(OWN_COMMAND);
  EXPECT_EQ(names, expected);
  EXPECT_TRUE(json.at("denied").empty());
  EXPECT_EQ(json.at("globalScopes").at("opener").at("allow").size(), 4u);
  // Compares parsed JSON rather than text, so key order and spacing in the file do not matter. The
  // sample shows how a local grant is written out: origin "local", an empty web view list and a
  // null scope in place of absent values.
  EXPECT_EQ(json.at("allowed").at("plugin:window|title"),
            nlohmann::json::parse(
                R"([{"origin":"local","windows":["main"],"webviews":[],"scope":null}])"));
}

url::Url parsed(const std::string& text) {
  auto u = url::parse(text);
  EXPECT_TRUE(u.ok()) << text;
  return *u;
}

// Who is calling: the label of the window and the address of the page in it. Both pointers are
// borrowed, so a string behind them, such as `erp` in the test below, has to outlive the table of
// cases.
struct Caller {
  const char* window;
  const char* url;  // nullptr: local content
};

CallerOrigin origin_of(const Caller& c) {
  return c.url == nullptr ? CallerOrigin::local() : CallerOrigin::remote(parsed(c.url));
}

TEST(PermissionAuthority, AdmitsOnlyWhatTheCompiledSetGrants) {
  const PermissionAuthority authority(build_resolved_permissions());
  const std::string erp = std::string(ERP_ORIGIN) + "/erp/login";
  struct Case {
    const char* command;
    Caller caller;
    bool admitted;
  };
  // Each refused row differs from a granted one in some respect: origin, window label or command
  // name. For example, "title" is admitted for local content in "main", but not for the ERP page
  // in the same window nor for local content in "imp-1".
  const Case cases[] = {
      {"plugin:window|title", {"main", nullptr}, true},
      {"plugin:window|title", {"main", erp.c_str()}, false},  // the ERP page is remote
      {"plugin:window|title", {"imp-1", nullptr}, false},     // only "main" is granted
      {"plugin:window|title", {"popup-1", erp.c_str()}, false},
      {"plugin:window|set_title", {"main", nullptr}, false},  // never granted
      {"plugin:opener|open_url", {"main", nullptr}, true},
      {"plugin:opener|open_url", {"main", erp.c_str()}, true},  // links of the ERP page
      {"plugin:opener|open_url", {"popup-1", erp.c_str()}, true},
      {"plugin:opener|open_url", {"imp-7", erp.c_str()}, true},
      {"plugin:opener|open_url", {"main", "https://foreign.example/"}, false},
      {"plugin:opener|open_url", {"popup-1", "https://foreign.example/"}, false},
      {"plugin:opener|open_path", {"main", erp.c_str()}, false},
      {"plugin:opener|reveal_item_in_dir", {"main", erp.c_str()}, false},
      {"plugin:opener|open_path", {"main", nullptr}, false},
      {"plugin:opener", {"main", nullptr}, false},  // no "|": no such name
      {"plugin:event|listen", {"main", nullptr}, true},
      {"plugin:event|listen|x", {"main", nullptr}, false},  // full name is looked up
      {"plugin:webview|internal_toggle_devtools", {"main", erp.c_str()}, false},
      {"plugin:window|internal_toggle_maximize", {"main", erp.c_str()}, false},
      {OWN_COMMAND, {"main", nullptr}, true},
      {OWN_COMMAND, {"imp-7", nullptr}, true},
      {OWN_COMMAND, {"main", erp.c_str()}, true},
      {OWN_COMMAND, {"imp-7", erp.c_str()}, true},
      {OWN_COMMAND, {"main", "https://foreign.example/"}, false},
      {OWN_COMMAND, {"imp-7", "https://foreign.example/page"}, false},
  };
  // The window label is passed as the web view label too. The compiled plugin grants name no web
  // views, so the window label and the origin settle these rows.
  for (const auto& c : cases) {
    const auto grants =
        authority.resolve(c.command, c.caller.window, c.caller.window, origin_of(c.caller));
    EXPECT_EQ(grants.has_value(), c.admitted) << c.command << " from " << c.caller.window << " "
                                              << (c.caller.url ? c.caller.url : "local");
  }
  EXPECT_TRUE(authority.has_app_manifest());
  // A plugin without a global scope yields a null pointer, not an empty scope. In the compiled set
  // only "opener" has one.
  EXPECT_NE(authority.global_scope("opener"), nullptr);
  EXPECT_EQ(authority.global_scope("window"), nullptr);
}

TEST(UrlPattern, ComparesSchemeHostAndPortExactly) {
  auto pattern = UrlPattern::parse("https://erp.tarmel.de/*");
  ASSERT_TRUE(pattern.ok()) << pattern.error().message;
  // The refused addresses place the expected host where a plain text search would still find it:
  // as the front of a longer host, as user info before "@", in a query or in a path. The others
  // change just the subdomain, scheme or port.
  const std::pair<const char*, bool> cases[] = {
      {"https://erp.tarmel.de", true},
      {"https://erp.tarmel.de/erp/patienten?x=1#top", true},
      {"https://ERP.Tarmel.DE:443/", true},  // the parser's canonical form
      {"https://erp.tarmel.de.evil.com/", false},
      {"https://erp.tarmel.de@evil.com/", false},
      {"https://evil.com/?https://erp.tarmel.de/", false},
      {"https://evil.com/erp.tarmel.de/", false},
      {"https://sub.erp.tarmel.de/", false},
      {"http://erp.tarmel.de/", false},
      {"https://erp.tarmel.de:8443/", false},
      {"wss://erp.tarmel.de/", false},
  };
  for (const auto& [text, matches] : cases)
    EXPECT_EQ(pattern->matches(parsed(text)), matches) << text;

  // A pattern may also fix a port and a path prefix. An http address without a port means port 80,
  // so the last check fails on the port although host and path agree.
  auto narrow = UrlPattern::parse("http://localhost:3000/erp/*");
  ASSERT_TRUE(narrow.ok());
  EXPECT_TRUE(narrow->matches(parsed("http://localhost:3000/erp/login")));
  EXPECT_FALSE(narrow->matches(parsed("http://localhost:3000/other")));
  EXPECT_FALSE(narrow->matches(parsed("http://localhost/erp/login")));
}

TEST(UrlPattern, RefusesPatternsThatCouldWidenTheHost) {
  // In turn: a star glued to the host, which would also cover "erp.tarmel.de.evil.com", a star
  // inside the host, no path, no scheme, user info, a port above 65535 and an empty host.
  for (const char* text :
       {"https://erp.tarmel.de*", "https://*.tarmel.de/*", "https://erp.tarmel.de",
        "erp.tarmel.de/*", "https://user@erp.tarmel.de/*", "https://erp.tarmel.de:99999/*",
        "https:///*"}) {
    EXPECT_FALSE(UrlPattern::parse(text).ok()) << text;
  }
}

// Builds a grant for local content: no remote pattern and no scope of its own.
Grant grant(std::vector<std::string> windows, std::vector<std::string> web_views) {
  return Grant{std::nullopt, std::move(windows), std::move(web_views), std::nullopt};
}

TEST(PermissionAuthority, DenialWinsAndLabelsMatchAsWholeGlobs) {
  ResolvedPermissions p;
  // Two grants for one command, one by window label and one by web view label. Either is enough,
  // and resolve() returns each one that matches.
  p.allowed["plugin:window|title"] = {grant({"main"}, {}), grant({}, {"view-*"})};
  p.allowed["plugin:window|theme"] = {grant({"*"}, {})};
  p.denied["plugin:window|theme"] = {grant({"imp-*"}, {})};
  const PermissionAuthority authority(std::move(p));
  const auto local = CallerOrigin::local();
  struct Case {
    const char* command;
    const char* window;
    const char* web_view;
    std::size_t grants;  // 0: refused
  };
  // "main2" is refused because a pattern has to cover the whole label, not just its start. With
  // window "main" and web view "view-1" both grants match, hence 2. An empty label is still
  // matched by "*".
  const Case cases[] = {
      {"plugin:window|title", "main", "main", 1},
      {"plugin:window|title", "main2", "main2", 0},
      {"plugin:window|title", "other", "view-1", 1},  // web view pattern alone admits
      {"plugin:window|title", "main", "view-1", 2},
      {"plugin:window|theme", "main", "main", 1},
      {"plugin:window|theme", "imp-3", "imp-3", 0},  // denied although "*" allows
      {"plugin:window|theme", "", "", 1},
  };
  for (const auto& c : cases) {
    const auto grants = authority.resolve(c.command, c.window, c.web_view, local);
    // A refusal comes back as no value rather than an empty list; it is counted as 0 here.
    EXPECT_EQ(grants ? grants->size() : 0u, c.grants) << c.command << " " << c.window;
  }
}

TEST(UrlScope, OpensOnlyTheFourUrlKinds) {
  const auto p = build_resolved_permissions();
  // Points into `p`, which therefore has to stay alive for the whole test.
  const Scope* scope = &p.global_scopes.at("opener");
  for (const char* url :
       {"https://tarmel.de/", "http://localhost:3000/x", "mailto:a@b.de", "tel:+49301234"})
    EXPECT_TRUE(check_url_scope(scope, url).ok()) << url;
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x/", "HTTPS://x/"}) {
    auto r = check_url_scope(scope, url);
    ASSERT_FALSE(r.ok()) << url;
    EXPECT_EQ(r.error().message, std::string("Not allowed to open url ") + url);
  }
  Scope narrowed = *scope;
  narrowed.deny.push_back({{"url", "https://blocked.example/*"}});
  EXPECT_FALSE(check_url_scope(&narrowed, "https://blocked.example/x").ok());
  EXPECT_FALSE(check_url_scope(nullptr, "https://x/").ok());
}

}  // namespace
}  // namespace tarmel
