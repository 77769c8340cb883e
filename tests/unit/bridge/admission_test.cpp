// Admission and dispatch: origin classes, permissions, command names, own commands, and the
// message transport end to end.
#include <chrono>
#include <thread>

#include "bridge/answer_scripts.h"
#include "tests/support/page_script_checker.h"
#include "tests/unit/bridge/bridge_fixture.h"

namespace tarmel::bridge {
namespace {

using nlohmann::json;

const std::string ERP = std::string(ERP_ORIGIN);
const std::string FOREIGN = "https://foreign.example";
// Look-alikes of the local origin: another port, user info. Remote addresses, not local content.
const std::string LOCAL_WITH_PORT = LOCAL_ORIGIN + ":3000";
const std::string LOCAL_WITH_USER_INFO = LOCAL_ORIGIN.substr(0, LOCAL_ORIGIN.find("://") + 3) +
                                         "user@" +
                                         LOCAL_ORIGIN.substr(LOCAL_ORIGIN.find("://") + 3);

// A posted call in the shape the injected transport sends, with the right key.
std::string posted(const std::string& cmd, json payload) {
  return json{{"cmd", cmd},
              {"callback", 11},
              {"error", 12},
              {"payload", std::move(payload)},
              {std::string(INVOKE_KEY_FIELD), TEST_KEY}}
      .dump();
}

// The two ways a page's call reaches the bridge.
enum class Transport { Protocol, Message };

const char* name_of(Transport transport) {
  return transport == Transport::Protocol ? "the protocol" : "a posted message";
}

class AdmissionTest : public BridgeFixture {
 protected:
  AdmissionTest() {
    bridge_.register_own_command("open_impersonation_window",
                                 sync_command([this](const CallContext& context, const Arguments&) {
                                   own_calls_.push_back(context.caller.window_label);
                                   return Result<json>(json(nullptr));
                                 }));
  }
  // Posts `command` as the top document at `url` in window `label`; returns the answer that
  // the evaluated script hands to the page, in call()'s form ("ok <json>", "error <json>").
  std::string call_posted(const std::string& command, const std::string& body,
                          const std::string& url, const std::string& label) {
    return call_posted_by(command, body, shown(url), label);
  }
  // The same, posted by `document`.
  std::string call_posted_by(const std::string& command, const std::string& body,
                             const platform::PostingDocument& document, const std::string& label) {
    bridge_.handle_posted_message(in(label), document, posted(command, json::parse(body)));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (test_.scripts_in(label).empty() && std::chrono::steady_clock::now() < deadline) {
      shell_.drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto scripts = take_scripts(label);
    if (scripts.size() != 1) return "<" + std::to_string(scripts.size()) + " answer scripts>";
    const auto run = testing::run_page_script(scripts[0]);
    if (run.calls.size() != 1 || run.calls[0]["fn"] != "runCallback")
      return "<unexpected answer script " + scripts[0] + ">";
    const json& id = run.calls[0]["id"];
    const char* kind = id == 11 ? "ok " : id == 12 ? "error " : "<wrong callback> ";
    return kind + run.calls[0]["data"].dump();
  }

  // The answer to `command` from a page of `origin` in window `label`, over `transport`. A
  // posted message comes from a document of that origin at "/erp/login".
  std::string call_over(Transport transport, const std::string& command, const std::string& origin,
                        const std::string& label) {
    if (transport == Transport::Protocol) return call(command, "{}", origin, label);
    const std::string url =
        origin.find("/erp/") == std::string::npos ? origin + "/erp/login" : origin;
    return call_posted(command, "{}", url, label);
  }

  std::vector<std::string> own_calls_;
};

TEST_F(AdmissionTest, AdmissionTable) {
  struct Case {
    const char* command;
    std::string origin;
    const char* window;
    std::string answer;
  };
  const Case cases[] = {
      {"plugin:window|title", LOCAL_ORIGIN, "main", "ok \"Title of main\""},
      {"plugin:window|title", protocol_origin(platform::IPC_PROTOCOL), "main",
       "ok \"Title of main\""},
      {"plugin:window|title", ERP, "main",
       "error \"Command plugin:window|title not allowed by ACL\""},
      {"plugin:window|title", LOCAL_WITH_PORT, "main",
       "error \"Command plugin:window|title not allowed by ACL\""},
      {"plugin:window|title", LOCAL_WITH_USER_INFO, "main",
       "error \"Command plugin:window|title not allowed by ACL\""},
      {"plugin:window|title", LOCAL_ORIGIN, "imp-1",
       "error \"Command plugin:window|title not allowed by ACL\""},
      {"plugin:window|set_title", LOCAL_ORIGIN, "main",
       "error \"Command plugin:window|set_title not allowed by ACL\""},
      {"plugin:event|listen|x", LOCAL_ORIGIN, "main",
       "error \"Command plugin:event|listen|x not allowed by ACL\""},
      {"plugin:opener", LOCAL_ORIGIN, "main", "error \"Command plugin:opener not allowed by ACL\""},
      {"plugin:opener|open_path", LOCAL_ORIGIN, "main",
       "error \"Command plugin:opener|open_path not allowed by ACL\""},
      // Links of the ERP page, in any window, reach the link-opening service (here without the
      // address it needs); other origins and the service's other commands stay refused.
      {"plugin:opener|open_url", ERP, "main",
       "error \"invalid args `url` for command `open_url`: command open_url missing required key "
       "url\""},
      {"plugin:opener|open_url", ERP + "/erp/rezepte", "imp-1",
       "error \"invalid args `url` for command `open_url`: command open_url missing required key "
       "url\""},
      {"plugin:opener|open_url", FOREIGN, "main",
       "error \"Command plugin:opener|open_url not allowed by ACL\""},
      {"plugin:opener|open_path", ERP, "main",
       "error \"Command plugin:opener|open_path not allowed by ACL\""},
      {"plugin:opener|reveal_item_in_dir", ERP, "imp-1",
       "error \"Command plugin:opener|reveal_item_in_dir not allowed by ACL\""},
      {"plugin:webview|internal_toggle_devtools", ERP, "main",
       "error \"Command plugin:webview|internal_toggle_devtools not allowed by ACL\""},
      {"plugin:menu|new", LOCAL_ORIGIN, "main", "error \"Command new not found\""},
      {"plugin:tray|new", LOCAL_ORIGIN, "main", "error \"Command new not found\""},
      {"plugin:image|size", LOCAL_ORIGIN, "main", "error \"Command size not found\""},
      {"plugin:resources|close", LOCAL_ORIGIN, "main", "error \"Command close not found\""},
      {"plugin:app|version", LOCAL_ORIGIN, "main", "ok \"1.0.0\""},
      {"plugin:app|name", LOCAL_ORIGIN, "main", "ok \"Tarmel ERP\""},
      {"plugin:app|identifier", LOCAL_ORIGIN, "main", "ok \"de.tarmel.erp\""},
      {"plugin:app|tarmel_version", LOCAL_ORIGIN, "main", "ok \"1.0.0\""},
      {"plugin:app|bundle_type", LOCAL_ORIGIN, "main", "ok null"},
      // The program's own command: the ERP origin and local content in any window, nobody else.
      {"open_impersonation_window", ERP, "main", "ok null"},
      {"open_impersonation_window", ERP + "/erp/login", "imp-1", "ok null"},
      {"open_impersonation_window", LOCAL_ORIGIN, "imp-1", "ok null"},
      {"open_impersonation_window", FOREIGN, "main",
       "error \"Command open_impersonation_window not allowed by ACL\""},
      {"open_impersonation_window", "http://localhost:3001", "main",
       "error \"Command open_impersonation_window not allowed by ACL\""},
      {"unknown_own_command", LOCAL_ORIGIN, "main",
       "error \"Command unknown_own_command not allowed by ACL\""},
  };
  // Admission does not depend on how the call travelled: every case is put over both.
  for (const Transport transport : {Transport::Protocol, Transport::Message}) {
    own_calls_.clear();
    for (const auto& c : cases)
      EXPECT_EQ(call_over(transport, c.command, c.origin, c.window), c.answer)
          << c.command << " from " << c.origin << " in " << c.window << " over "
          << name_of(transport);
    EXPECT_EQ(own_calls_, (std::vector<std::string>{"main", "imp-1", "imp-1"}))
        << "over " << name_of(transport);
  }
}

// A blank document (a window a page opened with window.open('') and fills itself) has no
// address of its own: its calls count as calls of the origin the engine says it took from its
// opener, and of no origin where the engine says none. The address does not make it anything.
TEST_F(AdmissionTest, ABlankDocumentIsCreditedWithTheOriginTheEngineGivesIt) {
  struct Case {
    std::string url;
    std::optional<std::string> origin;
    std::string answer;
  };
  const std::string admitted = "ok null";
  const std::string refused = "error \"Command open_impersonation_window not allowed by ACL\"";
  const Case cases[] = {
      {"about:blank", ERP, admitted},
      {"about:blank", FOREIGN, refused},
      {"about:blank", "null", refused},
      {"about:blank", std::nullopt, refused},
      {"about:blank", "", refused},
      {"about:blank", LOCAL_ORIGIN + "/erp", refused},  // not an origin
      // A document with an address of its own is judged by it, whatever else is said.
      {FOREIGN + "/erp/login", ERP, refused},
      {ERP + "/erp/login", std::nullopt, admitted},
  };
  for (const auto& c : cases) {
    platform::PostingDocument document = shown(c.url);
    document.origin = c.origin;
    EXPECT_EQ(call_posted_by("open_impersonation_window", "{}", document, "popup-1"), c.answer)
        << c.url << " of " << c.origin.value_or("<no origin>");
  }
}

// A permission set of the test's own: everything granted to local content in "main", and no
// manifest for the program's own commands.
ResolvedPermissions open_permissions() {
  ResolvedPermissions p;
  const Grant local{std::nullopt, {"main"}, {}, std::nullopt};
  for (const char* name : {"plugin:nope|x", "plugin:window|nope", "plugin:window|title",
                           "plugin:event|listen", "plugin:event|emit"})
    p.allowed[name] = {local};
  return p;
}

class OpenAdmissionTest : public BridgeFixture {
 protected:
  OpenAdmissionTest() : BridgeFixture(open_permissions()) {
    bridge_.register_own_command("big", [](const CallContext&, const Arguments& a, Reply reply) {
      auto size = a.u32("size");
      if (!size) return reply(InvokeAnswer::failure(size.error().message));
      // ["xxx...x"]: a JSON array of exactly `size` bytes.
      reply(InvokeAnswer::ok_json_text("[\"" + std::string(*size - 4, 'x') + "\"]"));
    });
  }

