// Fuzzes calls over the "ipc" protocol: method, command path, the bridge headers (absent,
// well-formed, doubled or anything), extra headers and the body come from the input. The
// request goes through the reader, admission and dispatch of the bridge with every
// built-in group. Each request is answered exactly once (never, when it carries a wrong
// invoke key), with a status and headers the page can read, and a refused call leaves the
// window shell untouched.
#include <fuzzer/FuzzedDataProvider.h>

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
       {"application/json", "application/octet-stream", "application/json; charset=utf-8",
        "text/plain", "APPLICATION/JSON"}},
      {std::string(tarmel::bridge::CALLBACK_HEADER), {"17", "+4294967295", "0"}},
      {std::string(tarmel::bridge::ERROR_HEADER), {"18", "4294967296", "007"}},
      {std::string(tarmel::bridge::INVOKE_KEY_HEADER),
       {std::string(tarmel::fuzz::FUZZ_INVOKE_KEY)}},
      {"Origin", tarmel::fuzz::ORIGINS},
  };
  return slots;
}

ProtocolRequest request_from(FuzzedDataProvider& in) {
  ProtocolRequest request;
  request.method = tarmel::fuzz::pick_or_fuzz(in, {"POST", "POST", "POST", "OPTIONS", "GET"});
  const std::string command = tarmel::fuzz::pick_or_fuzz(in, tarmel::fuzz::KNOWN_COMMANDS);
  request.url =
      "ipc://localhost/" +
      (in.ConsumeBool() ? tarmel::percent_encode(command, tarmel::EncodeSet::Component) : command);
  for (const HeaderSlot& slot : header_slots()) {
    switch (in.ConsumeIntegralInRange(0, 5)) {
      case 0:
        break;  // absent
      case 1:
        request.headers.emplace_back(slot.name, in.ConsumeRandomLengthString(48));
        break;
      case 2:  // doubled: the reader must pick one, not mix them
        request.headers.emplace_back(slot.name, tarmel::fuzz::pick(in, slot.good_values));
        request.headers.emplace_back(slot.name, in.ConsumeRandomLengthString(48));
        break;
      default:
        request.headers.emplace_back(slot.name, tarmel::fuzz::pick(in, slot.good_values));
    }
  }
  for (int extra = in.ConsumeIntegralInRange(0, 2); extra > 0; --extra) {
    request.headers.emplace_back(in.ConsumeRandomLengthString(24),
                                 in.ConsumeRandomLengthString(48));
  }
  const std::string body = in.ConsumeRemainingBytesAsString();
  request.body.assign(body.begin(), body.end());
  return request;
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
  const ProtocolRequest request = request_from(in);

  // Whether the bridge owes an answer: all but a call with readable headers and a wrong key,
  // whose body is never looked at.
  const auto read = tarmel::bridge::read_protocol_headers(request);
  const bool reaches_key_check = request.method == "POST" && caller != "gone" && read.ok();
  const bool owes_answer =
      !reaches_key_check || read->request.invoke_key == tarmel::fuzz::FUZZ_INVOKE_KEY;

  auto& harness = tarmel::fuzz::BridgeHarness::shared();
  std::vector<ProtocolResponse> responses;
  harness.bridge().handle_protocol_request(
      {caller, caller}, request, [&](ProtocolResponse r) { responses.push_back(std::move(r)); });
  if (owes_answer) harness.run_until([&] { return !responses.empty(); });
  const bool shell_untouched = harness.shell.calls.empty();
  harness.settle();
  const bool launched_nothing = harness.launched.empty();
  harness.reset();

  check(responses.size() == (owes_answer ? 1u : 0u), "exactly one answer, none for a wrong key",
        [&] { return std::to_string(responses.size()) + " answers"; });
  if (responses.empty()) return 0;
  check_response(request, responses.front());
  const std::string body = body_text(responses.front());
  if (body.find("not allowed by ACL") != std::string::npos) {
    check(shell_untouched && launched_nothing, "a refused call leaves the shell untouched",
          tarmel::fuzz::printable(request.url));
  }
  return 0;
}
