// The program's one running instance per user session: a named mutex in the session's
// namespace marks it, and its hidden loop window (class LOOP_WINDOW_CLASS, titled by
// instance_window_title) receives a later start's request to come forward.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tarmel::platform::win32 {

// The class of the window shell's hidden loop window.
inline constexpr wchar_t LOOP_WINDOW_CLASS[] = L"TarmelErpLoop";

// The title of the running instance's loop window: unique per application identifier.
std::wstring instance_window_title(std::string_view identifier);

// The registered message that a later start posts to the running instance's loop window.
UINT later_start_message(std::string_view identifier);

class SingleInstance {
 public:
  // Claims the instance for `identifier`. When another process of this session holds it, that
  // process is asked to come forward and this one has handed over (handed_over()).
  explicit SingleInstance(std::string_view identifier);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when the instance runs in another process, which was asked to come forward: this
  // process should end.
  bool handed_over() const { return handed_over_; }
  // True when another process holds the instance but its loop does not answer within a few
  // seconds (hung, or stuck before its window exists): this process should say so and end.
  bool running_one_silent() const { return running_one_silent_; }

 private:
  HANDLE mutex_ = nullptr;
  bool handed_over_ = false;
  bool running_one_silent_ = false;
};

}  // namespace tarmel::platform::win32
