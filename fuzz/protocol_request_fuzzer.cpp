// Fuzzes calls over the "ipc" protocol: method, command path, the bridge headers (absent,
// well-formed, doubled or anything), extra headers and the body come from the input, and so
// does the caller's Origin. The request goes through the reader, admission and dispatch of
// the bridge with every built-in group. Each request is answered exactly once (never, when it
// carries a wrong invoke key), with a status and headers the page can read, and a refused call
// leaves the window shell untouched. What is owed follows from what the fuzzer chose, not from
// the readers under test: a well-formed call is answered, and one from a caller that no
// capability names (a foreign site, "null", about:blank) is refused.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bridge/page_interface.h"
#include "bridge/protocol_request_reader.h"
#include "fuzz/bridge_harness.h"
#include "fuzz/bridge_inputs.h"
#include "fuzz/fuzz_check.h"
#include "support/percent_encoding.h"

namespace {

using tarmel::fuzz::check;
using tarmel::platform::ProtocolRequest;
using tarmel::platform::ProtocolResponse;

struct HeaderSlot {
  std::string name;
  std::vector<std::string> good_values;
};

const std::vector<HeaderSlot>& header_slots() {
  static const std::vector<HeaderSlot> slots = {
      {"Content-Type",
       {"application/octet-stream", "application/json", "application/json; charset=utf-8",
        "text/plain", "APPLICATION/JSON"}},
      {std::string(tarmel::bridge::CALLBACK_HEADER), {"17", "+4294967295", "0"}},
      {std::string(tarmel::bridge::ERROR_HEADER), {"18", "4294967296", "007"}},
      {std::string(tarmel::bridge::INVOKE_KEY_HEADER),
       {std::string(tarmel::fuzz::FUZZ_INVOKE_KEY)}},
  };
  return slots;
}

// The first good value of each slot is the plain one that a page's own call carries.
enum class SlotChoice { Absent, Anything, Doubled, Plain, OtherGood };

SlotChoice add_header(FuzzedDataProvider& in, ProtocolRequest& request, const HeaderSlot& slot) {
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:
      return SlotChoice::Absent;
    case 1:
      request.headers.emplace_back(slot.name, in.ConsumeRandomLengthString(48));
      return SlotChoice::Anything;
    case 2:  // doubled: the reader must pick one, not mix them
      request.headers.emplace_back(slot.name, tarmel::fuzz::pick(in, slot.good_values));
      request.headers.emplace_back(slot.name, in.ConsumeRandomLengthString(48));
      return SlotChoice::Doubled;
    case 3:
      request.headers.emplace_back(slot.name, slot.good_values.front());
      return SlotChoice::Plain;
    default:
      request.headers.emplace_back(slot.name, tarmel::fuzz::pick(in, slot.good_values));
      return SlotChoice::OtherGood;
  }
}

struct FuzzedCall {
  ProtocolRequest request;
  std::string command;
  // The caller's origin as the fuzzer chose it; empty when the Origin header is absent,
  // doubled or anything.
  std::string origin;
  bool origin_is_foreign = false;
  // POST with every bridge header once and plain, the right key among them.
  bool well_formed = false;
};

FuzzedCall call_from(FuzzedDataProvider& in) {
  FuzzedCall call;
  ProtocolRequest& request = call.request;
  request.method = tarmel::fuzz::pick_or_fuzz(in, {"POST", "POST", "POST", "OPTIONS", "GET"});
  call.command = tarmel::fuzz::pick_or_fuzz(in, tarmel::fuzz::KNOWN_COMMANDS);
  const bool encoded = in.ConsumeBool();
  request.url =
      "ipc://localhost/" +
      (encoded ? tarmel::percent_encode(call.command, tarmel::EncodeSet::Component) : call.command);
  bool plain = request.method == "POST";
  for (const HeaderSlot& slot : header_slots()) {
    plain = add_header(in, request, slot) == SlotChoice::Plain && plain;
  }
  // The caller: one of the origins a page has, one that no capability names, or anything.
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
      break;  // absent
    case 1:
      request.headers.emplace_back("Origin", in.ConsumeRandomLengthString(48));
      break;
    case 2:
      request.headers.emplace_back("Origin", tarmel::fuzz::pick(in, tarmel::fuzz::ORIGINS));
      request.headers.emplace_back("Origin", in.ConsumeRandomLengthString(48));
      break;
    case 3:
    case 4:
      call.origin = tarmel::fuzz::pick(in, tarmel::fuzz::FOREIGN_ORIGINS);
      call.origin_is_foreign = true;
      request.headers.emplace_back("Origin", call.origin);
      break;
    default:
      call.origin = tarmel::fuzz::pick(in, tarmel::fuzz::ORIGINS);
      call.origin_is_foreign =
          std::find(tarmel::fuzz::FOREIGN_ORIGINS.begin(), tarmel::fuzz::FOREIGN_ORIGINS.end(),
                    call.origin) != tarmel::fuzz::FOREIGN_ORIGINS.end();
      request.headers.emplace_back("Origin", call.origin);
  }
  // A command of the fuzzer's own making may not survive the URL path as it is.
  const bool known_command =
      std::find(tarmel::fuzz::KNOWN_COMMANDS.begin(), tarmel::fuzz::KNOWN_COMMANDS.end(),
                call.command) != tarmel::fuzz::KNOWN_COMMANDS.end();
  call.well_formed = plain && known_command && !call.origin.empty();
  for (int extra = in.ConsumeIntegralInRange(0, 2); extra > 0; --extra) {
    request.headers.emplace_back(in.ConsumeRandomLengthString(24),
                                 in.ConsumeRandomLengthString(48));
  }
  const std::string body = in.ConsumeRemainingBytesAsString();
  request.body.assign(body.begin(), body.end());
  return call;
}

