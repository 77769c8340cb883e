// Fuzzes calls over the message transport: the posted string (a JSON message built from the
// input with members present, absent or of the wrong type, or the input's bytes as they are)
// and the posting document's URL go through the reader, admission and dispatch of the
// bridge with every built-in group. The bridge answers at most once, by a script evaluated in
// the calling web view. JavaScriptCore must parse that script, and running it against a stub
// page must make exactly the intended call: runCallback with the call's own callback or error
// id, a channel fetch followed by runCallback with the callback id, or one console error.
// A call with a wrong invoke key gets no script. The fuzzer chooses the posting document
// itself: a call from one that no capability names (a foreign site, "null", about:blank) is
// refused, whatever it calls other than fetching a channel's held body.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bridge/page_interface.h"
#include "bridge/posted_message_reader.h"
#include "fuzz/bridge_harness.h"
#include "fuzz/bridge_inputs.h"
#include "fuzz/fuzz_check.h"
#include "support/url/url.h"
#include "tests/support/page_script_checker.h"

namespace {

using nlohmann::json;
using tarmel::fuzz::check;

// A member value: mostly one of the right type, sometimes anything.
json id_value(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
      return in.ConsumeIntegral<std::int64_t>();
    case 1:
      return in.ConsumeFloatingPoint<double>();
    case 2:
      return in.ConsumeRandomLengthString(12);
    default:
      return in.ConsumeIntegral<std::uint32_t>();
  }
}

json payload_value(FuzzedDataProvider& in) {
  const std::string text = in.ConsumeRandomLengthString(512);
  json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return json::object({{"event", text}, {"payload", text}});
  return value;
}