  // The held answer that `script` (an answer script that hands one over) says to fetch,
  // fetched as web view `label` does it: "ok <body size>", or the error's text.
  std::string fetch_held_answer(const std::string& script, const std::string& label) {
    const auto run = testing::run_page_script(script);
    if (run.calls.empty() || run.calls[0]["cmd"] != CHANNEL_FETCH_COMMAND)
      return "<not a fetch: " + script + ">";
    auto request = post(std::string(CHANNEL_FETCH_COMMAND), "null");
    for (const auto& [name, value] : run.calls[0]["options"]["headers"].items())
      request.headers.emplace_back(name, value.get<std::string>());
    const auto response = send(std::move(request), label);
    if (!response) return "<no answer>";
    if (header_of(*response, std::string(RESPONSE_HEADER)) == "ok")
      return "ok " + std::to_string(response->body.size());
    return body_of(*response);
  }
};

TEST_F(OpenAdmissionTest, NotFoundTextsAndSwitchOff) {
  EXPECT_EQ(call("plugin:nope|x"), "error \"plugin nope not found\"");
  EXPECT_EQ(call("plugin:window|nope"), "error \"Command nope not found\"");
  // Without a manifest for own commands, own commands need no grant.
  EXPECT_EQ(call("missing_own", "{}", FOREIGN), "error \"Command missing_own not found\"");
  EXPECT_EQ(call("big", R"({"size":5})", FOREIGN), "ok [\"x\"]");
  EXPECT_EQ(call("big", R"({"size":"5"})"),
            "error \"invalid args `size` for command `big`: invalid type: string, expected a "
            "u32\"");
}

TEST_F(OpenAdmissionTest, PostedMessagesAnswerWithScriptsAndTheChannel) {
  auto message = [](const std::string& cmd, json payload, json options) {
    json m = {{"cmd", cmd},
              {"callback", 11},
              {"error", 12},
              {"payload", std::move(payload)},
              {std::string(INVOKE_KEY_FIELD), TEST_KEY}};
    if (!options.is_null()) m["options"] = std::move(options);
    return m.dump();
  };
  // 8191 bytes: one script.
  bridge_.handle_posted_message(in("main"), shown(LOCAL_ORIGIN + "/index.html"),
                                message("big", {{"size", 8191}}, nullptr));
  auto scripts = take_scripts();
  ASSERT_EQ(scripts.size(), 1u);
  auto run = testing::run_page_script(scripts[0]);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0]["id"], 11);

