// Fuzzes the scripts that the shell evaluates in pages: event names and the listen and
// delivery scripts, the answer scripts of the message transport (JSON, bytes, failures, large
// answers through the channel) and console errors. Page data reaches each script as an event
// name, a target label, a payload, an answer or a message; whatever it holds, JavaScriptCore
// must parse the script, and running it against a stub page must make exactly the one intended
// call with exactly the data given: no page data may become code.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "bridge/answer_scripts.h"
#include "bridge/channel_data.h"
#include "bridge/events.h"
#include "bridge/invoke_answer.h"
#include "bridge/message_answer.h"
#include "bridge/page_interface.h"
#include "fuzz/bridge_inputs.h"
#include "fuzz/fuzz_check.h"
#include "support/percent_encoding.h"
#include "tests/support/page_script_checker.h"

namespace {

using nlohmann::json;
using tarmel::bridge::InvokeAnswer;
using tarmel::fuzz::check;
using tarmel::testing::PageScriptRun;

// Texts that a careless script writer lets out of a string or a literal.
const std::vector<std::string> HOSTILE_TEXTS = {
    "'",
    "\"",
    "\\",
    "\n",
    "\r",
    "\xE2\x80\xA8",
    "\xE2\x80\xA9",
    "</script>",
    "`${x}`",
    "'); alert(1); ('",
    "\\u0027",
    "*/",
    std::string(1, '\0'),
    "\xFF",
    "__proto__",
};

// The result may run past `max_length`, as the hostile text is added after the random part. It may
// hold a NUL or bytes that are not UTF-8, so callers must not take it as ready for JSON.
std::string text_from(FuzzedDataProvider& in, std::size_t max_length) {
  std::string text = in.ConsumeRandomLengthString(max_length);
  if (in.ConsumeBool()) text += tarmel::fuzz::pick(in, HOSTILE_TEXTS);
  return text;
}

// `depth` bounds the nesting: the choices 5 to 7, which make containers, are only drawn while it
// is above 0, and each level passes on one less. With depth 1, an array can hold texts and numbers
// but no further array.
json value_from(FuzzedDataProvider& in, int depth) {
  switch (in.ConsumeIntegralInRange(0, depth > 0 ? 7 : 4)) {
    case 0:
      return nullptr;
    case 1:
      return in.ConsumeBool();
    case 2:
      // Integers past 2^53 are wanted here: a page rounds 9007199254740993 to 9007199254740992,
      // and as_page_sees_it() rounds the expected value the same way.
      return in.ConsumeIntegral<std::int64_t>();
    case 3:
      return in.ConsumeFloatingPoint<double>();
    case 4:
      return text_from(in, 64);
    case 5: {
      json array = json::array();
      for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n)
        array.push_back(value_from(in, depth - 1));
      return array;
    }
    // Choices 6 and 7 both land here. A key drawn twice overwrites its earlier member, so the
    // object may have fewer members than `n` started with.
    default: {
      json object = json::object();
      for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n)
        object[text_from(in, 16)] = value_from(in, depth - 1);
      return object;
    }
  }
}

// The value as a page sees it: numbers are doubles, and an object literal cannot hold the
// member "__proto__" (the literal sets the prototype instead), so it is left out.
json as_page_sees_it(const json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_array()) {
    json out = json::array();
    for (const auto& item : value) out.push_back(as_page_sees_it(item));
    return out;
  }
  if (value.is_object()) {
    json out = json::object();
    for (const auto& [key, item] : value.items()) {
      // The recursion drops the member at every depth, not just the outermost.
      if (key != "__proto__") out[key] = as_page_sees_it(item);
    }
    return out;
  }
  return value;
}

// Aborts unless the script both parses and finishes without an exception, so callers can go
// straight to the recorded calls. `invoke_result` is JSON text for what the stub page's invoke
// gives back.
PageScriptRun run_clean(const std::string& script, std::string_view invoke_result = "null") {
  PageScriptRun run = tarmel::testing::run_page_script(script, invoke_result);
  // Only the first 2000 bytes are shown, as an answer script can carry a text of up to 12000.
  const auto shown = [&] { return tarmel::fuzz::printable(script.substr(0, 2000)); };
  check(run.syntax_error.empty(), "the script parses",
        [&] { return run.syntax_error + ": " + shown(); });
  check(run.exception.empty(), "the script runs", [&] { return run.exception + ": " + shown(); });
  return run;
}