std::optional<std::string> header(const ProtocolResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::string body_text(const ProtocolResponse& response) {
  return std::string(response.body.begin(), response.body.end());
}

void check_response(const ProtocolRequest& request, const ProtocolResponse& response) {
  const auto shown = [&] {
    return request.method + " " + tarmel::fuzz::printable(request.url) + " -> " +
           std::to_string(response.status) + " " + tarmel::fuzz::printable(body_text(response));
  };
  check(header(response, "access-control-allow-origin") == "*",
        "every response allows every origin", shown);
  if (request.method == "OPTIONS") {
    check(response.status == 200 && response.body.empty(), "a preflight is answered empty", shown);
    return;
  }
  if (request.method != "POST") {
    check(response.status == 405, "other methods get 405", shown);
    return;
  }
  check(response.status == 200 || response.status == 500, "a POST gets 200 or 500", shown);
  if (response.status == 500) {
    check(header(response, "Content-Type") == "text/plain" && !response.body.empty(),
          "a 500 carries its message as text", shown);
    return;
  }
  const auto status = header(response, std::string(tarmel::bridge::RESPONSE_HEADER));
  check(status == "ok" || status == "error", "a 200 says ok or error", shown);
  const auto type = header(response, "Content-Type");
  check(type == "application/json" || (status == "ok" && type == "application/octet-stream"),
        "a 200 is JSON, or bytes on success", shown);
  if (type == "application/json") {
    check(nlohmann::json::accept(body_text(response)), "a JSON answer is valid JSON", shown);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string caller = in.PickValueInArray({"main", "imp-1", "gone"});
  const FuzzedCall call = call_from(in);
  const ProtocolRequest& request = call.request;

  // Whether the bridge owes an answer: all but a call with readable headers and a wrong key,
  // whose body is never looked at. A well-formed call from a window that exists is owed one
  // whatever the reader says.
  const auto read = tarmel::bridge::read_protocol_headers(request);
  const bool reaches_key_check = request.method == "POST" && caller != "gone" && read.ok();
  const bool owes_answer =
      !reaches_key_check || read->request.invoke_key == tarmel::fuzz::FUZZ_INVOKE_KEY;
  const bool admitted_call = call.well_formed && caller != "gone";

  auto& harness = tarmel::fuzz::BridgeHarness::shared();
  std::vector<ProtocolResponse> responses;
  harness.bridge().handle_protocol_request(
      {caller, caller}, request, [&](ProtocolResponse r) { responses.push_back(std::move(r)); });
  if (owes_answer || admitted_call) harness.run_until([&] { return !responses.empty(); });
  const bool shell_untouched = harness.shell.calls.empty();
  harness.settle();
  const bool launched_nothing = harness.launched.empty();
  harness.reset();

  check(!admitted_call || owes_answer, "the reader takes a well-formed call's right key",
        [&] { return tarmel::fuzz::printable(request.url); });
  check(responses.size() == (owes_answer ? 1u : 0u), "exactly one answer, none for a wrong key",
        [&] { return std::to_string(responses.size()) + " answers"; });
  if (responses.empty()) return 0;
  check_response(request, responses.front());
  const std::string body = body_text(responses.front());
  const auto shown = [&] {
    return call.origin + " " + tarmel::fuzz::printable(request.url) + " -> " +
           tarmel::fuzz::printable(body);
  };
  if (body.find("not allowed by ACL") != std::string::npos) {
    check(shell_untouched && launched_nothing, "a refused call leaves the shell untouched", shown);
  }
  // A caller that no capability names may fetch a held channel body by its id, and nothing
  // else. An origin that is no URL ("null", an opaque origin) is refused by the reader, any
  // other by the access control list.
  if (admitted_call && call.origin_is_foreign &&
      call.command != tarmel::bridge::CHANNEL_FETCH_COMMAND) {
    const ProtocolResponse& answer = responses.front();
    const bool refused =
        call.origin == "null"
            ? answer.status == 500 && body == "Origin header is not a valid URL"
            : header(answer, std::string(tarmel::bridge::RESPONSE_HEADER)) == "error" &&
                  nlohmann::json::parse(body, nullptr, false) ==
                      "Command " + call.command + " not allowed by ACL";
    check(refused, "a foreign caller's call is refused", shown);
    check(shell_untouched && launched_nothing, "a foreign caller's call changes nothing", shown);
  }
  return 0;
}
