// A window shell for unit tests: it keeps windows as plain records and writes down every
// request, so tests can check what the shell's routines asked for and in which order. It
// creates a window only where the real shells would (platform/window_creation_check.h).
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/window_creation_check.h"
#include "platform/window_shell.h"

namespace tarmel::testing {

class RecordingWindowShell : public platform::WindowShell {
 public:
  struct Window {
    platform::WindowDescription description;
    platform::WindowState state;
  };

  // Every request, in order, as "<request> <label> [<argument>]", e.g. "navigate main https://x".
  std::vector<std::string> calls;
  std::vector<std::string> window_order;
  std::map<std::string, Window, std::less<>> windows;
  std::optional<platform::MenuBar> app_menu;
  platform::MenuEventHandler menu_handler;
  std::optional<platform::TrayDescription> tray;
  platform::TrayEventHandler tray_handler;
  std::vector<std::function<void()>> posted;
  std::vector<std::function<void()>> pending_gone;  // close callbacks, run by finish_closes()
  std::optional<int> quit_code;

  // A description that names only a label, for tests that need a window to exist.
  static platform::WindowDescription window_named(std::string label) {
    platform::WindowDescription description;
    description.label = std::move(label);
    return description;
  }

  // Set to make the named request fail with this text ("create_window", "show_window", ...).
  std::map<std::string, std::string, std::less<>> failures;

  Result<void> create_window(const platform::WindowDescription& d) override {
    calls.push_back("create_window " + d.label + " " + d.url);
    if (auto f = fail("create_window")) return *f;
    // The checks and refusal texts of the real shells, which they all share.
    if (auto refusal = platform::check_window_creation(d.label, d.url, has_window(d.label));
        !refusal)
      return refusal;
    Window w{d, {}};
    w.state.title = d.title;
    windows.emplace(d.label, w);
    window_order.push_back(d.label);
    return success();
  }
  bool has_window(std::string_view label) const override { return windows.count(label) != 0; }
  std::vector<std::string> window_labels() const override { return window_order; }
  Result<void> show_window(std::string_view label) override { return record("show_window", label); }
  Result<void> focus_window(std::string_view label) override {
    return record("focus_window", label);
  }
  Result<void> close_window(std::string_view label, std::function<void()> on_gone) override {
    auto r = record("close_window", label);
    if (!r) return r;
    std::string l(label);
    pending_gone.push_back([this, l, on_gone] {
      remove_window(l);
      if (on_gone) on_gone();
    });
    return r;
  }
  // Carries out the closes requested so far, as the event loop would.
  void finish_closes() {
    auto gone = std::move(pending_gone);
    pending_gone.clear();
    for (auto& g : gone) g();
  }
  void remove_window(const std::string& label) {
    windows.erase(label);
    window_order.erase(std::remove(window_order.begin(), window_order.end(), label),
                       window_order.end());
  }
  Result<void> navigate(std::string_view label, std::string_view url) override {
    return record("navigate", label, url);
  }
  Result<void> evaluate_script(std::string_view label, std::string_view script) override {
    return record("evaluate_script", label, script);
  }
  std::optional<platform::WindowState> window_state(std::string_view label) const override {
    auto it = windows.find(label);
    if (it == windows.end()) return std::nullopt;
    return it->second.state;
  }
  std::optional<platform::WebViewState> web_view_state(std::string_view label) const override {
    if (!has_window(label)) return std::nullopt;
    return platform::WebViewState{};
  }
  std::vector<platform::Monitor> monitors() const override { return {platform::Monitor{}}; }
  std::optional<platform::Monitor> primary_monitor() const override { return platform::Monitor{}; }
  std::optional<platform::Monitor> monitor_of_window(std::string_view label) const override {
    if (!has_window(label)) return std::nullopt;
    return platform::Monitor{};
  }
  std::optional<platform::PhysicalPosition> cursor_position() const override {
    return platform::PhysicalPosition{};
  }
  Result<void> toggle_maximize(std::string_view label) override {
    return record("toggle_maximize", label);
  }
  Result<void> start_dragging(std::string_view label) override {
    return record("start_dragging", label);
  }
  Result<void> toggle_devtools(std::string_view label) override {
    return record("toggle_devtools", label);
  }
  Result<void> install_app_menu(const platform::MenuBar& menu) override {
    calls.push_back("install_app_menu");
    if (auto f = fail("install_app_menu")) return *f;
    app_menu = menu;
    return success();
  }
  void set_menu_event_handler(platform::MenuEventHandler handler) override {
    calls.push_back("set_menu_event_handler");
    menu_handler = std::move(handler);
  }
  Result<void> create_tray_entry(const platform::TrayDescription& d,
                                 platform::TrayEventHandler handler) override {
    calls.push_back("create_tray_entry " + d.tooltip);
    if (auto f = fail("create_tray_entry")) return *f;
    tray = d;
    tray_handler = std::move(handler);
    return success();
  }
  void post_to_loop(std::function<void()> task) override { posted.push_back(std::move(task)); }
  // Runs the tasks posted so far, as the event loop would.
  void run_posted() {
    while (!posted.empty()) {
      auto tasks = std::move(posted);
      posted.clear();
      for (auto& t : tasks) t();
    }
  }
  void quit(int code) override {
    calls.push_back("quit " + std::to_string(code));
    quit_code = code;
  }

 private:
  std::optional<Error> fail(std::string_view request) const {
    auto it = failures.find(request);
    if (it == failures.end()) return std::nullopt;
    return Error{it->second};
  }
  Result<void> record(std::string_view request, std::string_view label,
                      std::string_view argument = {}) {
    std::string line(request);
    line += " ";
    line += label;
    if (!argument.empty()) {
      line += " ";
      line += argument;
    }
    calls.push_back(line);
    if (auto f = fail(request)) return *f;
    if (!has_window(label)) return Error{"window not found"};
    return success();
  }
};

}  // namespace tarmel::testing
