// The rules of the web view runtime that the stand-in loader enforces on every object it hands
// out, as the SDK reference (1.0.2903.40) documents them:
// - "The WebView2 environment and all other WebView2 objects are single threaded and have
//   dependencies on Windows components that require COM to be initialized for a
//   single-threaded apartment" (CreateCoreWebView2EnvironmentWithOptions): a call from another
//   thread than the one that created the environment, or from a thread outside a
//   single-threaded apartment, is refused (RPC_E_WRONG_THREAD, CO_E_NOTINITIALIZED,
//   RPC_E_CHANGED_MODE) and recorded as a violation.
// - COM reference counting (IUnknown): every object handed out is counted, and the objects
//   still alive when the process ends are recorded ("unreleased" at DLL_PROCESS_DETACH), so a
//   test sees every reference the shell never gave back.
// - After ICoreWebView2Controller::Close "all methods fail and event handlers stop running":
//   see Controller::Close and WebView::close in stand_in_loader.cpp.
#pragma once

#include <windows.h>

#include <atomic>
#include <map>
#include <string>

#include "platform/win32/webview2_sdk.h"

namespace stand_in {

// The thread that created the environment; every later call must come from it.
void remember_creating_thread();

// "sta", "mta", "implicit-mta" or "none": the calling thread's COM apartment.
std::string apartment_of_calling_thread();

// S_OK when the calling thread may call the runtime's objects; otherwise the documented error,
// after recording a violation of `call`.
HRESULT check_thread(const char* call);

// The objects alive now, by readable type name.
std::map<std::string, int> live_object_counts();
// `counts` as a JSON object of type name to count.
std::string json_counts(const std::map<std::string, int>& counts);

// Records the objects still alive, once, when the process ends.
void report_unreleased_objects();

// Every object of the stand-in counts itself from creation to deletion.
class Counted {
 public:
  Counted();
  virtual ~Counted();
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
};

// IUnknown for an object that implements `Interface` through `Base` (a class of generated
// E_NOTIMPL bodies that the object overrides). AddRef, Release and QueryInterface check the
// thread and apartment like every other call.
template <typename Interface, typename Base>
class RuntimeObject : public Base, public Counted {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (HRESULT refused = check_thread("QueryInterface"); FAILED(refused)) return refused;
    if (answers(iid)) {
      *out = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    asked_for(iid);
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    check_thread("AddRef");
    return ++references_;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    check_thread("Release");
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual bool answers(REFIID iid) const {
    return iid == __uuidof(IUnknown) || iid == __uuidof(Interface);
  }
  // Called for every interface the object is asked for and does not answer.
  virtual void asked_for(REFIID) {}

 private:
  std::atomic<ULONG> references_{1};  // the creator holds the first reference
};

}  // namespace stand_in

// Refuses the call (returns the documented error) unless it comes from the creating thread
// inside a single-threaded apartment.
#define STAND_IN_CHECK_THREAD()                                                                   \
  do {                                                                                            \
    if (HRESULT refused_ = ::stand_in::check_thread(__func__); FAILED(refused_)) return refused_; \
  } while (false)