  // 8192 bytes: a channel fetch; the fetch answers once, a second fetch finds nothing.
  bridge_.handle_posted_message(in("main"), shown(LOCAL_ORIGIN + "/index.html"),
                                message("big", {{"size", 8192}}, nullptr));
  scripts = take_scripts();
  ASSERT_EQ(scripts.size(), 1u);
  run = testing::run_page_script(scripts[0]);
  ASSERT_EQ(run.calls.size(), 2u);
  ASSERT_EQ(run.calls[0]["cmd"], CHANNEL_FETCH_COMMAND);
  const json fetch_options = run.calls[0]["options"];
  for (const char* expected : {"ok", "error"}) {
    // The page sends the fetch as a normal call over the custom protocol.
    auto request = post(std::string(CHANNEL_FETCH_COMMAND), "null", FOREIGN);
    for (const auto& [name, value] : fetch_options["headers"].items())
      request.headers.emplace_back(name, value.get<std::string>());
    const auto response = send(std::move(request));
    ASSERT_TRUE(response);
    EXPECT_EQ(header_of(*response, std::string(RESPONSE_HEADER)), expected);
    if (std::string(expected) == "ok")
      EXPECT_EQ(response->body.size(), 8192u);
    else
      EXPECT_EQ(body_of(*response), "\"data not found\"");
  }
  EXPECT_EQ(call(std::string(CHANNEL_FETCH_COMMAND), "null", FOREIGN, "imp-1"),
            "error \"missing channel id header\"")
      << "exempt from permissions";

