// A host of the tests' own (never shipped) that calls the stand-in loader directly, rightly or
// wrongly as STAND_IN_HOST_CASE asks, so that a test sees the stand-in enforce the runtime's
// rules on events the shell does not answer yet: new-window requests, process failures, failed
// navigations. It writes the result of each call it makes as one line on standard error
// ("put_NewWindow 0x80070057") and ends when its case is played out.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/com_handler.h"
#include "platform/win32/webview2_sdk.h"
#include "platform/win32/wide_text.h"

using tarmel::platform::win32::ComPtr;
using tarmel::platform::win32::make_handler;
using tarmel::platform::win32::to_utf8;

namespace {

// Posted to the thread and not to a window, so it arrives with a null hwnd; main tells it apart by
// that and by this number.
constexpr UINT RUN_TASK = WM_APP + 1;
const wchar_t* const ERP_PAGE = L"https://erp.example/erp/login";

std::string the_case;
std::vector<std::function<void()>> tasks;  // run later, one by one, from the message loop

// Flushes after each line, so what was printed before an abrupt end still reaches the test.
void say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}
// Prints the result as eight zero-padded hex digits, so S_OK reads 0x00000000. The buffer holds 63
// characters: the longest name passed here has 40, which makes 51 with the space and the number,
// and snprintf would cut anything longer.
void said(const char* call, HRESULT result) {
  char text[64];
  std::snprintf(text, sizeof text, "%s 0x%08lx", call, static_cast<unsigned long>(result));
  say(text);
}
// Takes over a string that a getter allocated with the COM task allocator and frees it after the
// copy, so the caller must not use the pointer again. Null gives an empty string.
std::string text_of(LPWSTR value) {
  std::string out = value ? to_utf8(value) : std::string();
  CoTaskMemFree(value);
  return out;
}

// Runs `task` from the message loop after the current handler has returned.
void later(std::function<void()> task) {
  // One queued task goes with one RUN_TASK message. main takes one task from the front for each
  // message, which keeps tasks in the order they were queued; pushing or posting alone would break
  // that pairing.
  tasks.push_back(std::move(task));
  PostThreadMessageW(GetCurrentThreadId(), RUN_TASK, 0, 0);
}

// STATIC is a window class the system registers, so none has to be registered here. Without
// WS_VISIBLE the window stays hidden.
HWND new_window() {
  return CreateWindowExW(0, L"STATIC", L"stand-in host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                         nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

using EnvironmentDone = std::function<void(ComPtr<ICoreWebView2Environment>)>;
// Returns before the environment exists: `done` runs from the completion, which the message loop
// delivers. The result is only printed, and `done` is called whatever it was.
void create_environment(EnvironmentDone done) {
  auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [done](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
        said("environment", result);
        done(ComPtr<ICoreWebView2Environment>(environment));
        return S_OK;
      });
  // This line is printed before the "environment" one, since the completion comes from a timer.
  // The local handler pointer may go out of scope here because the loader holds a reference of its
  // own until then.
  said("CreateCoreWebView2EnvironmentWithOptions",
       CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, nullptr, handler.Get()));
}

// The controller and its web view travel together, so that finish can close through the
// controller. A creation that failed leaves both null.
struct View {
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> web_view;
};
using ViewDone = std::function<void(View)>;

// A controller in a window of its own; `in_private` asks for controller options with InPrivate.
void create_view(ComPtr<ICoreWebView2Environment> environment, bool in_private, ViewDone done) {
  // Both ways of creating a controller below share this one completion handler.
  auto handler = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [done](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
        said("controller", result);
        View view;
        view.controller = controller;
        if (controller) controller->get_CoreWebView2(&view.web_view);
        done(view);
        return S_OK;
      });
  if (!in_private) {
    said("CreateCoreWebView2Controller",
         environment->CreateCoreWebView2Controller(new_window(), handler.Get()));
    return;
  }
  // Controller options come from a later environment interface, hence the query before they can be
  // made.
  ComPtr<ICoreWebView2Environment10> environment10;
  environment.As(&environment10);
  ComPtr<ICoreWebView2ControllerOptions> options;
  environment10->CreateCoreWebView2ControllerOptions(&options);
  options->put_IsInPrivateModeEnabled(TRUE);
  said("CreateCoreWebView2ControllerWithOptions",
       environment10->CreateCoreWebView2ControllerWithOptions(new_window(), options.Get(),
                                                              handler.Get()));
}

