// The "ipc" protocol: reading requests, the failure table, and the responses.
#include "bridge/answer_scripts.h"
#include "tests/unit/bridge/bridge_fixture.h"

namespace tarmel::bridge {
namespace {

using Request = platform::ProtocolRequest;
using ProtocolTest = BridgeFixture;

// Each row takes a request that would succeed and spoils one thing, so the status and the text can
// be put down to that change alone.
TEST_F(ProtocolTest, FailureTable) {
  struct Case {
    const char* situation;
    std::function<void(Request&)> change;
    int status;
    std::string body;
  };
  // The lambdas below capture these strings by reference, so they must live as long as the table
  // does.
  const std::string cb(CALLBACK_HEADER), er(ERROR_HEADER), key(INVOKE_KEY_HEADER);
  // Setting a header to nullopt removes it. "Not text" means a control character or a byte outside
  // ASCII; an empty value is text but not a number. 4294967296 is 2^32, the first number too large
  // for an id. The content type "json" has no slash and is unknown, whereas "text/plain" is well
  // formed but not implemented.
  const Case cases[] = {
      {"GET", [](Request& r) { r.method = "GET"; }, 405, "only POST and OPTIONS are allowed"},
      {"PUT", [](Request& r) { r.method = "PUT"; }, 405, "only POST and OPTIONS are allowed"},
      {"bad content type", [](Request& r) { set_header(r, "Content-Type", "json"); }, 500,
       "unknown content type"},
      {"missing key", [&](Request& r) { set_header(r, key, std::nullopt); }, 500,
       "missing Tarmel-Invoke-Key header"},
      {"key not text", [&](Request& r) { set_header(r, key, "k\x01y"); }, 500,
       "Tarmel invoke key header value must be a string"},
      {"missing Origin", [](Request& r) { set_header(r, "Origin", std::nullopt); }, 500,
       "missing Origin header"},
      {"Origin not text", [](Request& r) { set_header(r, "Origin", "https://\xC3\xA4.de"); }, 500,
       "Origin header value must be a string"},
      {"Origin not a URL", [](Request& r) { set_header(r, "Origin", "not a url"); }, 500,
       "Origin header is not a valid URL"},
      {"missing callback", [&](Request& r) { set_header(r, cb, std::nullopt); }, 500,
       "missing Tarmel-Callback header"},
      {"callback not text", [&](Request& r) { set_header(r, cb, "1\x7F"); }, 500,
       "Tarmel callback header value must be a string"},
      {"callback not numeric", [&](Request& r) { set_header(r, cb, "x1"); }, 500,
       "Tarmel callback header value must be a numeric string"},
      {"callback above u32", [&](Request& r) { set_header(r, cb, "4294967296"); }, 500,
       "Tarmel callback header value must be a numeric string"},
      {"callback negative", [&](Request& r) { set_header(r, cb, "-1"); }, 500,
       "Tarmel callback header value must be a numeric string"},
      {"missing error", [&](Request& r) { set_header(r, er, std::nullopt); }, 500,
       "missing Tarmel-Error header"},
      {"error not text", [&](Request& r) { set_header(r, er, "\n"); }, 500,
       "Tarmel error header value must be a string"},
      {"error empty", [&](Request& r) { set_header(r, er, ""); }, 500,
       "Tarmel error header value must be a numeric string"},
      {"unsupported type", [](Request& r) { set_header(r, "Content-Type", "text/plain"); }, 500,
       "content type text/plain is not implemented"},
  };
  for (const auto& c : cases) {
    Request r = post("plugin:window|title");
    c.change(r);
    const auto response = send(std::move(r));
    ASSERT_TRUE(response) << c.situation;
    EXPECT_EQ(response->status, c.status) << c.situation;
    EXPECT_EQ(body_of(*response), c.body) << c.situation;
    EXPECT_EQ(header_of(*response, "Content-Type"), "text/plain") << c.situation;
    // Without this header the page can tell a failure of the protocol from a command's own error,
    // which comes with status 200 and the header set to "error".
    EXPECT_EQ(header_of(*response, std::string(RESPONSE_HEADER)), "<absent>") << c.situation;
  }
}

TEST_F(ProtocolTest, ReadingStopsAtTheFirstFailureInOrder) {
  // Three things are wrong at once, and the answer names the content type: it is looked at before
  // the key and the origin.
  Request r = post("plugin:window|title");
  set_header(r, std::string(INVOKE_KEY_HEADER), std::nullopt);
  set_header(r, "Origin", std::nullopt);
  set_header(r, "Content-Type", "???");
  EXPECT_EQ(body_of(*send(std::move(r))), "unknown content type");
}

TEST_F(ProtocolTest, HeaderValuesAndBodies) {
  Request plus = post("plugin:window|title");
  // A leading plus sign is accepted in an id, and 4294967295 is the largest u32, so both ends of
  // the numeric check are met here.
  set_header(plus, std::string(CALLBACK_HEADER), "+42");
  set_header(plus, std::string(ERROR_HEADER), "4294967295");
  EXPECT_EQ(send(std::move(plus))->status, 200);

  Request lower = post("plugin:window|title");
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (auto& [name, value] : lower.headers)
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_EQ(send(std::move(lower))->status, 200) << "header names are case-insensitive";

  // With no Content-Type the body is taken as raw bytes even though it looks like JSON. The
  // request itself is then valid, and it is the command's argument reader that fails.
  Request no_type = post("plugin:path|basename", R"({"path":"/a/b"})");
  set_header(no_type, "Content-Type", std::nullopt);
  EXPECT_EQ(body_of(*send(std::move(no_type))),
            "\"invalid args `path` for command `basename`: command basename expected a value for "
            "key path but the IPC call used a bytes payload\"");

  EXPECT_EQ(call("plugin:path|basename", R"({"path":"/a/b.txt"})"), "ok \"b.txt\"");
  // Parameters after the content type, such as the charset, do not keep the body from being read
  // as JSON.
  Request charset = post("plugin:path|basename", R"({"path":"/a/c"})");
  set_header(charset, "Content-Type", "application/json; charset=utf-8");
  EXPECT_EQ(body_of(*send(std::move(charset))), "\"c\"");

  EXPECT_EQ(call("plugin:window|title", ""), "ok \"Title of main\"") << "empty JSON body is {}";
  const auto broken = send(post("plugin:window|title", "{"));
  EXPECT_EQ(broken->status, 500);
  // Finding the text at position 0 makes this a prefix check; the details that the parser adds
  // after it may differ.
  EXPECT_EQ(body_of(*broken).rfind("[json.exception.parse_error", 0), 0u) << body_of(*broken);

  // Nesting: 128 levels are read, one more is refused before a value is built; a page that
  // sends 100000 levels gets an answer instead of overflowing the shell's stack.
  const auto nested = [](std::size_t arrays) {
    // The outer object is a level of its own, so nested(127) has 128 levels and passes, while
    // nested(128) has 129 and is refused.
    return "{\"a\":" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
  };
  EXPECT_EQ(call("plugin:window|title", nested(127)), "ok \"Title of main\"");
  for (const std::size_t arrays : {128u, 100000u}) {
    const auto deep = send(post("plugin:window|title", nested(arrays)));
    EXPECT_EQ(deep->status, 500);
    EXPECT_EQ(body_of(*deep), "recursion limit exceeded");
  }
  EXPECT_EQ(call("plugin:window|title", "{\"a\":\"" + std::string(1000, '[') + "\"}"),
            "ok \"Title of main\"")
      << "brackets inside strings do not nest";
}

TEST_F(ProtocolTest, ResponsesCarryTypeStatusHeaderAndCors) {
  struct Case {
    std::string command;
    std::string body;
    std::string content_type;
    std::string status_header;
    std::string answer;
  };
  // A call refused by the ACL is still answered with status 200; the status header alone marks it
  // as an error. A command that returns nothing answers with null.
  const Case cases[] = {
      {"plugin:window|title", "{}", "application/json", "ok", "\"Title of main\""},
      {"plugin:window|internal_toggle_maximize", "{}", "application/json", "ok", "null"},
      {"plugin:window|set_title", "{}", "application/json", "error",
       "\"Command plugin:window|set_title not allowed by ACL\""},
  };
  for (const auto& c : cases) {
    const auto r = send(post(c.command, c.body));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(header_of(*r, "Content-Type"), c.content_type) << c.command;
    EXPECT_EQ(header_of(*r, std::string(RESPONSE_HEADER)), c.status_header) << c.command;
    EXPECT_EQ(body_of(*r), c.answer) << c.command;
    EXPECT_EQ(header_of(*r, "access-control-allow-origin"), "*");
    // A page of another origin can read a custom header of a response only if it is named here;
    // without this the script could not tell "ok" from "error".
    EXPECT_EQ(header_of(*r, "access-control-expose-headers"), "Tarmel-Response");
  }

  // The browser sends OPTIONS ahead of the real call to ask whether its headers are allowed. The
  // answer has no body and so no content type.
  Request options = post("plugin:window|title");
  options.method = "OPTIONS";
  const auto preflight = send(std::move(options));
  EXPECT_EQ(preflight->status, 200);
  EXPECT_TRUE(preflight->body.empty());
  EXPECT_EQ(header_of(*preflight, "access-control-allow-headers"), "*");
  EXPECT_EQ(header_of(*preflight, "access-control-allow-origin"), "*");
  EXPECT_EQ(header_of(*preflight, "Content-Type"), "<absent>");

  // No web view has this label. The failure still carries the CORS header, because the page could
  // not read the text otherwise.
  const auto gone = send(post("plugin:window|title"), "closed-window");
  EXPECT_EQ(gone->status, 500);
  EXPECT_EQ(body_of(*gone), "failed to acquire webview reference");
  EXPECT_EQ(header_of(*gone, "access-control-allow-origin"), "*");
}

// A service or shared worker belongs to no window: its call is credited by its origin alone,
// so it gets what every window's pages of that origin get and nothing that one window's label
// would add.
TEST_F(ProtocolTest, WorkersCallsAreCreditedByTheirOriginAlone) {
  const std::string erp(ERP_ORIGIN);
  struct Case {
    const char* situation;
    std::string command;
    std::string body;
    std::string origin;
    std::string answer;
  };
  // The first grant holds for the ERP's origin in whichever window and therefore reaches a worker.
  // The second depends on the label "main", which a worker does not have, so the same local origin
  // is refused here.
  const Case cases[] = {
      {"granted to the ERP's pages in any window", "plugin:opener|open_url",
       R"({"url":"https://tarmel.de/hilfe"})", erp, "ok null"},
      {"granted to local content in the main window only", "plugin:window|title", "{}",
       LOCAL_ORIGIN, "error \"Command plugin:window|title not allowed by ACL\""},
      {"granted to nobody from a foreign origin", "plugin:opener|open_url",
       R"({"url":"https://tarmel.de/fremd"})", "https://fremd.example",
       "error \"Command plugin:opener|open_url not allowed by ACL\""},
  };
  // The labels are left at their defaults; the flag is what marks the context as a worker's.
  platform::WebViewContext worker;
  worker.worker = true;
  for (const Case& c : cases) {
    const auto response = send_as(worker, post(c.command, c.body, c.origin));
    ASSERT_TRUE(response) << c.situation;
    EXPECT_EQ(response->status, 200) << c.situation << ": " << body_of(*response);
    EXPECT_EQ(header_of(*response, std::string(RESPONSE_HEADER)) + " " + body_of(*response),
              c.answer)
        << c.situation;
  }
  // The list gathers what was launched over all the cases: the granted URL is there once, and the
  // foreign one never got that far.
  EXPECT_EQ(launched_,
            (std::vector<std::vector<std::string>>{{"open", "https://tarmel.de/hilfe"}}));
}

TEST_F(ProtocolTest, WrongKeyGetsNoAnswerAndOneLineNamingNeitherKey) {
  Request r = post("plugin:window|title");
  // The first 19 characters are right, so a comparison of a part of the key would let this one
  // through.
  const std::string wrong = TEST_KEY.substr(0, 19) + "X";
  set_header(r, std::string(INVOKE_KEY_HEADER), wrong);
  ::testing::internal::CaptureStderr();
  // The last argument tells the fixture that no answer is expected.
  const auto response = send(std::move(r), "main", false);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(response.has_value());
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("wrong invoke key"), std::string::npos) << err;
  // Neither the right key nor the one that was sent may end up in the log line.
  EXPECT_EQ(err.find(TEST_KEY), std::string::npos);
  EXPECT_EQ(err.find(wrong), std::string::npos);
}

// The key is checked before the body is read: a wrong key with a body that would fail to
// parse, or that would need a content type nobody reads, still gets no answer at all.
TEST_F(ProtocolTest, AWrongKeyIsRefusedBeforeTheBodyIsRead) {
  struct Case {
    std::string content_type;
    std::string body;
  };
  // In turn: JSON that does not parse, nesting far beyond the limit, and a content type that is
  // not implemented. With the right key each of these would bring an answer, which would show that
  // the body or its type had been looked at first.
  const Case cases[] = {
      {"application/json", "{not json"},
      {"application/json", std::string(100000, '[')},
      {"text/html", "<p>"},
  };
  for (const Case& c : cases) {
    Request r = post("plugin:window|title", c.body);
    set_header(r, "Content-Type", c.content_type);
    set_header(r, std::string(INVOKE_KEY_HEADER), TEST_KEY.substr(0, 19) + "X");
    ::testing::internal::CaptureStderr();
    const auto response = send(std::move(r), "main", false);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(response.has_value()) << c.content_type << " " << c.body.substr(0, 20);
    EXPECT_NE(err.find("wrong invoke key"), std::string::npos) << err;
  }
  // With the right key the same bodies are read, and their failures answered.
  Request good = post("plugin:window|title", "{not json");
  // Shows that the silence above came from the key: the same broken body now gets as far as the
  // parser and is answered with status 500.
  const auto answered = send(std::move(good));
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 500);
}

// A body that the back end has left unread, as the GTK back end hands one over: it counts how
// often the bridge asks for it and hands over its bytes (or says it was too large).
class CountingBody final : public platform::UnreadBody {
 public:
  // The counter is held by reference and belongs to the test, so it must outlive this body. That
  // way it can still be read after the request has been moved away.
  CountingBody(std::string body, bool too_large, int& reads)
      : body_(std::move(body)), too_large_(too_large), reads_(reads) {}
  // Counts the request first, so a body that turns out too large counts as read too. The callback
  // runs before this returns, with no bytes and true for a body over the limit, or the bytes and
  // false otherwise.
  void read(std::function<void(std::vector<std::uint8_t>, bool)> done) override {
    ++reads_;
    if (too_large_) return done({}, true);
    done(std::vector<std::uint8_t>(body_.begin(), body_.end()), false);
  }

