// Development ERP server: a small German demo of the hosted ERP on http://localhost:3000 (its
// pages, a DATEV export and a receipt as PDF), for running the development shell and for its
// end-to-end tests.
//
//   tarmel-dev-erp-server [--port N] [--log FILE] [--test-probes] [--test-script FILE]
//                         [--tls-port N --tls-cert FILE --tls-key FILE]
//
// --log writes every request as a JSON line; --test-probes adds a script to every page that
// reports the user agent, the viewport size and window.print() calls to POST /__probe, and
// lets a page's query ask for a content security policy (?csp=...) and /erp/__serverfehler
// answer 500 with the ERP's error page. An unknown path gets the ERP's 404 page. --tls-port
// serves the same pages over https as well, with the given PEM certificate and key.
#include <libsoup/soup.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "tools/dev-erp-server/demo_files.h"
#include "tools/dev-erp-server/demo_pages.h"
#include "tools/dev-erp-server/request_log.h"

namespace {

using tarmel::dev_erp::LoggedRequest;
using tarmel::dev_erp::PageOptions;
using tarmel::dev_erp::RequestLog;

constexpr char SESSION_COOKIE[] = "tarmel_sitzung";
constexpr int SESSION_SECONDS = 30 * 24 * 60 * 60;

struct ServerOptions {
  int port = 3000;
  std::string log_path;
  bool test_probes = false;
  // A file whose script every page carries, read again for every page (tests only).
  std::string test_script_path;
  int tls_port = 0;  // 0: no https
  std::string tls_cert_path;
  std::string tls_key_path;
  // Serves every page cross-origin isolated, which gives its scripts the engine's fine
  // clock (benchmarks only).
  bool cross_origin_isolated = false;
};

struct Server {
  ServerOptions options;
  RequestLog* log;
  // Session cookie value -> the user who signed in with it.
  std::map<std::string, std::string> sessions;
};

constexpr char DEFAULT_USER[] = "apotheke";

std::string header(SoupServerMessage* message, const char* name) {
  const char* value =
      soup_message_headers_get_one(soup_server_message_get_request_headers(message), name);
  return value ? value : "";
}

std::string request_body(SoupServerMessage* message) {
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  if (!body) return {};
  GBytes* bytes = soup_message_body_flatten(body);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data ? data : "", size);
  g_bytes_unref(bytes);
  return text;
}

void respond_html(SoupServerMessage* message, const std::string& html) {
  soup_message_headers_append(soup_server_message_get_response_headers(message), "Cache-Control",
                              "no-store");
  soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
  soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY,
                                   html.data(), html.size());
}

// The ERP's own error page with its status.
void respond_error(SoupServerMessage* message, unsigned status,
                   const tarmel::dev_erp::PageOptions& page) {
  respond_html(message, tarmel::dev_erp::error_page(status, page));
  soup_server_message_set_status(message, status, nullptr);
}

void respond_file(SoupServerMessage* message, const tarmel::dev_erp::DemoFile& file) {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (!file.disposition.empty())
    soup_message_headers_append(headers, "Content-Disposition", file.disposition.c_str());
  soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
  soup_server_message_set_response(message, file.content_type.c_str(), SOUP_MEMORY_COPY,
                                   file.body.data(), file.body.size());
}

void redirect(SoupServerMessage* message, const char* location) {
  soup_server_message_set_redirect(message, SOUP_STATUS_SEE_OTHER, location);
}

void isolate(SoupServerMessage* message) {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_append(headers, "Cross-Origin-Opener-Policy", "same-origin");
  soup_message_headers_append(headers, "Cross-Origin-Embedder-Policy", "require-corp");
}

// The value of the session cookie in a Cookie header, or "".
std::string session_of(const std::string& cookies) {
  const std::string name = std::string(SESSION_COOKIE) + "=";
  std::size_t start = 0;
  while (start < cookies.size()) {
    std::size_t end = cookies.find(';', start);
    if (end == std::string::npos) end = cookies.size();
    std::size_t first = cookies.find_first_not_of(' ', start);
    if (first != std::string::npos && first < end && cookies.compare(first, name.size(), name) == 0)
      return cookies.substr(first + name.size(), end - first - name.size());
    start = end + 1;
  }
  return {};
}

// The "benutzer" field of a posted login form; the demo's default user when it is empty.
std::string user_of_login_form(const std::string& body) {
  std::string user;
  if (GHashTable* form = soup_form_decode(body.c_str())) {
    if (auto* value = static_cast<const char*>(g_hash_table_lookup(form, "benutzer"))) user = value;
    g_hash_table_destroy(form);
  }
  return user.empty() ? DEFAULT_USER : user;
}

// Signs in whoever posts the login form, under the name given: the demo checks no password.
void sign_in(Server& server, SoupServerMessage* message, const std::string& body) {
  const std::string session = "demo-" + std::to_string(g_random_int());
  server.sessions[session] = user_of_login_form(body);
  std::string cookie = std::string(SESSION_COOKIE) + "=" + session +
                       "; Path=/; Max-Age=" + std::to_string(SESSION_SECONDS) +
                       "; HttpOnly; SameSite=Lax";
  soup_message_headers_append(soup_server_message_get_response_headers(message), "Set-Cookie",
                              cookie.c_str());
  redirect(message, "/erp");
}

std::string read_test_script(const ServerOptions& options) {
  if (options.test_script_path.empty()) return {};
  gchar* text = nullptr;
  if (!g_file_get_contents(options.test_script_path.c_str(), &text, nullptr, nullptr)) return {};
  std::string script(text);
  g_free(text);
  return script;
}