std::string message_from(FuzzedDataProvider& in) {
  if (in.ConsumeIntegralInRange(0, 7) == 0) return in.ConsumeRemainingBytesAsString();
  json message = json::object();
  const auto present = [&in] { return in.ConsumeIntegralInRange(0, 15) != 0; };
  if (present()) message["cmd"] = tarmel::fuzz::pick_or_fuzz(in, tarmel::fuzz::KNOWN_COMMANDS);
  if (present()) message["callback"] = id_value(in);
  if (present()) message["error"] = id_value(in);
  if (present()) message["payload"] = payload_value(in);
  if (in.ConsumeBool()) {
    json options = json::object();
    if (in.ConsumeBool()) {
      json headers = json::object();
      if (in.ConsumeBool()) {
        headers[std::string(tarmel::bridge::CHANNEL_ID_HEADER)] =
            std::to_string(in.ConsumeIntegralInRange<std::uint32_t>(0, 3));
      }
      if (in.ConsumeBool()) headers[in.ConsumeRandomLengthString(16)] = id_value(in);
      options["headers"] = headers;
    }
    if (in.ConsumeBool()) options["customProtocolIpcBlocked"] = in.ConsumeBool();
    message["options"] = options;
  }
  if (present()) {
    message[std::string(tarmel::bridge::INVOKE_KEY_FIELD)] =
        in.ConsumeIntegralInRange(0, 15) == 0 ? in.ConsumeRandomLengthString(24)
                                              : std::string(tarmel::fuzz::FUZZ_INVOKE_KEY);
  }
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

// `call` is the head of a call that reached admission (null when the head or the document URL
// was not readable); `unreadable_rest` says that the full reading of its message fails, which
// the console names once the call is admitted.
void check_answer_script(const std::string& script, const tarmel::bridge::PostedMessageHead* call,
                         bool unreadable_rest) {
  const auto shown = [&] { return tarmel::fuzz::printable(script.substr(0, 2000)); };
  const auto run = tarmel::testing::run_page_script(script, R"({"fetched":true})");
  check(run.syntax_error.empty(), "the answer script parses",
        [&] { return run.syntax_error + ": " + shown(); });
  check(run.exception.empty(), "the answer script runs",
        [&] { return run.exception + ": " + shown(); });
  const json& calls = run.calls;
  const auto shown_calls = [&] { return calls.dump() + " from " + shown(); };
  if (call == nullptr) {  // the message or the document URL was not readable
    check(calls.size() == 1 && calls[0]["fn"] == "console.error", "one console error", shown_calls);
    return;
  }
  if (unreadable_rest && calls.size() == 1 && calls[0]["fn"] == "console.error") return;
  if (calls.size() == 1 && calls[0]["fn"] == "runCallback") {
    check(calls[0]["id"] == call->callback || calls[0]["id"] == call->error,
          "runCallback with the call's own id", shown_calls);
    return;
  }
  check(calls.size() == 2 && calls[0]["fn"] == "invoke" &&
            calls[0]["cmd"] == tarmel::bridge::CHANNEL_FETCH_COMMAND &&
            calls[0]["payload"].is_null() && calls[1]["fn"] == "runCallback" &&
            calls[1]["id"] == call->callback && calls[1]["data"] == json{{"fetched", true}},
        "exactly runCallback, or a channel fetch and then runCallback", shown_calls);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string caller = in.PickValueInArray({"main", "imp-1"});
  std::string document_url;
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
      document_url = in.ConsumeRandomLengthString(64);
      break;
    case 1:
    case 2:
      document_url = tarmel::fuzz::pick(in, tarmel::fuzz::FOREIGN_ORIGINS);
      break;
    default:
      document_url = tarmel::fuzz::pick(in, tarmel::fuzz::ORIGINS);
  }
  const bool foreign =
      std::find(tarmel::fuzz::FOREIGN_ORIGINS.begin(), tarmel::fuzz::FOREIGN_ORIGINS.end(),
                document_url) != tarmel::fuzz::FOREIGN_ORIGINS.end();
  const std::string message = message_from(in);

  // The bridge looks at the key as soon as the message's head is read: a call with a wrong key
  // gets no answer at all, whatever its document URL. With the right key, a document URL that
  // does not parse is named in the console.
  const auto head = tarmel::bridge::read_posted_message_head(message);
  const auto read = tarmel::bridge::read_posted_message(message);
  const bool wrong_key = head.ok() && head->invoke_key != tarmel::fuzz::FUZZ_INVOKE_KEY;
  const bool readable = head.ok() && tarmel::url::parse(document_url).ok();

  auto& harness = tarmel::fuzz::BridgeHarness::shared();
  harness.bridge().handle_posted_message({caller, caller}, {document_url, true, true}, message);
  if (!wrong_key) harness.run_until([&] { return !harness.scripts_in(caller).empty(); });
  harness.settle();
  const auto scripts = harness.scripts_in(caller);
  const bool only_scripts =
      std::all_of(harness.shell.calls.begin(), harness.shell.calls.end(),
                  [](const std::string& call) { return call.rfind("evaluate_script ", 0) == 0; });
  const bool launched_nothing = harness.launched.empty();
  harness.reset();

  check(scripts.size() == (wrong_key ? 0u : 1u), "one answer script, none for a wrong key",
        [&] { return std::to_string(scripts.size()) + " scripts"; });
  if (scripts.empty()) return 0;
  check_answer_script(scripts.front(), readable ? &*head : nullptr, !read.ok());

  // A foreign document's call with the right key: "null" is no URL, which the console says;
  // any other is refused by the access control list, through the call's error callback.
  if (foreign && head.ok() && head->invoke_key == tarmel::fuzz::FUZZ_INVOKE_KEY &&
      head->command != tarmel::bridge::CHANNEL_FETCH_COMMAND) {
    const json calls = tarmel::testing::run_page_script(scripts.front(), "null").calls;
    const json refusal =
        document_url == "null"
            ? json::array(
                  {{{"fn", "console.error"}, {"message", "document URL is not a valid URL"}}})
            : json::array({{{"fn", "runCallback"},
                            {"id", head->error},
                            {"data", "Command " + head->command + " not allowed by ACL"}}});
    check(calls == refusal, "a foreign document's call is refused",
          [&] { return document_url + ": " + calls.dump(); });
    check(only_scripts && launched_nothing, "a foreign document's call changes nothing",
          [&] { return document_url + " " + tarmel::fuzz::printable(head->command); });
  }
  return 0;
}