  // With the custom protocol blocked, the large answer comes in one script.
  bridge_.handle_posted_message(
      in("main"), shown(LOCAL_ORIGIN + "/"),
      message("big", {{"size", 8192}}, {{"customProtocolIpcBlocked", true}}));
  scripts = take_scripts();
  ASSERT_EQ(scripts.size(), 1u);
  run = testing::run_page_script(scripts[0]);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0]["fn"], "runCallback");
  EXPECT_EQ(run.calls[0]["data"][0].get<std::string>().size(), 8188u);
}

TEST_F(OpenAdmissionTest, PostedMessageFailures) {
  struct Case {
    std::string text;
    std::string error_starts_with;
  };
  const Case cases[] = {
      {"{not json", "[json.exception.parse_error"},
      {R"({"callback":1,"error":2,"payload":{},"__TARMEL_INVOKE_KEY__":"k"})",
       "missing field `cmd`"},
      {R"({"cmd":"x","callback":-1,"error":2,"payload":{},"__TARMEL_INVOKE_KEY__":"k"})",
       "invalid type of field `callback`"},
      {R"({"cmd":"x","callback":4294967296,"error":2,"payload":{},"__TARMEL_INVOKE_KEY__":"k"})",
       "invalid type of field `callback`"},
      {R"({"cmd":"x","callback":1,"error":2,"payload":{}})",
       "missing field `__TARMEL_INVOKE_KEY__`"},
      // The document id is written into the answer script: hex digits only.
      {R"({"cmd":"x","callback":1,"error":2,"payload":{},"options":{"__TARMEL_DOCUMENT_ID__":"a')+alert(1)+('"},"__TARMEL_INVOKE_KEY__":"k"})",
       "invalid type of field `options.__TARMEL_DOCUMENT_ID__`"},
      {R"({"cmd":"x","callback":1,"error":2,"payload":{},"options":{"__TARMEL_DOCUMENT_ID__":7},"__TARMEL_INVOKE_KEY__":"k"})",
       "invalid type of field `options.__TARMEL_DOCUMENT_ID__`"},
      {R"({"cmd":"x","callback":1,"error":2,"payload":)" + std::string(100000, '[') +
           std::string(100000, ']') + R"(,"__TARMEL_INVOKE_KEY__":"k"})",
       "recursion limit exceeded"},
  };
  for (const auto& c : cases) {
    bridge_.handle_posted_message(in("main"), shown(LOCAL_ORIGIN + "/"), c.text);
    const auto scripts = take_scripts();
    ASSERT_EQ(scripts.size(), 1u) << c.text;
    const auto run = testing::run_page_script(scripts[0]);
    ASSERT_EQ(run.calls.size(), 1u) << scripts[0];
    EXPECT_EQ(run.calls[0]["fn"], "console.error");
    EXPECT_EQ(run.calls[0]["message"].get<std::string>().rfind(c.error_starts_with, 0), 0u)
        << run.calls[0]["message"];
  }
  // A wrong key on the message transport: no script at all.
  ::testing::internal::CaptureStderr();
  bridge_.handle_posted_message(
      in("main"), shown(LOCAL_ORIGIN + "/"),
      R"({"cmd":"big","callback":1,"error":2,"payload":{"size":5},"__TARMEL_INVOKE_KEY__":"wrong"})");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(take_scripts().empty());
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

// A posted message's key, document and admission are checked on its head, before its payload is
// parsed: each payload below is no JSON (the full reading fails on it), so a message that is
// refused for its key or its caller never reaches the parser, and one that is admitted does.
TEST_F(OpenAdmissionTest, PostedMessagesAreCheckedBeforeThePayloadIsParsed) {
  // A large array whose last element is missing: the walk over the top level steps over it.
  std::string broken = "[";
  for (int i = 0; i < 100000; ++i) broken += "1,";
  broken += "]";
  auto message = [&](const std::string& head_members, const std::string& key) {
    return "{" + head_members + R"(,"callback":11,"error":12,"payload":)" + broken +
           R"(,"__TARMEL_INVOKE_KEY__":")" + key + "\"}";
  };
  const std::string parse_error = "[json.exception.parse_error";
  struct Case {
    const char* situation;
    std::string text;
    std::string url;
    std::string outcome;  // "<none>", "console <start of the text>", or "answer <text>"
  };
  const Case cases[] = {
      {"wrong key", message(R"("cmd":"big")", "wrong"), LOCAL_ORIGIN + "/", "<none>"},
      {"caller without a grant", message(R"("cmd":"plugin:window|title")", TEST_KEY), FOREIGN + "/",
       "answer Command plugin:window|title not allowed by ACL"},
      {"unknown command", message(R"("cmd":"nope")", TEST_KEY), LOCAL_ORIGIN + "/",
       "answer Command nope not found"},
      // A name spelt with escapes counts as the name; the last of two counts, as the parser
      // takes it.
      {"command named twice", message(R"("cmd":"big","c\u006dd":"plugin:window|title")", TEST_KEY),
       FOREIGN + "/", "answer Command plugin:window|title not allowed by ACL"},
      {"admitted", message(R"("cmd":"big")", TEST_KEY), LOCAL_ORIGIN + "/",
       "console " + parse_error},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    bridge_.handle_posted_message(in("main"), shown(c.url), c.text);
    ::testing::internal::GetCapturedStderr();
    const auto scripts = take_scripts();
    std::string outcome = "<none>";
    if (scripts.size() == 1) {
      const auto run = testing::run_page_script(scripts[0]);
      if (run.calls.size() == 1 && run.calls[0]["fn"] == "console.error")
        outcome = "console " + run.calls[0]["message"].get<std::string>();
      else if (run.calls.size() == 1 && run.calls[0]["fn"] == "runCallback") {
        const json& data = run.calls[0]["data"];
        outcome = "answer " + (data.is_string() ? data.get<std::string>() : data.dump());
      } else
        outcome = "<unexpected " + scripts[0] + ">";
    } else if (!scripts.empty()) {
      outcome = "<" + std::to_string(scripts.size()) + " scripts>";
    }
    EXPECT_EQ(outcome.substr(0, c.outcome.size()), c.outcome) << c.situation << ": " << outcome;
  }
}

