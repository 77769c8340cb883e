// A web view's back end for tests of its controller (platform/web_view/web_view_controller.h): the
// driver writes down every call the controller makes of it, in order, and the hooks write down what
// the page bridge hears. Shared by the controller's unit tests and its fuzzer.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/web_view/web_view_controller.h"
#include "platform/web_view/zoom_steps.h"

namespace tarmel::testing {

using Calls = std::vector<std::string>;

// Writes down every call the controller makes of its back end, in order, as "<call> [<value>]":
// "load <url>", "recreate <url>", "retry in <seconds>", "no retry", "watch network",
// "ignore network", "notice <message>", "read id <generation>", "zoom <level>".
class RecordingDriver : public platform::WebViewDriver {
 public:
  void load(const std::string& url) override { calls.push_back("load " + url); }
  std::string shown_url() const override { return shown; }
  double zoom_level() const override { return zoom; }
  void set_zoom_level(double level) override {
    calls.push_back("zoom " + std::to_string(level));
    zoom = level;
  }
  void recreate_web_view(const std::string& url) override { calls.push_back("recreate " + url); }
  void start_retry_timer(std::chrono::seconds delay) override {
    calls.push_back("retry in " + std::to_string(delay.count()));
  }
  void stop_retry_timer() override { calls.push_back("no retry"); }
  void watch_network(bool on) override { calls.push_back(on ? "watch network" : "ignore network"); }
  void show_download_notice(const platform::DownloadNoticeText& notice) override {
    calls.push_back("notice " + notice.message);
  }
  void read_document_id(std::uint64_t generation) override {
    calls.push_back("read id " + std::to_string(generation));
  }
  // Kept apart from `calls`: every commit of a window the shell keeps tells it.
  void show_foreign_page_notice(const std::optional<platform::ForeignPageNotice>& notice) override {
    foreign_notices.push_back(notice ? "foreign " + notice->host : "none");
  }

  // The calls since the last take.
  Calls take() { return std::exchange(calls, {}); }

  Calls calls;
  Calls foreign_notices;
  std::string shown;
  double zoom = platform::DEFAULT_ZOOM;
};

// What the page bridge hears of one web view.
struct HeardMessage {
  std::uint64_t generation;
  std::optional<std::string> shown_document_id;
  std::string text;
};

// Hooks that write down the generations committed, the messages heard and the web views closed.
// The asset protocol is set (a window that has one recovers its lost pages); it answers nothing.
struct RecordingHooks {
  RecordingHooks() {
    hooks.asset_request = [](const platform::WebViewContext&, platform::ProtocolRequest,
                             platform::Responder) {};
    hooks.document_committed = [this](const platform::WebViewContext& web_view) {
      committed.push_back(web_view.document_generation);
    };
    hooks.posted_message = [this](const platform::WebViewContext& web_view,
                                  const platform::PostingDocument& document, std::string text) {
      messages.push_back({web_view.document_generation, document.shown_document_id, text});
    };
    hooks.web_view_closed = [this](const platform::WebViewContext& web_view) {
      closed.push_back(web_view.web_view_label);
    };
  }
  RecordingHooks(const RecordingHooks&) = delete;
  RecordingHooks& operator=(const RecordingHooks&) = delete;

  platform::WebViewHooks hooks;
  std::vector<std::uint64_t> committed;
  std::vector<HeardMessage> messages;
  std::vector<std::string> closed;
};

}  // namespace tarmel::testing