std::vector<View> views;  // closed at the end
ComPtr<ICoreWebView2Environment> main_environment;

// Queued, because it is mostly called inside an event handler and closing the views there would
// drop the handler lists under the running event. Views go before the environment. A second queued
// run finds no views left and just posts the quit again.
void finish() {
  later([]() {
    for (View& view : views)
      if (view.controller) view.controller->Close();
    views.clear();
    // Released here and not by the global's destructor, which would run after OleUninitialize.
    main_environment.Reset();
    PostQuitMessage(0);
  });
}

// The registration is not removed, so `then` runs for each completed navigation of this web view,
// after the two lines are printed. A page that loads well gives "navigation_completed 1 0" and
// "http_status 200".
void on_navigation_completed(ComPtr<ICoreWebView2> web_view,
                             std::function<void(bool, COREWEBVIEW2_WEB_ERROR_STATUS)> then) {
  EventRegistrationToken token{};
  web_view->add_NavigationCompleted(
      make_handler<ICoreWebView2NavigationCompletedEventHandler>(
          [then](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) -> HRESULT {
            BOOL success = FALSE;
            COREWEBVIEW2_WEB_ERROR_STATUS status{};
            args->get_IsSuccess(&success);
            args->get_WebErrorStatus(&status);
            say("navigation_completed " + std::to_string(success) + " " +
                std::to_string(static_cast<int>(status)));
            ComPtr<ICoreWebView2NavigationCompletedEventArgs2> with_status;
            int http_status = -1;
            if (SUCCEEDED(args->QueryInterface(IID_PPV_ARGS(with_status.GetAddressOf()))))
              with_status->get_HttpStatusCode(&http_status);
            say("http_status " + std::to_string(http_status));
            then(success != FALSE, status);
            return S_OK;
          })
          .Get(),
      &token);
}

// ---- new-window requests ---------------------------------------------------------------------

// Reads every value of the request's arguments, as a host deciding about it would.
void describe(ICoreWebView2NewWindowRequestedEventArgs* args) {
  LPWSTR uri = nullptr;
  BOOL user = FALSE;
  args->get_Uri(&uri);
  args->get_IsUserInitiated(&user);
  say("uri " + text_of(uri) + " user_initiated " + std::to_string(user));
  ComPtr<ICoreWebView2WindowFeatures> features;
  args->get_WindowFeatures(&features);
  BOOL has_position = FALSE, has_size = FALSE;
  UINT32 left = 0, top = 0, width = 0, height = 0;
  features->get_HasPosition(&has_position);
  features->get_HasSize(&has_size);
  features->get_Left(&left);
  features->get_Top(&top);
  features->get_Width(&width);
  features->get_Height(&height);
  // The order is position flag, left, top, size flag, width, height: "features 1 120 80 1 400 300"
  // for a window opened with place and size, six zeros for one without.
  say("features " + std::to_string(has_position) + " " + std::to_string(left) + " " +
      std::to_string(top) + " " + std::to_string(has_size) + " " + std::to_string(width) + " " +
      std::to_string(height));
  // The name and the asking frame exist only in the third version of the arguments; without it
  // this line is left out.
  ComPtr<ICoreWebView2NewWindowRequestedEventArgs3> args3;
  if (SUCCEEDED(args->QueryInterface(IID_PPV_ARGS(&args3)))) {
    LPWSTR name = nullptr;
    args3->get_Name(&name);
    ComPtr<ICoreWebView2FrameInfo> frame;
    args3->get_OriginalSourceFrameInfo(&frame);
    LPWSTR source = nullptr;
    frame->get_Source(&source);
    say("name " + text_of(name) + " frame " + text_of(source));
  }
}