// The count is tested first, so `calls[0]` is only read when it exists. Both sides go through
// as_page_sees_it(), so rounding and a dropped "__proto__" cannot count as a difference.
void check_single_call(const PageScriptRun& run, const json& expected, std::string_view what) {
  check(run.calls.size() == 1 && as_page_sees_it(run.calls[0]) == as_page_sees_it(expected), what,
        [&] { return run.calls.dump() + " instead of " + expected.dump(); });
}

void fuzz_events(FuzzedDataProvider& in) {
  const std::string name = text_from(in, 48);
  if (!tarmel::bridge::is_valid_event_name(name)) return;
  // U+2028 and U+2029 are searched for as whole three-byte sequences: find_first_of() matches
  // single bytes, and would also hit harmless characters that share one of them.
  check(tarmel::is_valid_utf8(name) && name.find_first_of("'\"\\\n\r") == std::string::npos &&
            name.find("\xE2\x80\xA8") == std::string::npos &&
            name.find("\xE2\x80\xA9") == std::string::npos,
        "a valid event name holds no quote, backslash or line break",
        tarmel::fuzz::printable(name));

  // The expected payload is read back from its JSON text, because the drawn value may hold bytes
  // that are not UTF-8, which JSON cannot carry. What the page receives is compared with what was
  // really serialised.
  const json payload = json::parse(InvokeAnswer::to_json_text(value_from(in, 3)));
  std::vector<std::uint32_t> ids;
  for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n)
    ids.push_back(in.ConsumeIntegral<std::uint32_t>());
  const auto delivery =
      run_clean(tarmel::bridge::delivery_script(name, InvokeAnswer::to_json_text(payload), ids));
  check_single_call(
      delivery,
      {{"fn", "dispatch"}, {"event", {{"event", name}, {"payload", payload}}}, {"ids", ids}},
      "delivery makes one dispatch call with the name, payload and ids");

  using Kind = tarmel::bridge::EventTarget::Kind;
  // Braced initialisation draws the kind before the label on every compiler, so a saved input
  // always gives the same target. A label is drawn for every kind.
  const tarmel::bridge::EventTarget target{
      in.PickValueInArray(
          {Kind::Any, Kind::AnyLabel, Kind::App, Kind::Window, Kind::Webview, Kind::WebviewWindow}),
      text_from(in, 32)};
  const auto listener_id = in.ConsumeIntegral<std::uint32_t>();
  const auto handler_id = in.ConsumeIntegral<std::uint32_t>();
  const auto listen =
      run_clean(tarmel::bridge::listen_script(name, listener_id, target, handler_id));
  check(listen.calls.empty(), "the listen script calls nothing", listen.calls.dump());
  const json expected_target = json::parse(InvokeAnswer::to_json_text(target.to_json()));
  // Listener ids are object keys, hence text: event "a", listener 7 and handler 9 give {"a": {"7":
  // {"target": ..., "handlerId": 9}}}. Comparing the whole object also catches an extra event or
  // listener.
  const json expected = {
      {name,
       {{std::to_string(listener_id), {{"target", expected_target}, {"handlerId", handler_id}}}}}};
  check(as_page_sees_it(listen.listeners) == as_page_sees_it(expected),
        "the listen script records exactly the one listener",
        [&] { return listen.listeners.dump() + " instead of " + expected.dump(); });
}