void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable* query,
            gpointer data) {
  auto* server = static_cast<Server*>(data);
  std::string method = soup_server_message_get_method(message);
  LoggedRequest logged{method, path, header(message, "User-Agent"), header(message, "Cookie"), {}};
  if (method == "POST") logged.body = request_body(message);
  server->log->write(logged);

  const std::string session = session_of(logged.cookies);
  PageOptions page;
  page.signed_in = !session.empty();
  if (page.signed_in) {
    // A session from before a restart of the server counts as the default user's.
    auto known = server->sessions.find(session);
    page.user_name = known != server->sessions.end() ? known->second : DEFAULT_USER;
  }
  page.test_probes = server->options.test_probes;
  page.test_script = read_test_script(server->options);
  if (page.test_probes && query) {
    if (auto* policy = static_cast<const char*>(g_hash_table_lookup(query, "csp")))
      soup_message_headers_append(soup_server_message_get_response_headers(message),
                                  "Content-Security-Policy", policy);
  }
  std::string_view route = path;
  if (server->options.cross_origin_isolated) isolate(message);
  if (method == "POST" && route == "/erp/login") return sign_in(*server, message, logged.body);
  if (method == "POST" && route == "/__probe" && server->options.test_probes) {
    soup_server_message_set_status(message, SOUP_STATUS_NO_CONTENT, nullptr);
    return;
  }
  if (method != "GET" && method != "HEAD") {
    soup_server_message_set_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
    return;
  }
  if (route == "/") return redirect(message, "/erp/login");
  if (route == "/erp/login") return respond_html(message, tarmel::dev_erp::login_page(page));
  if (auto html = tarmel::dev_erp::section_page(route, page)) return respond_html(message, *html);
  if (auto file = tarmel::dev_erp::demo_file(route)) return respond_file(message, *file);
  // A failing section of the ERP, for the end-to-end tests.
  if (server->options.test_probes && route == "/erp/__serverfehler")
    return respond_error(message, SOUP_STATUS_INTERNAL_SERVER_ERROR, page);
  respond_error(message, SOUP_STATUS_NOT_FOUND, page);
}

bool parse_options(int argc, char** argv, ServerOptions& options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      options.port = std::atoi(argv[++i]);
    } else if (arg == "--log" && i + 1 < argc) {
      options.log_path = argv[++i];
    } else if (arg == "--test-script" && i + 1 < argc) {
      options.test_script_path = argv[++i];
    } else if (arg == "--test-probes") {
      options.test_probes = true;
    } else if (arg == "--tls-port" && i + 1 < argc) {
      options.tls_port = std::atoi(argv[++i]);
    } else if (arg == "--tls-cert" && i + 1 < argc) {
      options.tls_cert_path = argv[++i];
    } else if (arg == "--tls-key" && i + 1 < argc) {
      options.tls_key_path = argv[++i];
    } else if (arg == "--cross-origin-isolated") {
      options.cross_origin_isolated = true;
    } else {
      return false;
    }
  }
  const bool tls_complete = options.tls_port == 0
                                ? options.tls_cert_path.empty()
                                : !options.tls_cert_path.empty() && !options.tls_key_path.empty() &&
                                      options.tls_port < 65536;
  return options.port > 0 && options.port < 65536 && options.tls_port >= 0 && tls_complete;
}

// Serves the same pages over https on the TLS port, loopback only like the plain port.
bool listen_https(SoupServer* soup, const ServerOptions& options) {
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_files(
      options.tls_cert_path.c_str(), options.tls_key_path.c_str(), &error);
  if (!certificate) {
    std::fprintf(stderr, "cannot read the TLS certificate: %s\n", error->message);
    g_error_free(error);
    return false;
  }
  soup_server_set_tls_certificate(soup, certificate);
  g_object_unref(certificate);
  if (!soup_server_listen_local(soup, static_cast<guint>(options.tls_port),
                                SOUP_SERVER_LISTEN_HTTPS, &error)) {
    std::fprintf(stderr, "cannot listen on port %d: %s\n", options.tls_port, error->message);
    g_error_free(error);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  ServerOptions options;
  if (!parse_options(argc, argv, options)) {
    std::fprintf(
        stderr,
        "usage: %s [--port N] [--log FILE] [--test-probes] [--test-script FILE]\n"
        "          [--tls-port N --tls-cert FILE --tls-key FILE] [--cross-origin-isolated]\n",
        argv[0]);
    return 2;
  }
  RequestLog log(options.log_path);
  if (!log.ok()) {
    std::fprintf(stderr, "cannot open log file %s: %s\n", options.log_path.c_str(),
                 std::strerror(errno));
    return 1;
  }
  Server server{options, &log, {}};
  SoupServer* soup = soup_server_new(nullptr, nullptr);
  soup_server_add_handler(soup, nullptr, handle, &server, nullptr);
  GError* error = nullptr;
  // Loopback only: the demo is never reachable from other machines.
  if (!soup_server_listen_local(soup, static_cast<guint>(options.port),
                                static_cast<SoupServerListenOptions>(0), &error)) {
    std::fprintf(stderr, "cannot listen on port %d: %s\n", options.port, error->message);
    g_error_free(error);
    return 1;
  }
  if (options.tls_port != 0 && !listen_https(soup, options)) return 1;
  // Printed only once every port is bound: whoever started the server (the end-to-end tests)
  // waits for this line rather than for the port to answer, which another program could do.
  std::printf("Tarmel ERP demo listening on http://localhost:%d/erp/login\n", options.port);
  if (options.tls_port != 0) std::printf("listening on https://localhost:%d\n", options.tls_port);
  std::fflush(stdout);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