// The web view the request gets, made before the request comes where the case needs it ready.
View prepared;

// Cuts the 11 characters of the prefix off the case, so "new-window-attached" becomes "attached";
// a new-window request is expected only in cases named that way. The arguments come in as a
// counted pointer because several branches use them after the event handler has returned.
void answer_new_window(ComPtr<ICoreWebView2NewWindowRequestedEventArgs> args) {
  const std::string mode = the_case.substr(std::string("new-window-").size());
  describe(args.Get());
  if (mode == "attached") {
    // The documented way: a deferral, a controller of the same environment, NewWindow set on
    // its web view before the deferral completes; the opened window loads then.
    ComPtr<ICoreWebView2Deferral> deferral;
    // Taken before the handler returns: the controller arrives only later from the message loop,
    // and without a deferral the request would be decided by then.
    args->GetDeferral(&deferral);
    create_view(main_environment, false, [args, deferral](View view) {
      views.push_back(view);
      // Registered before the deferral completes, because completing it starts the load whose end
      // finishes the case.
      on_navigation_completed(view.web_view, [](bool, COREWEBVIEW2_WEB_ERROR_STATUS) { finish(); });
      said("put_NewWindow", args->put_NewWindow(view.web_view.Get()));
      said("Complete", deferral->Complete());
    });
    return;
  }
  if (mode == "filtered-before-set" || mode == "filtered-before-complete" ||
      mode == "filtered-after-complete") {
    // The same with a request filter added before NewWindow is set, between it and the
    // deferral's completion, or after that.
    ComPtr<ICoreWebView2Deferral> deferral;
    args->GetDeferral(&deferral);
    create_view(main_environment, false, [args, deferral, mode](View view) {
      views.push_back(view);
      on_navigation_completed(view.web_view, [](bool, COREWEBVIEW2_WEB_ERROR_STATUS) { finish(); });
      ComPtr<ICoreWebView2_22> filtering;
      view.web_view.As(&filtering);
      auto filter = [filtering]() {
        said("Filter", filtering->AddWebResourceRequestedFilterWithRequestSourceKinds(
                           L"http://ipc.localhost/*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                           COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT));
      };
      if (mode == "filtered-before-set") filter();
      said("put_NewWindow", args->put_NewWindow(view.web_view.Get()));
      if (mode == "filtered-before-complete") filter();
      said("Complete", deferral->Complete());
      if (mode == "filtered-after-complete") filter();
    });
    return;
  }
  if (mode == "navigated" || mode == "other-environment" || mode == "other-profile") {
    // Expected to print 0x80070057: `prepared` has navigated, or belongs to another environment or
    // profile. NewWindow then stays unset, and Handled makes the outcome "nothing opens" instead
    // of a window of the runtime's own.
    said("put_NewWindow", args->put_NewWindow(prepared.web_view.Get()));
    args->put_Handled(TRUE);
    finish();
    return;
  }
  if (mode == "after-decided") {
    // No deferral is taken, so the request is decided as soon as this handler returns. The view
    // itself would be acceptable; the late moment alone makes the call fail with 0x8007139f.
    later([args]() {
      said("put_NewWindow", args->put_NewWindow(prepared.web_view.Get()));
      finish();
    });
    return;
  }
  if (mode == "deferral-twice") {
    ComPtr<ICoreWebView2Deferral> deferral;
    args->GetDeferral(&deferral);
    args->put_Handled(TRUE);
    // The first Complete decides the request and gives S_OK, the second gives 0x8007139f. The
    // captured pointer keeps the deferral alive until both have run.
    later([deferral]() {
      said("Complete", deferral->Complete());
      said("Complete", deferral->Complete());
      finish();
    });
    return;
  }
  // A mode that matched no branch above also ends up here and is played like "ignored".
  if (mode == "handled") args->put_Handled(TRUE);
  finish();  // "ignored": neither Handled nor NewWindow
}

// ---- downloads ------------------------------------------------------------------------------

// The host's own folder for downloads it places itself (the runtime creates it where missing).
std::wstring own_download_path() {
  // Gives an absolute path beside the executable, as put_ResultFilePath demands. The process id
  // keeps runs apart: C:\t\host.exe with id 812 gives C:\t\downloads-812\rezepte.csv.
  wchar_t module[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::wstring path = module;
  return path.substr(0, path.find_last_of(L'\\')) + L"\\downloads-" +
         std::to_wstring(GetCurrentProcessId()) + L"\\rezepte.csv";
}

void report_download(ComPtr<ICoreWebView2DownloadOperation> operation) {
  COREWEBVIEW2_DOWNLOAD_STATE state{};
  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason{};
  operation->get_State(&state);
  operation->get_InterruptReason(&reason);
  LPWSTR path = nullptr;
  operation->get_ResultFilePath(&path);
  WIN32_FILE_ATTRIBUTE_DATA file{};
  const bool exists = path && GetFileAttributesExW(path, GetFileExInfoStandard, &file);
  CoTaskMemFree(path);
  say("download_state " + std::to_string(static_cast<int>(state)) + " " +
      std::to_string(static_cast<int>(reason)) + " " +
      (exists ? "file " + std::to_string(file.nFileSizeLow) : std::string("no_file")));
}

void answer_download(ComPtr<ICoreWebView2DownloadStartingEventArgs> args) {
  ComPtr<ICoreWebView2DownloadOperation> operation;
  args->get_DownloadOperation(&operation);
  EventRegistrationToken token{};
  // The first change of state ends the case, even an interruption that would resume by itself. The
  // handler is in place before the event is decided, since the transfer starts only after that.
  operation->add_StateChanged(
      make_handler<ICoreWebView2StateChangedEventHandler>([](ICoreWebView2DownloadOperation* sender,
                                                             IUnknown*) -> HRESULT {
        report_download(sender);
        finish();
        return S_OK;
      }).Get(),
      &token);
  LPWSTR path = nullptr;
  args->get_ResultFilePath(&path);
  say("default_path " + text_of(path));
  if (the_case == "download-handled") {
    said("put_ResultFilePath", args->put_ResultFilePath(own_download_path().c_str()));
    said("put_Handled", args->put_Handled(TRUE));
  } else if (the_case == "download-relative") {
    // Refused with 0x80070057, which leaves the default path in force; the download still runs and
    // is reported from there.
    said("put_ResultFilePath", args->put_ResultFilePath(L"rezepte.csv"));
    said("put_Handled", args->put_Handled(TRUE));
  } else if (the_case == "download-deferred-cancel") {
    ComPtr<ICoreWebView2Deferral> deferral;
    // Holds the decision open until the task below; without it put_Cancel would come too late.
    args->GetDeferral(&deferral);
    later([args, deferral]() {
      said("put_Cancel", args->put_Cancel(TRUE));
      said("Complete", deferral->Complete());
      finish();
    });
  } else if (the_case == "download-after-decided") {
    // Fails with 0x8007139f, as the event was decided when the handler returned. The download is
    // unaffected, and its StateChanged ends the case.
    later([args]() { said("put_Handled", args->put_Handled(TRUE)); });
  }
}

// ---- zoom keys ---------------------------------------------------------------------------------

int keys_seen = 0;
constexpr int ZOOM_KEY_COUNT = 6;      // the stand-in's zoom-keys scenario presses six
constexpr int BROWSER_KEY_COUNT = 12;  // and its browser-keys scenario twelve

void answer_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
  UINT key = 0;
  COREWEBVIEW2_KEY_EVENT_KIND kind{};
  args->get_VirtualKey(&key);
  args->get_KeyEventKind(&kind);
  // The event's arguments carry no modifier keys. GetKeyState sets the top bit of its result while
  // a key is down, which makes the value negative.
  const bool control = GetKeyState(VK_CONTROL) < 0;
  say("key " + std::to_string(key) + " kind " + std::to_string(static_cast<int>(kind)) +
      (control ? " ctrl" : ""));
  if (the_case == "zoom-handled" && control) args->put_Handled(TRUE);
  if (the_case == "browser-keys-handled") args->put_Handled(TRUE);
  // The event's own switch outweighs the setting for this one key.
  if (the_case == "browser-keys-off-but-f5" && key == VK_F5) {
    // The browser-keys scenario presses F5 with Ctrl, with Shift and alone. With the setting off
    // in listen, these three still go to the runtime's reload while the other keys reach the page.
    ComPtr<ICoreWebView2AcceleratorKeyPressedEventArgs2> args2;
    if (SUCCEEDED(args->QueryInterface(IID_PPV_ARGS(&args2))))
      args2->put_IsBrowserAcceleratorKeyEnabled(TRUE);
  }
  const bool browser_keys = the_case.rfind("browser-keys", 0) == 0;
  if (++keys_seen == (browser_keys ? BROWSER_KEY_COUNT : ZOOM_KEY_COUNT)) finish();
}

// ---- the cases ---------------------------------------------------------------------------------

void listen(View main) {
  // One token serves all registrations and is overwritten by each, since none is removed singly;
  // closing the controller drops the handlers.
  EventRegistrationToken token{};
  ComPtr<ICoreWebView2_4> web_view4;
  main.web_view.As(&web_view4);
  web_view4->add_DownloadStarting(
      make_handler<ICoreWebView2DownloadStartingEventHandler>(
          [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) -> HRESULT {
            answer_download(args);
            return S_OK;
          })
          .Get(),
      &token);
  main.controller->add_AcceleratorKeyPressed(
      make_handler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
          [](ICoreWebView2Controller*,
             ICoreWebView2AcceleratorKeyPressedEventArgs* args) -> HRESULT {
            answer_key(args);
            return S_OK;
          })
          .Get(),
      &token);
  main.controller->add_ZoomFactorChanged(
      make_handler<ICoreWebView2ZoomFactorChangedEventHandler>(
          [](ICoreWebView2Controller* controller, IUnknown*) -> HRESULT {
            double factor = 0;
            controller->get_ZoomFactor(&factor);
            char text[48];
            std::snprintf(text, sizeof text, "zoom_changed %.2f", factor);
            say(text);
            finish();
            return S_OK;
          })
          .Get(),
      &token);
  if (the_case == "browser-keys-off-but-f5") {
    ComPtr<ICoreWebView2Settings> settings;
    ComPtr<ICoreWebView2Settings3> settings3;
    main.web_view->get_Settings(&settings);
    if (settings && SUCCEEDED(settings.As(&settings3)))
      settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
  }
  if (the_case == "zoom-disabled") {
    ComPtr<ICoreWebView2Settings> settings;
    main.web_view->get_Settings(&settings);
    settings->put_IsZoomControlEnabled(FALSE);
  }
  if (the_case == "zoom-set") {
    // Reads the factor back at once to show that the property takes effect without an event:
    // "zoom_factor 1.50".
    said("put_ZoomFactor", main.controller->put_ZoomFactor(1.5));
    double factor = 0;
    main.controller->get_ZoomFactor(&factor);
    char text[48];
    std::snprintf(text, sizeof text, "zoom_factor %.2f", factor);
    say(text);
  }
  main.web_view->add_NewWindowRequested(
      make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
          [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
            answer_new_window(args);
            return S_OK;
          })
          .Get(),
      &token);
  // The handler captures `main`, so the web view holds a handler that holds the web view. Close
  // breaks this circle by dropping the handlers; releasing the pointers alone would not free
  // either.
  main.web_view->add_ProcessFailed(
      make_handler<ICoreWebView2ProcessFailedEventHandler>(
          [main](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
            args->get_ProcessFailedKind(&kind);
            ComPtr<ICoreWebView2ProcessFailedEventArgs2> args2;
            COREWEBVIEW2_PROCESS_FAILED_REASON reason{};
            if (SUCCEEDED(args->QueryInterface(IID_PPV_ARGS(&args2)))) args2->get_Reason(&reason);
            say("process_failed " + std::to_string(static_cast<int>(kind)) + " " +
                std::to_string(static_cast<int>(reason)));
            if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
              // Every call of the dead web view and environment fails; a new environment works.
              said("Navigate", main.web_view->Navigate(ERP_PAGE));
              auto unused = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                  [](HRESULT, ICoreWebView2Controller*) -> HRESULT { return S_OK; });
              said("CreateCoreWebView2Controller",
                   main_environment->CreateCoreWebView2Controller(new_window(), unused.Get()));
              later([]() {
                create_environment([](ComPtr<ICoreWebView2Environment> environment) {
                  create_view(environment, false, [](View view) {
                    views.push_back(view);
                    on_navigation_completed(view.web_view,
                                            [](bool, COREWEBVIEW2_WEB_ERROR_STATUS) { finish(); });
                    said("Navigate", view.web_view->Navigate(ERP_PAGE));
                  });
                });
              });
              return S_OK;
            }
            // The web view itself survives the loss of its render process. The reload gives a
            // second completed navigation, which start counts to end "render-exit".
            if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED)
              later([main]() { said("Reload", main.web_view->Reload()); });
            return S_OK;
          })
          .Get(),
      &token);
}