// Builds one answer and its script, then follows whichever way the script took: a direct callback,
// or a fetch through the channel followed by the callback.
void fuzz_answers(FuzzedDataProvider& in) {
  const tarmel::bridge::MessageCall call{in.ConsumeIntegral<std::uint32_t>(),
                                         in.ConsumeIntegral<std::uint32_t>(), in.ConsumeBool(),
                                         std::string{}, std::string{}};
  InvokeAnswer answer;
  json expected_data;
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0: {
      json value = value_from(in, 4);
      // Now and then a large answer, for the JSON.parse form and the channel.
      if (in.ConsumeIntegralInRange(0, 7) == 0)
        value = json::array({value, std::string(in.ConsumeIntegralInRange(8000, 12000), 'x')});
      answer = InvokeAnswer::ok(value);
      expected_data = json::parse(answer.json);
      break;
    }
    case 1: {
      // ConsumeBytes returns fewer than 1100 bytes when the input has fewer left.
      answer = InvokeAnswer::ok_bytes(in.ConsumeBytes<std::uint8_t>(
          in.ConsumeBool() ? in.ConsumeIntegralInRange<std::size_t>(0, 64) : 1100));
      // Becomes a JSON array of numbers, such as [1, 255].
      expected_data = answer.bytes;
      break;
    }
    default:
      answer = InvokeAnswer::failure(text_from(in, 128));
      expected_data = json::parse(answer.json);
  }
  const bool failed = answer.is_failure();
  // A failure must reach the page under the error id and a success under the callback id; both
  // ways below expect this `id`.
  const std::uint32_t id = failed ? call.error : call.callback;

  tarmel::bridge::PendingChannelData channel;
  const std::string script = tarmel::bridge::message_answer_script(answer, call, channel);
  // The stub's fetch result is a marker unlike the answer itself, so finding it in the callback
  // shows that the fetched value was passed on.
  const auto run = run_clean(script, R"({"fetched":true})");
  // Any count other than two falls through to check_single_call(), which accepts exactly one.
  if (run.calls.size() == 2) {  // through the channel
    check(!failed && call.channel_allowed, "only allowed successes go through the channel");
    const json& fetch = run.calls[0];
    check(fetch["fn"] == "invoke" && fetch["cmd"] == tarmel::bridge::CHANNEL_FETCH_COMMAND &&
              fetch["payload"].is_null(),
          "the channel fetch invokes the fetch command", run.calls.dump());
    // The id travels as header text. A header that is not a string, or not a number for
    // std::stoul, throws, which also ends the run as a crash.
    const std::string channel_id =
        fetch["options"]["headers"][std::string(tarmel::bridge::CHANNEL_ID_HEADER)];
    const auto body =
        channel.take(call.web_view_label, static_cast<std::uint32_t>(std::stoul(channel_id)));
    check(body.has_value(), "the fetched id holds the answer");
    if (answer.kind == InvokeAnswer::Kind::Bytes) {
      // std::get throws if the body was stored as the other kind, so this tests the kind as well
      // as the content.
      check(std::get<std::vector<std::uint8_t>>(*body) == answer.bytes, "the stored bytes");
    } else {
      check(std::get<std::string>(*body) == answer.json, "the stored JSON text");
    }
    check(run.calls[1] == json{{"fn", "runCallback"}, {"id", id}, {"data", {{"fetched", true}}}},
          "the fetched value goes to the callback", run.calls.dump());
    return;
  }
  json data = expected_data;
  // Bytes sent directly take two forms: for 1 and 2, a call allowed the channel gets an array
  // buffer, recorded as {"arrayBuffer": [1, 2]}, and others get the plain array [1, 2].
  if (answer.kind == InvokeAnswer::Kind::Bytes && call.channel_allowed)
    data = {{"arrayBuffer", answer.bytes}};
  check_single_call(run, {{"fn", "runCallback"}, {"id", id}, {"data", data}},
                    "the answer makes one runCallback with the call's id and the value");
}

void fuzz_console_error(FuzzedDataProvider& in) {
  const std::string message = text_from(in, 256);
  const auto run = run_clean(tarmel::bridge::console_error_script(message));
  check(run.calls.size() == 1 && run.calls[0]["fn"] == "console.error" &&
            run.calls[0]["message"].is_string(),
        "one console error", run.calls.dump());
  // Other bytes have no exact form in a JavaScript string, so for them only the single call with
  // some text is required.
  if (tarmel::is_valid_utf8(message)) {
    check(run.calls[0]["message"] == message, "the console shows the message as it is",
          run.calls.dump());
  }
}

}  // namespace

// The first draw picks the group of scripts. A provider that has run out gives the lowest value,
// so an empty input goes to fuzz_events() with an empty name.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
      fuzz_events(in);
      break;
    case 1:
      fuzz_answers(in);
      break;
    default:
      fuzz_console_error(in);
  }
  return 0;
}
