// The scripts that answer on the message transport, run in JavaScriptCore against a stub page.
#include "bridge/answer_scripts.h"

#include <gtest/gtest.h>

#include <string>

#include "bridge/channel_data.h"
#include "bridge/message_answer.h"
#include "bridge/page_interface.h"
#include "tests/support/page_script_checker.h"

namespace tarmel::bridge {
namespace {

using nlohmann::json;
using testing::run_page_script;

// A JSON object whose text is exactly `size` bytes: {"a":"xxx...","q":"'\\"}.
std::string json_object_of_size(std::size_t size) {
  // The raw literal keeps its backslashes, so the JSON text itself holds the escapes for a
  // backslash and for U+2028, next to a single quote and a closing script tag. These are the
  // characters most likely to break a script that quotes the text.
  const std::string tail = R"(","q":"'\\ \u2028 </script>"})";
  const std::string head = R"({"a":")";
  // Head and tail take 35 bytes, so a size of 8191 gets 8156 fill characters. A size below 35
  // would wrap the unsigned subtraction to a huge count.
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// Runs `script` and expects exactly one recorded call.
json single_call(const std::string& script) {
  const auto run = run_page_script(script);
  EXPECT_EQ(run.syntax_error, "") << script.substr(0, 200);
  EXPECT_EQ(run.exception, "") << script.substr(0, 200);
  EXPECT_EQ(run.calls.size(), 1u) << run.calls.dump().substr(0, 400);
  // The ASSERT macros of gtest need a void function, so the checks above go on after a failure. An
  // empty run then yields null JSON instead of an index past the end.
  return run.calls.empty() ? json() : run.calls[0];
}

TEST(MessageAnswer, JsonThresholdsAndChannel) {
  struct Case {
    std::size_t size;
    bool channel_allowed;
    bool through_channel;
  };
  const Case cases[] = {
      {8191, true, false},   // at most 8191 bytes: one script
      {8192, true, true},    // larger: stored, the page fetches it
      {8192, false, false},  // blocked custom protocol or channel fetch: always one script
      {20000, false, false},
  };
  for (const auto& c : cases) {
    PendingChannelData channel;
    const std::string text = json_object_of_size(c.size);
    // The cases differ by a single byte, so they prove nothing unless the text has exactly the
    // wanted size.
    ASSERT_EQ(text.size(), c.size);
    // 7 is the callback id for a success and 8 the one for an error. "main" is the label under
    // which a stored body is kept and later taken.
    const auto script = message_answer_script(InvokeAnswer::ok_json_text(text),
                                              {7, 8, c.channel_allowed, "main", ""}, channel);
    if (c.through_channel) {
      // One fetch, whose resolved value then goes to the call's callback.
      const auto run = run_page_script(script);
      ASSERT_EQ(run.calls.size(), 2u);
      const json call = run.calls[0];
      EXPECT_EQ(call["fn"], "invoke");
      EXPECT_EQ(call["cmd"], CHANNEL_FETCH_COMMAND);
      EXPECT_EQ(call["payload"], nullptr);
      // The id travels as decimal text in a header, so it is parsed back to a number before the
      // store is asked for it.
      const std::string id = call["options"]["headers"][std::string(CHANNEL_ID_HEADER)];
      auto body = channel.take("main", static_cast<std::uint32_t>(std::stoul(id)));
      ASSERT_TRUE(body.has_value());
      EXPECT_EQ(std::get<std::string>(*body), text);
      EXPECT_EQ(run.calls[1]["id"], 7);
    } else {
      const json call = single_call(script);
      EXPECT_EQ(call["fn"], "runCallback");
      EXPECT_EQ(call["id"], 7);
      EXPECT_EQ(call["data"], json::parse(text)) << c.size;
    }
  }
}

TEST(MessageAnswer, ChannelFetchScriptHandsTheFetchedValueToTheCallback) {
  PendingChannelData channel;
  // 9000 bytes are over the limit of 8191, so the script has to fetch. The stub resolves that
  // fetch with a value unlike the stored text, which shows that the callback gets the fetched
  // value.
  const auto script = message_answer_script(InvokeAnswer::ok_json_text(json_object_of_size(9000)),
                                            {41, 42, true, "main", ""}, channel);
  const auto run = run_page_script(script, R"({"fetched":true})");
  ASSERT_EQ(run.exception, "");
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[1], (json{{"fn", "runCallback"}, {"id", 41}, {"data", {{"fetched", true}}}}));
}