void start(View main) {
  views.push_back(main);
  listen(main);
  // Copied into the handler below, which is `mutable` so that its own copy can count; this local
  // stays 0.
  int loads = 0;
  on_navigation_completed(main.web_view,
                          [main, loads](bool success, COREWEBVIEW2_WEB_ERROR_STATUS) mutable {
                            ++loads;
                            if (the_case == "load-once") return finish();
                            if (the_case == "render-exit" && loads == 2) return finish();
                            if (the_case == "unreachable") {
                              if (success) return finish();
                              // The host tries again, as a person pressing "retry" would.
                              later([main]() { main.web_view->Navigate(ERP_PAGE); });
                            }
                          });
  said("Navigate", main.web_view->Navigate(ERP_PAGE));
}

void prepare_then_start(View main) {
  const std::string mode = the_case.rfind("new-window-", 0) == 0
                               ? the_case.substr(std::string("new-window-").size())
                               : std::string();
  // `main` is captured by value because this function has returned by the time the second view is
  // ready. Adding the view to `views` lets finish close it.
  auto keep = [main](View view) {
    prepared = view;
    views.push_back(view);
    start(main);
  };
  if (mode == "navigated") {
    // The opener offers itself: it will have navigated by the time the request comes, which is
    // what gets it refused.
    prepared = main;
    return start(main);
  }
  if (mode == "other-profile") return create_view(main_environment, true, keep);
  if (mode == "after-decided") return create_view(main_environment, false, keep);
  if (mode == "other-environment")
    return create_environment(
        [keep](ComPtr<ICoreWebView2Environment> other) { create_view(other, false, keep); });
  start(main);
}

}  // namespace

int main() {
  const char* asked = std::getenv("STAND_IN_HOST_CASE");
  // getenv gives null for an unset variable, and a std::string must not be assigned null.
  the_case = asked ? asked : "";
  // Puts this thread in a single-threaded apartment, without which creating the environment fails.
  OleInitialize(nullptr);
  create_environment([](ComPtr<ICoreWebView2Environment> environment) {
    main_environment = environment;
    create_view(environment, false, [](View main) { prepare_then_start(main); });
  });
  MSG message;
  // Ends on WM_QUIT, where GetMessageW returns 0, and also on an error, where it returns -1.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == RUN_TASK && !message.hwnd) {
      // Moved out and erased before it runs: a task may call later itself, and the growing vector
      // could relocate the function while it executes.
      auto task = std::move(tasks.front());
      tasks.erase(tasks.begin());
      task();
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // finish does not touch `prepared`, which may still hold the last references to a view; they
  // have to go before COM is shut down.
  prepared = View{};
  OleUninitialize();
  // Printed only after the loop and the COM shutdown, so a test can tell a case played to its end
  // from a process that died early.
  say("end");
  return 0;
}
