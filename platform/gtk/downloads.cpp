#include "platform/gtk/downloads.h"

#include <glib/gstdio.h>

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "platform/download_file_name.h"
#include "platform/download_folder.h"
#include "platform/download_start.h"
#include "platform/gtk/navigation_gestures.h"

namespace tarmel::platform::gtk {
namespace {

constexpr char DOWNLOAD_STATE_KEY[] = "tarmel-download";

struct FailureText {
  int code;
  const char* text;
};

// Why a download failed, in plain words, by the engine's download error.
constexpr std::array<FailureText, 3> DOWNLOAD_FAILURES{{
    {WEBKIT_DOWNLOAD_ERROR_NETWORK, "Die Verbindung zum Server wurde unterbrochen."},
    {WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER, "Der Download wurde abgebrochen."},
    {WEBKIT_DOWNLOAD_ERROR_DESTINATION,
     "Die Datei konnte im Download-Ordner nicht angelegt werden."},
}};
constexpr char UNKNOWN_FAILURE[] = "Die Datei konnte nicht vom Server geladen werden.";

std::string failure_text(const GError* error) {
  if (error && error->domain == WEBKIT_DOWNLOAD_ERROR) {
    for (const FailureText& failure : DOWNLOAD_FAILURES)
      if (failure.code == error->code) return failure.text;
  }
  return UNKNOWN_FAILURE;
}

bool exists_on_disk(const std::string& path) {
  GStatBuf info;
  return g_lstat(path.c_str(), &info) == 0;
}

std::string join(const std::string& folder, const std::string& name) {
  gchar* joined = g_build_filename(folder.c_str(), name.c_str(), nullptr);
  std::string path = joined;
  g_free(joined);
  return path;
}

}  // namespace

std::string download_folder() {
  const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  const std::string folder =
      download_folder_in(
          configured ? std::optional<std::filesystem::path>(configured) : std::nullopt,
          g_get_home_dir())
          .string();
  // A folder that cannot be made fails the download itself, with its reason in the notice.
  g_mkdir_with_parents(folder.c_str(), 0700);
  return folder;
}

// What the shell keeps of one download, from the choice of its name to its end.
struct Downloads::Download {
  DownloadOutcome outcome;
  bool reserved = false;
  bool reported = false;
};

Downloads::Downloads(std::string erp_origin, OutcomeHandler on_outcome)
    : erp_origin_(std::move(erp_origin)), on_outcome_(std::move(on_outcome)) {}

void Downloads::watch(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_started), this);
}

// A download that no person started and that does not come from the ERP is cancelled before
// it has a destination, so nothing is written; it is neither reported nor shown.
void Downloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const bool gesture = started_by_gesture(webkit_download_get_web_view(download), uri);
  if (!download_may_start(uri ? uri : "", static_cast<Downloads*>(self)->erp_origin_, gesture)) {
    std::fputs(download_refusal_line(uri ? uri : "").c_str(), stderr);
    webkit_download_cancel(download);
    return;
  }
  g_object_set_data_full(G_OBJECT(download), DOWNLOAD_STATE_KEY, new Download,
                         [](gpointer state) { delete static_cast<Download*>(state); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), self);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), self);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), self);
}

gboolean Downloads::on_decide_destination(WebKitDownload* download, gchar* suggested,
                                          gpointer self) {
  static_cast<Downloads*>(self)->choose_destination(download, suggested);
  return TRUE;
}

// The download goes into the download folder under the first free name. The engine is told
// never to overwrite, so a file that appears there meanwhile fails the download instead.
void Downloads::choose_destination(WebKitDownload* download, const char* suggested) {
  auto* state = static_cast<Download*>(g_object_get_data(G_OBJECT(download), DOWNLOAD_STATE_KEY));
  DownloadOutcome& outcome = state->outcome;
  outcome.folder = download_folder();
  const std::string wanted = safe_download_name(suggested ? suggested : "");
  outcome.file_name = free_download_name(wanted, [&](const std::string& name) {
    const std::string path = join(outcome.folder, name);
    return reserved_.count(path) > 0 || exists_on_disk(path);
  });
  outcome.path = join(outcome.folder, outcome.file_name);
  reserved_.insert(outcome.path);
  state->reserved = true;

  gchar* uri = g_filename_to_uri(outcome.path.c_str(), nullptr, nullptr);
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
}

// "failed" comes before "finished" for a download that failed; each is reported once.
void Downloads::on_failed(WebKitDownload* download, GError* error, gpointer self) {
  auto* state = static_cast<Download*>(g_object_get_data(G_OBJECT(download), DOWNLOAD_STATE_KEY));
  if (!state) return;
  state->outcome.failure = failure_text(error);
  static_cast<Downloads*>(self)->report(download, *state);
}

void Downloads::on_finished(WebKitDownload* download, gpointer self) {
  auto* state = static_cast<Download*>(g_object_get_data(G_OBJECT(download), DOWNLOAD_STATE_KEY));
  if (!state) return;
  static_cast<Downloads*>(self)->report(download, *state);
}

void Downloads::report(WebKitDownload* download, Download& state) {
  if (state.reserved) {
    reserved_.erase(state.outcome.path);
    state.reserved = false;
  }
  if (state.reported) return;
  state.reported = true;
  if (state.outcome.file_name.empty()) {
    // Failed before a name was chosen: the server's suggestion is all there is.
    WebKitURIResponse* response = webkit_download_get_response(download);
    const char* suggested =
        response ? webkit_uri_response_get_suggested_filename(response) : nullptr;
    state.outcome.file_name = safe_download_name(suggested ? suggested : "");
  }
  if (on_outcome_) on_outcome_(webkit_download_get_web_view(download), state.outcome);
}

}  // namespace tarmel::platform::gtk