TEST(MessageAnswer, ByteThresholdsAndChannel) {
  struct Case {
    std::size_t size;
    bool channel_allowed;
    const char* expect;  // "buffer", "channel" or "array"
  };
  const Case cases[] = {
      {1023, true, "buffer"}, {1024, true, "channel"}, {0, true, "buffer"}, {1024, false, "array"}};
  for (const auto& c : cases) {
    PendingChannelData channel;
    std::vector<std::uint8_t> bytes(c.size);
    // The cast keeps the value modulo 256: index 37 gives 259, stored as 3. As 7 is odd, 256 bytes
    // in a row take every byte value once.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    const auto script = message_answer_script(InvokeAnswer::ok_bytes(bytes),
                                              {3, 4, c.channel_allowed, "main", ""}, channel);
    const std::string expect = c.expect;
    if (expect == "channel") {
      const auto run = run_page_script(script);
      ASSERT_EQ(run.calls.size(), 2u);
      EXPECT_EQ(run.calls[0]["cmd"], CHANNEL_FETCH_COMMAND);
      // Ids of a new store start at 0, so the only body of this case is found there.
      EXPECT_TRUE(channel.take("main", 0).has_value());
    } else if (expect == "buffer") {
      // The stub page records an ArrayBuffer as an object with the key "arrayBuffer", which tells
      // it apart from the plain array of numbers expected below.
      EXPECT_EQ(single_call(script)["data"], (json{{"arrayBuffer", bytes}})) << c.size;
    } else {
      EXPECT_EQ(single_call(script)["data"], json(bytes));
    }
  }
}

TEST(MessageAnswer, FailuresGoToTheErrorCallbackAndNonStructuredJsonSkipsTheChannel) {
  PendingChannelData channel;
  json call = single_call(message_answer_script(
      InvokeAnswer::failure("Command x not allowed by ACL"), {1, 2, true, "main", ""}, channel));
  EXPECT_EQ(call,
            (json{{"fn", "runCallback"}, {"id", 2}, {"data", "Command x not allowed by ACL"}}));
  // With its two quotes the text has 9002 bytes, enough for the channel if size alone decided.
  const std::string long_string = json(std::string(9000, 'y')).dump();
  call = single_call(message_answer_script(InvokeAnswer::ok_json_text(long_string),
                                           {1, 2, true, "main", ""}, channel));
  EXPECT_EQ(call["fn"], "runCallback");
  // Id 0 would be the first one given out, so finding nothing there means that nothing was stored.
  EXPECT_FALSE(channel.take("main", 0).has_value());
}

TEST(PendingChannelData, TakesEachBodyOnceAndClearsToANewStore) {
  PendingChannelData channel;
  const auto first = channel.store("main", std::string("[1]"));
  const auto second = channel.store("main", std::vector<std::uint8_t>{1, 2});
  // Text and byte bodies share one counter.
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(channel.take("main", first), ChannelBody(std::string("[1]")));
  EXPECT_FALSE(channel.take("main", first).has_value());

  // The second body is still held here, so the next check shows that clearing drops it. The
  // counter starts again at 0 as well.
  channel.clear();
  EXPECT_FALSE(channel.take("main", second).has_value());
  EXPECT_EQ(channel.store("main", std::string("[]")), 0u);
}

TEST(PendingChannelData, OnlyTheWebViewThatAskedTakesItsAnswer) {
  PendingChannelData channel;
  const auto held = channel.store("main", std::string("[1]"));
  // A take under the wrong label must leave the body in place, or the last take of this test would
  // find nothing.
  EXPECT_FALSE(channel.take("imp-1", held).has_value());
  EXPECT_FALSE(channel.take("", held).has_value());
  EXPECT_EQ(channel.take("main", held), ChannelBody(std::string("[1]")));
}

TEST(JsonValueExpression, UsesJsonParseAbove10240Bytes) {
  for (std::size_t size : {10240u, 10241u, 30000u}) {
    const std::string text = json_object_of_size(size);
    const std::string expression = json_value_expression(text);
    // A reverse search from position 0 can match only at the start, so this is a prefix test:
    // false for 10240 bytes, true for 10241.
    EXPECT_EQ(expression.rfind("JSON.parse('", 0) == 0, size > JSON_PARSE_THRESHOLD) << size;
    const json call = single_call(run_callback_script(5, expression));
    EXPECT_EQ(call["data"], json::parse(text)) << size;
  }
  // One number of 12000 digits is far beyond a double, so only the expression's text is compared
  // and no script is run.
  const std::string array = "[" + std::string(12000, '1') + "]";
  EXPECT_EQ(json_value_expression(array).rfind("JSON.parse('", 0), 0u);
  EXPECT_EQ(json_value_expression("\"" + std::string(12000, 'a') + "\"").rfind("JSON.parse", 0),
            std::string::npos);
}

TEST(AnswerScripts, ConsoleErrorScriptCarriesAnyTextAsData) {
  // Text that broke out of its quotes would cause a syntax error, an exception or a different
  // record, and the checks of single_call or the comparison would catch it.
  for (const std::string message : {"plain", "quote ' and \" and \\", "line\nbreak",
                                    "\xE2\x80\xA8 separator", "</script>", "'); alert(1); ('"}) {
    const json call = single_call(console_error_script(message));
    EXPECT_EQ(call, (json{{"fn", "console.error"}, {"message", message}}));
  }
}

}  // namespace
}  // namespace tarmel::bridge
