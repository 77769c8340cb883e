#include "platform/gtk/downloads.h"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <array>
#include <cstdio>
#include <optional>
#include <utility>

#include "platform/gtk/web_view_driver.h"
#include "platform/web_view/download_file_name.h"
#include "platform/web_view/download_folder.h"
#include "platform/web_view/download_opening.h"

namespace tarmel::platform::gtk {
namespace {

constexpr char DOWNLOAD_STATE_KEY[] = "tarmel-download";

struct FailureOfError {
  int code;
  DownloadFailure failure;
};

// Why a download failed, by the engine's download error.
constexpr std::array<FailureOfError, 3> DOWNLOAD_FAILURES{{
    {WEBKIT_DOWNLOAD_ERROR_NETWORK, DownloadFailure::Network},
    {WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER, DownloadFailure::CancelledByPerson},
    {WEBKIT_DOWNLOAD_ERROR_DESTINATION, DownloadFailure::Destination},
}};

DownloadFailure failure_of(const GError* error) {
  if (error && error->domain == WEBKIT_DOWNLOAD_ERROR) {
    for (const FailureOfError& entry : DOWNLOAD_FAILURES)
      if (entry.code == error->code) return entry.failure;
  }
  return DownloadFailure::Other;
}

// Whether the saved file at `path` carries an executable permission for anyone.
bool has_executable_permission(const std::string& path) {
  GStatBuf info;
  return g_stat(path.c_str(), &info) == 0 && (info.st_mode & 0111) != 0;
}

// How much of a saved file the desktop's type guess reads (GIO's own sniffing reads as much).
constexpr std::size_t SNIFFED_BYTES = 4096;

// Whether the saved file at `path`, named `name`, holds a program, a script or a launcher, as
// the desktop takes it: GIO's content type from the name and the first bytes, the way the
// desktop's opener decides which program gets the file, and the kinds of types that its
// database names.
bool holds_runnable_content(const std::string& path, const std::string& name) {
  std::array<unsigned char, SNIFFED_BYTES> bytes{};
  std::size_t length = 0;
  if (FILE* file = g_fopen(path.c_str(), "rb")) {
    length = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  gchar* type = g_content_type_guess(name.c_str(), bytes.data(), length, nullptr);
  const bool runnable = is_runnable_content_type(
      type ? type : "", [](std::string_view guessed, std::string_view kind) {
        return g_content_type_is_a(std::string(guessed).c_str(), std::string(kind).c_str());
      });
  g_free(type);
  return runnable;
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
  DownloadEnd end;
  bool held = false;
  bool reported = false;
};

void Downloads::watch(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_started), this);
}

// A download that its web view's controller refuses (or that no web view started) is cancelled
// before it has a destination, so nothing is written; it is neither reported nor shown.
void Downloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  WebViewController* controller = controller_of(webkit_download_get_web_view(download));
  if (!controller || !controller->download_may_start(uri ? uri : "")) {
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
  state->end =
      destinations_.choose(suggested ? suggested : "", download_folder(), exists_on_disk, join);
  state->held = true;

  gchar* uri = g_filename_to_uri(state->end.path.c_str(), nullptr, nullptr);
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
}

// "failed" comes before "finished" for a download that failed; each is reported once.
void Downloads::on_failed(WebKitDownload* download, GError* error, gpointer self) {
  auto* state = static_cast<Download*>(g_object_get_data(G_OBJECT(download), DOWNLOAD_STATE_KEY));
  if (!state) return;
  state->end.failure = download_failure_text(failure_of(error));
  static_cast<Downloads*>(self)->report(download, *state);
}

void Downloads::on_finished(WebKitDownload* download, gpointer self) {
  auto* state = static_cast<Download*>(g_object_get_data(G_OBJECT(download), DOWNLOAD_STATE_KEY));
  if (!state) return;
  static_cast<Downloads*>(self)->report(download, *state);
}

void Downloads::report(WebKitDownload* download, Download& state) {
  if (state.held) {
    destinations_.release(state.end.path);
    state.held = false;
  }
  if (state.reported) return;
  state.reported = true;
  if (state.end.file_name.empty()) {
    // Failed before a name was chosen: the server's suggestion is all there is.
    WebKitURIResponse* response = webkit_download_get_response(download);
    const char* suggested =
        response ? webkit_uri_response_get_suggested_filename(response) : nullptr;
    state.end.file_name = safe_download_name(suggested ? suggested : "");
  }
  if (!state.end.failure) {
    state.end.executable = has_executable_permission(state.end.path);
    state.end.runnable_content = holds_runnable_content(state.end.path, state.end.file_name);
  }
  if (WebViewController* controller = controller_of(webkit_download_get_web_view(download)))
    controller->download_ended(state.end);
}

}  // namespace tarmel::platform::gtk
