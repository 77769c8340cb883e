#include "platform/win32/engine_downloads.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/web_view/download_opening.h"
#include "platform/win32/com_handler.h"
#include "platform/win32/com_text.h"
#include "platform/win32/wide_text.h"

namespace tarmel::platform::win32 {
namespace {

// The paths that running downloads of every web view hold, so two never get the same name.
DownloadDestinations& destinations() {
  static DownloadDestinations held;
  return held;
}

// The person's Downloads folder (FOLDERID_Downloads, created when missing); empty when the
// system names none.
std::string downloads_folder() {
  PWSTR folder = nullptr;
  std::string path;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_CREATE, nullptr, &folder)) &&
      folder)
    path = to_utf8(folder);
  CoTaskMemFree(folder);
  return path;
}

bool file_exists(const std::string& path) {
  return GetFileAttributesW(to_wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder + "\\" + name;
}

// Whether the saved file at `path` holds a program or a script by its first bytes. Windows
// itself opens a file by its name's extension, which the notice's own rule already reads; the
// first bytes catch a program or script saved under a name that hides what it is.
bool holds_runnable_content(const std::string& path) {
  char bytes[16] = {};
  DWORD length = 0;
  HANDLE file = CreateFileW(to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  if (!ReadFile(file, bytes, sizeof bytes, &length, nullptr)) length = 0;
  CloseHandle(file);
  return is_runnable_content_type(
      runnable_content_type_of_leading_bytes(std::string_view(bytes, length)));
}

struct InterruptRow {
  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason;
  DownloadFailure failure;
};

// The interrupt reasons that say more than "could not be loaded".
constexpr InterruptRow INTERRUPT_REASONS[] = {
    {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED, DownloadFailure::Network},
    {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_TIMEOUT, DownloadFailure::Network},
    {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_DISCONNECTED, DownloadFailure::Network},
    {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_SERVER_DOWN, DownloadFailure::Network},
    {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED, DownloadFailure::CancelledByPerson},
    {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_SHUTDOWN, DownloadFailure::CancelledByPerson},
    {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_FAILED, DownloadFailure::Destination},
    {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_ACCESS_DENIED, DownloadFailure::Destination},
    {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NO_SPACE, DownloadFailure::Destination},
    {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NAME_TOO_LONG, DownloadFailure::Destination},
    {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TOO_LARGE, DownloadFailure::Destination},
    {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TRANSIENT_ERROR, DownloadFailure::Destination},
};

DownloadFailure failure_of(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
  for (const InterruptRow& row : INTERRUPT_REASONS)
    if (row.reason == reason) return row.failure;
  return DownloadFailure::Other;
}

// "Downloads with the following interrupt reasons may automatically resume without you calling
// any methods": such an interruption is no end while the runtime says it can resume.
constexpr COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON RESUMES_BY_ITSELF[] = {
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_NO_RANGE,
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_HASH_MISMATCH,
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TOO_SHORT,
};

bool may_resume_by_itself(ICoreWebView2DownloadOperation* operation,
                          COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
  BOOL can_resume = FALSE;
  if (FAILED(operation->get_CanResume(&can_resume)) || !can_resume) return false;
  for (auto resumes : RESUMES_BY_ITSELF)
    if (reason == resumes) return true;
  return false;
}

// Follows one saving download to its end: completed, or interrupted for good with its reason.
// An interruption the runtime may resume from keeps the name held and tells nothing: "Once
// resumed, a download is in the IN_PROGRESS state", and its end comes later.
void follow(ICoreWebView2DownloadOperation* operation, ControllerOf controller, DownloadEnd end) {
  EventRegistrationToken token{};
  operation->add_StateChanged(
      make_handler<ICoreWebView2StateChangedEventHandler>(
          [controller, end](ICoreWebView2DownloadOperation* sender, IUnknown*) mutable {
            COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
            if (FAILED(sender->get_State(&state)) ||
                state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS || end.path.empty())
              return S_OK;
            if (state == COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED) {
              COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason =
                  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
              sender->get_InterruptReason(&reason);
              if (may_resume_by_itself(sender, reason)) return S_OK;
              end.failure = download_failure_text(failure_of(reason));
            } else {
              end.runnable_content = holds_runnable_content(end.path);
            }
            destinations().release(end.path);
            DownloadEnd ended = end;
            end.path.clear();  // heard once
            if (auto decides = controller()) decides->download_ended(ended);
            return S_OK;
          })
          .Get(),
      &token);
}

}  // namespace

void route_downloads(ICoreWebView2* web_view, ControllerOf controller) {
  ComPtr<ICoreWebView2_4> with_downloads;
  if (FAILED(web_view->QueryInterface(IID_PPV_ARGS(with_downloads.GetAddressOf()))) ||
      !with_downloads)
    return;
  EventRegistrationToken token{};
  with_downloads->add_DownloadStarting(
      make_handler<ICoreWebView2DownloadStartingEventHandler>(
          [controller](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
            ComPtr<ICoreWebView2DownloadOperation> operation;
            if (FAILED(args->get_DownloadOperation(&operation)) || !operation) return S_OK;
            LPWSTR uri = nullptr;
            const std::string address =
                SUCCEEDED(operation->get_Uri(&uri)) ? take_co_string(uri) : std::string();
            auto decides = controller();
            if (!decides || !decides->download_may_start(address)) {
              args->put_Cancel(TRUE);
              return S_OK;
            }
            const std::string folder = downloads_folder();
            if (folder.empty()) {
              std::fputs("tarmel: refused a download: the system names no Downloads folder\n",
                         stderr);
              args->put_Cancel(TRUE);
              return S_OK;
            }
            // The runtime's default path ends in the name it chose from the response, as a
            // browser would; the saved name is taken from its last component.
            LPWSTR default_path = nullptr;
            const std::string suggested = SUCCEEDED(args->get_ResultFilePath(&default_path))
                                              ? take_co_string(default_path)
                                              : std::string();
            DownloadEnd end = destinations().choose(suggested, folder, file_exists, joined);
            if (FAILED(args->put_ResultFilePath(to_wide(end.path).c_str()))) {
              destinations().release(end.path);
              args->put_Cancel(TRUE);
              return S_OK;
            }
            // The shell's notice tells of the download; the runtime shows no UI of its own.
            args->put_Handled(TRUE);
            follow(operation.Get(), controller, std::move(end));
            return S_OK;
          })
          .Get(),
      &token);
}

}  // namespace tarmel::platform::win32