platform::WebViewContext in_generation(const std::string& label, std::uint64_t generation) {
  platform::WebViewContext context{label, label};
  context.document_generation = generation;
  return context;
}

// A posted message is heard only from the top-level document that its web view shows; any
// other gets no answer, runs nothing and leaves one line that names nothing of the page.
TEST_F(OpenAdmissionTest, PostedMessagesAreHeardOnlyFromTheShownTopDocument) {
  const std::string url = LOCAL_ORIGIN + "/page-secret";
  bridge_.document_committed(in_generation("main", 7));
  struct Case {
    std::string what;
    platform::WebViewContext caller;
    platform::PostingDocument document;
    bool heard;
    std::string names_document = {};  // the per-document id the message names, if any
  };
  // Where the engine cannot tell documents at one address apart, the back end reads the shown
  // document's id: only a message naming it is that document's.
  const auto shown_id = [&](std::string id) {
    return platform::PostingDocument{url, true, true, std::move(id)};
  };
  const Case cases[] = {
      {"the shown top document", in_generation("main", 7), {url, true, true}, true},
      {"a sub-frame", in_generation("main", 7), {url, false, true}, false},
      {"a document its frame no longer shows", in_generation("main", 7), {"", true, false}, false},
      {"a document of an older generation", in_generation("main", 6), {url, true, true}, false},
      {"a web view that committed nothing yet", in_generation("imp-1", 0), {url, true, true}, true},
      {"naming the shown document", in_generation("main", 7), shown_id("0a1b"), true, "0a1b"},
      {"naming an earlier document at the same address", in_generation("main", 7), shown_id("0a1b"),
       false, "0a1c"},
      {"naming no document", in_generation("main", 7), shown_id("0a1b"), false},
      {"where the shown document carries no id", in_generation("main", 7), shown_id(""), false},
  };
  for (const Case& c : cases) {
    json message = json::parse(posted("big", {{"size", 5}, {"note", "message-secret"}}));
    if (!c.names_document.empty())
      message["options"] = {{std::string(DOCUMENT_ID_PROPERTY), c.names_document}};
    ::testing::internal::CaptureStderr();
    bridge_.handle_posted_message(c.caller, c.document, message.dump());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(take_scripts(c.caller.web_view_label).size(), c.heard ? 1u : 0u) << c.what;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.heard ? 0 : 1) << c.what;
    EXPECT_EQ(err.find("secret"), std::string::npos) << c.what << ": " << err;
  }
}