 private:
  std::string body_;
  bool too_large_;
  int& reads_;
};

// Every check that needs no body comes first: a request that fails one is answered (or, with a
// wrong key, left unanswered) and its body is never read; an admitted one is read once.
TEST_F(ProtocolTest, AnUnreadBodyIsReadOnlyForAnAdmittedCall) {
  const std::string key(INVOKE_KEY_HEADER);
  struct Case {
    const char* situation;
    std::function<void(Request&)> change;
    bool too_large;
    std::string answer;  // "<none>", "<status> <body>", or call()'s form
    int reads;
  };
  // An unknown command and an origin without a grant are refused by the ACL, which needs just the
  // name and the origin, so they count 0 reads. A body over the limit is found out by asking for
  // it, hence 1 read and status 413.
  const Case cases[] = {
      {"wrong key", [&](Request& r) { set_header(r, key, TEST_KEY.substr(0, 19) + "X"); }, false,
       "<none>", 0},
      {"missing key", [&](Request& r) { set_header(r, key, std::nullopt); }, false,
       "500 missing Tarmel-Invoke-Key header", 0},
      {"origin without a grant",
       [](Request& r) { set_header(r, "Origin", "https://foreign.example"); }, false,
       "error \"Command plugin:window|title not allowed by ACL\"", 0},
      {"unknown command", [](Request& r) { r.url = post("plugin:window|nope").url; }, false,
       "error \"Command plugin:window|nope not allowed by ACL\"", 0},
      {"admitted", [](Request&) {}, false, "ok \"Title of main\"", 1},
      {"admitted, body too large", [](Request&) {}, true,
       "413 the request body is larger than " + std::to_string(platform::MAX_PROTOCOL_BODY_BYTES) +
           " bytes",
       1},
  };
  for (const Case& c : cases) {
    int reads = 0;
    Request r = post("plugin:window|title", "");
    // The request's own body is emptied, so the "{}" that the admitted call needs can come from
    // the unread body alone.
    r.body.clear();
    r.unread_body = std::make_shared<CountingBody>("{}", c.too_large, reads);
    // Applied last, on top of a request that is otherwise complete; the changes touch headers or
    // the URL and leave the unread body in place.
    c.change(r);
    ::testing::internal::CaptureStderr();
    // An answer is expected in all cases but the wrong key, and the fixture has to be told which
    // it is.
    const auto response = send(std::move(r), "main", c.answer != "<none>");
    ::testing::internal::GetCapturedStderr();
    // Brings the three outcomes into one text: no response at all, a protocol failure as status
    // and body, or a command's answer as status header and body.
    std::string answer = "<none>";
    if (response && response->status != 200)
      answer = std::to_string(response->status) + " " + body_of(*response);
    else if (response)
      answer = header_of(*response, std::string(RESPONSE_HEADER)) + " " + body_of(*response);
    EXPECT_EQ(answer, c.answer) << c.situation;
    EXPECT_EQ(reads, c.reads) << c.situation;
  }
}

TEST_F(ProtocolTest, ABodyOverTheBoundIsRefusedWithItsSize) {
  Request r = post("plugin:window|title", "");
  // The back end sets this flag in place of handing over the bytes. The body here is empty, so the
  // refusal follows from the flag and not from a length that the bridge measures.
  r.body_too_large = true;
  const auto response = send(std::move(r));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 413);
  EXPECT_EQ(body_of(*response), "the request body is larger than " +
                                    std::to_string(platform::MAX_PROTOCOL_BODY_BYTES) + " bytes");
}

