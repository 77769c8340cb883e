#include "platform/win32/single_instance.h"

#include "platform/win32/wide_text.h"

namespace tarmel::platform::win32 {
namespace {

// The running instance creates its loop window right after it claims the mutex; a start
// that finds the mutex during that moment waits this long for the window.
constexpr DWORD WINDOW_WAIT_MS = 5000;
constexpr DWORD WINDOW_POLL_MS = 50;
// How long the running instance's loop may take to answer before it counts as not responding.
constexpr UINT ANSWER_WAIT_MS = 5000;

HWND find_instance_window(std::string_view identifier) {
  const std::wstring title = instance_window_title(identifier);
  for (DWORD waited = 0;; waited += WINDOW_POLL_MS) {
    if (HWND window = FindWindowW(LOOP_WINDOW_CLASS, title.c_str())) return window;
    if (waited >= WINDOW_WAIT_MS) return nullptr;
    Sleep(WINDOW_POLL_MS);
  }
}

// Whether the running instance's loop answers: WM_NULL does nothing but has to be received, so
// it comes back once the loop takes messages again (or at once when Windows already counts the
// thread as hung).
bool answers(HWND window) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_ERRORONEXIT,
                             ANSWER_WAIT_MS, &result) != 0;
}

// Returns false when the running instance has no loop window or its loop does not answer.
bool ask_to_come_forward(std::string_view identifier) {
  HWND window = find_instance_window(identifier);
  if (!window || !answers(window)) return false;
  // The running instance may take the foreground, which this start holds as the one the user
  // just launched.
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != 0) AllowSetForegroundWindow(process);
  return PostMessageW(window, later_start_message(identifier), 0, 0) != FALSE;
}

}  // namespace

std::wstring instance_window_title(std::string_view identifier) {
  return to_wide(identifier) + L".instance";
}

UINT later_start_message(std::string_view identifier) {
  return RegisterWindowMessageW((to_wide(identifier) + L".later-start").c_str());
}

SingleInstance::SingleInstance(std::string_view identifier) {
  // "Local\": the user's session, so other sessions on the same machine run their own shell.
  const std::wstring name = L"Local\\" + to_wide(identifier);
  mutex_ = CreateMutexW(nullptr, FALSE, name.c_str());
  const DWORD error = GetLastError();
  // A mutex of that name that this process may not open is held by a running instance too.
  if (mutex_ && error != ERROR_ALREADY_EXISTS) return;
  if (!mutex_ && error != ERROR_ACCESS_DENIED) return;
  if (ask_to_come_forward(identifier))
    handed_over_ = true;
  else
    running_one_silent_ = true;
}

SingleInstance::~SingleInstance() {
  if (mutex_) CloseHandle(mutex_);
}

}  // namespace tarmel::platform::win32