// The answer to a posted message runs only in the document that posted it: by the time the
// script arrives the web view may already show the next document, which the shell cannot know.
TEST_F(OpenAdmissionTest, AnAnswerRunsOnlyInTheDocumentThatAsked) {
  json message = json::parse(posted("big", {{"size", 5}}));
  message["options"] = {{std::string(DOCUMENT_ID_PROPERTY), "0123abcd"}};
  bridge_.handle_posted_message(in("main"), shown(LOCAL_ORIGIN + "/"), message.dump());
  const auto scripts = take_scripts();
  ASSERT_EQ(scripts.size(), 1u);
  const std::string document_id =
      window_property(BRIDGE_OBJECT) + "['" + std::string(DOCUMENT_ID_PROPERTY) + "']";
  struct Case {
    const char* document;
    std::size_t calls;
  };
  const Case cases[] = {{"'0123abcd'", 1}, {"'0123abce'", 0}, {"undefined", 0}};
  for (const Case& c : cases) {
    const auto run =
        testing::run_page_script(document_id + " = " + c.document + ";\n" + scripts[0]);
    EXPECT_EQ(run.exception, "") << c.document;
    EXPECT_EQ(run.calls.size(), c.calls) << c.document;
  }
}

// Once a new document commits, the answers still pending for the old one and the old one's
// listeners reach nothing; the new document is answered as before.
TEST_F(OpenAdmissionTest, ANewDocumentDropsTheAnswersAndListenersOfTheOld) {
  Reply pending;
  bridge_.register_own_command("later", [&pending](const CallContext&, const Arguments&,
                                                   Reply reply) { pending = std::move(reply); });
  const auto first = in_generation("main", 1);
  bridge_.document_committed(first);
  bridge_.handle_posted_message(
      first, shown(LOCAL_ORIGIN + "/"),
      posted("plugin:event|listen",
             {{"event", "bestand"}, {"target", {{"kind", "Any"}}}, {"handler", 77}}));
  bridge_.handle_posted_message(first, shown(LOCAL_ORIGIN + "/"), posted("later", json::object()));
  ASSERT_EQ(take_scripts().size(), 2u) << "the listen script and the listener id";
  bridge_.emit("bestand", 1);
  ASSERT_EQ(take_scripts().size(), 1u) << "the listener of the shown document hears the event";
  ASSERT_TRUE(pending);

  bridge_.document_committed(in_generation("main", 2));
  pending(InvokeAnswer::ok("late"));
  EXPECT_TRUE(take_scripts().empty()) << "the answer for the replaced document is dropped";
  bridge_.emit("bestand", 2);
  EXPECT_TRUE(take_scripts().empty()) << "the replaced document's listener is gone";
  EXPECT_EQ(
      call("plugin:event|listen", R"({"event":"bestand","target":{"kind":"Any"},"handler":78})"),
      "error \"the calling document is no longer shown\"")
      << "a late listen of the replaced document records nothing";
  EXPECT_TRUE(take_scripts().empty());

  bridge_.handle_posted_message(in_generation("main", 2), shown(LOCAL_ORIGIN + "/"),
                                posted("later", json::object()));
  pending(InvokeAnswer::ok("now"));
  EXPECT_EQ(take_scripts().size(), 1u) << "the shown document gets its answer";
}

