/*
 * Decides whether a call arrives on the right thread and in the right apartment, and tracks which
 * objects are still alive. Until remember_creating_thread has run, check_thread tests the
 * apartment alone. Counted's constructor and destructor keep the live set, which
 * report_unreleased_objects turns into counts by type for the final record.
 */
#include "runtime_rules.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "recording.h"

namespace stand_in {
namespace {

std::atomic<DWORD> creating_thread{0};
// Set while the process ends: the stand-in's own clean-up is no call of the shell.
std::atomic<bool> ending{false};

std::mutex& live_mutex() {
  static auto* mutex = new std::mutex;  // never destroyed: used until the DLL is detached
  return *mutex;
}
// Left undestroyed like the mutex, because Counted destructors may still erase from it late in the
// process.
std::set<Counted*>& live_objects() {
  static auto* objects = new std::set<Counted*>;
  return *objects;
}

std::string readable_type(const Counted* object) {
  const char* mangled = typeid(*object).name();
  int status = 0;
  char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && readable ? readable : mangled;
  std::free(readable);
  return name;
}

void violation(const std::string& rule, const char* call, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
  record("violation",
         {{"rule", json_text(rule)}, {"call", json_text(call)}, {"result", json_text(code)}});
}

}  // namespace

void remember_creating_thread() {
  DWORD expected = 0;
  // The exchange succeeds only while the value is 0, so the first thread stays the creator and
  // later calls change nothing.
  creating_thread.compare_exchange_strong(expected, GetCurrentThreadId());
}

std::string apartment_of_calling_thread() {
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  if (FAILED(CoGetApartmentType(&type, &qualifier))) return "none";
  if (type == APTTYPE_STA || type == APTTYPE_MAINSTA) return "sta";
  // An implicit MTA means the thread never initialized COM itself, so it is told apart from a
  // joined one and check_thread answers CO_E_NOTINITIALIZED for it.
  if (type == APTTYPE_MTA && qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA) return "implicit-mta";
  return type == APTTYPE_MTA ? "mta" : "other";
}

HRESULT check_thread(const char* call) {
  if (ending) return S_OK;
  const DWORD creator = creating_thread;
  if (creator != 0 && GetCurrentThreadId() != creator) {
    violation("call off the thread that created the environment", call, RPC_E_WRONG_THREAD);
    return RPC_E_WRONG_THREAD;
  }
  const std::string apartment = apartment_of_calling_thread();
  if (apartment == "sta") return S_OK;
  // Without COM (or in the process's implicit multi-threaded apartment only) the documented
  // answer is CO_E_NOTINITIALIZED; in a multi-threaded apartment RPC_E_CHANGED_MODE.
  const HRESULT refused = apartment == "mta" ? RPC_E_CHANGED_MODE : CO_E_NOTINITIALIZED;
  violation("call outside a single-threaded apartment (" + apartment + ")", call, refused);
  return refused;
}

Counted::Counted() {
  std::lock_guard lock(live_mutex());
  live_objects().insert(this);
}

Counted::~Counted() {
  std::lock_guard lock(live_mutex());
  live_objects().erase(this);
}

std::map<std::string, int> live_object_counts() {
  std::map<std::string, int> alive;
  std::lock_guard lock(live_mutex());
  // The lock is held for the whole walk, since the set must not change while it is iterated.
  for (Counted* object : live_objects()) ++alive[readable_type(object)];
  return alive;
}

std::string json_counts(const std::map<std::string, int>& counts) {
  std::string list = "{";
  for (const auto& [type, count] : counts) {
    if (list.size() > 1) list += ",";
    list += json_text(type) + ":" + std::to_string(count);
  }
  return list + "}";
}

void report_unreleased_objects() {
  // The exchange lets one call through and also makes check_thread accept what comes later, so
  // releases during shutdown are not logged as violations.
  if (ending.exchange(true)) return;
  record("process_end", {{"unreleased", json_counts(live_object_counts())}});
}

}  // namespace stand_in