// A posted message longer than a request body may be is refused before it is read: one line,
// the page told in its console, nothing run. One byte less is read and answered.
TEST_F(ProtocolTest, APostedMessageOverTheBodyLimitIsRefusedUnread) {
  // A complete and valid call with the right key, so that the size is the one reason left for
  // refusing it.
  const std::string call = nlohmann::json{
      {"cmd", "plugin:window|title"},
      {"callback", 11},
      {"error", 12},
      {"payload", nullptr},
      {std::string(INVOKE_KEY_FIELD),
       TEST_KEY}}.dump();
  const std::string refusal = platform::posted_message_too_large_text();
  struct Case {
    std::size_t size;
    bool heard;
  };
  // The limit itself is still allowed: a message of exactly that many bytes is heard, one more is
  // not.
  const Case cases[] = {{platform::MAX_PROTOCOL_BODY_BYTES, true},
                        {platform::MAX_PROTOCOL_BODY_BYTES + 1, false}};
  for (const Case& c : cases) {
    std::string text = call;
    // JSON allows white space after the value, so the padding changes the length but not the
    // meaning.
    text.resize(c.size, ' ');  // the same call, padded with white space to the size
    ::testing::internal::CaptureStderr();
    bridge_.handle_posted_message(in("main"), shown(LOCAL_ORIGIN + "/"), text);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const auto scripts = take_scripts();
    // Either way the page gets one script: the answer to its call, or the console message.
    ASSERT_EQ(scripts.size(), 1u) << c.size;
    if (c.heard) {
      EXPECT_NE(scripts[0].find("Title of main"), std::string::npos) << scripts[0];
      EXPECT_EQ(err, "");
    } else {
      // The script must equal the console message exactly, so neither callback 11 nor callback 12
      // is run by it.
      EXPECT_EQ(scripts[0], console_error_script(refusal));
      EXPECT_EQ(err, "tarmel: refused a page call: " + refusal + "\n");
    }
  }
}

}  // namespace
}  // namespace tarmel::bridge