// A held answer, a listener and the document generation are kept for a web view only while it
// is there: once it has closed, a new web view under its label (before its first commit) is
// heard as the shown document, hears no event of the old one and cannot fetch its answer.
TEST_F(OpenAdmissionTest, AClosedWebViewLeavesNothingForTheNextUnderItsLabel) {
  const auto closing = in_generation("main", 3);
  bridge_.document_committed(closing);
  bridge_.handle_posted_message(
      closing, shown(LOCAL_ORIGIN + "/"),
      posted("plugin:event|listen",
             {{"event", "bestand"}, {"target", {{"kind", "Any"}}}, {"handler", 77}}));
  bridge_.handle_posted_message(closing, shown(LOCAL_ORIGIN + "/"),
                                posted("big", {{"size", 8192}}));
  auto scripts = take_scripts();
  ASSERT_EQ(scripts.size(), 3u) << "the listen script, the listener id, the held answer's fetch";
  const std::string held = scripts[2];

  bridge_.web_view_closed(closing);
  EXPECT_TRUE(bridge_.is_current_document(in("main")));
  EXPECT_FALSE(bridge_.is_current_document(closing));
  bridge_.emit("bestand", 1);
  EXPECT_TRUE(take_scripts().empty()) << "the closed web view's listener is gone";
  EXPECT_EQ(fetch_held_answer(held, "main"), "\"data not found\"");
}

// A document's held answer goes when the next document of its web view commits.
TEST_F(OpenAdmissionTest, ANewDocumentDropsTheAnswerTheOldOneLeftToFetch) {
  for (const bool replaced : {false, true}) {
    const auto asking = in_generation("main", 10 + 2 * replaced);
    bridge_.document_committed(asking);
    bridge_.handle_posted_message(asking, shown(LOCAL_ORIGIN + "/"),
                                  posted("big", {{"size", 9000}}));
    auto scripts = take_scripts();
    ASSERT_EQ(scripts.size(), 1u);
    if (replaced) bridge_.document_committed(in_generation("main", 13));
    EXPECT_EQ(fetch_held_answer(scripts[0], "main"), replaced ? "\"data not found\"" : "ok 9000")
        << (replaced ? "after the next document" : "while the document is shown");
  }
}

TEST_F(OpenAdmissionTest, ListenThenEmitDeliversToTheListeningPage) {
  const auto id = call("plugin:event|listen",
                       R"({"event":"tarmel://focus","target":{"kind":"Any"},"handler":77})");
  ASSERT_EQ(id.rfind("ok ", 0), 0u) << id;
  auto scripts = take_scripts();
  ASSERT_EQ(scripts.size(), 1u);
  const auto listen = testing::run_page_script(scripts[0]);
  EXPECT_EQ(listen.listeners["tarmel://focus"][id.substr(3)]["handlerId"], 77);

  EXPECT_EQ(call("plugin:event|emit", R"({"event":"tarmel://focus","payload":{"a":"</script>"}})"),
            "ok null");
  scripts = take_scripts();
  ASSERT_EQ(scripts.size(), 1u);
  const auto delivered = testing::run_page_script(scripts[0]);
  ASSERT_EQ(delivered.calls.size(), 1u);
  EXPECT_EQ(delivered.calls[0]["event"]["payload"], (json{{"a", "</script>"}}));
  EXPECT_EQ(delivered.calls[0]["ids"], json::array({std::stoi(id.substr(3))}));

  const std::string bad =
      "error \"invalid args `event` for command `emit`: " + std::string(INVALID_EVENT_NAME_TEXT) +
      "\"";
  EXPECT_EQ(call("plugin:event|emit", R"({"event":"a b"})"), bad);
  EXPECT_EQ(call("plugin:event|emit", R"({"event":"x');alert(1);('"})"), bad);
  EXPECT_EQ(call("plugin:event|emit", R"({"event":""})"), "ok null");
  EXPECT_EQ(call("plugin:event|listen", R"({"event":"e","target":{"kind":"Any"},"handler":"1"})"),
            "error \"invalid args `handler` for command `listen`: invalid type: string, expected "
            "a u32\"");
}

}  // namespace
}  // namespace tarmel::bridge
