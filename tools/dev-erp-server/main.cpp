// Development ERP server: a small German demo of the hosted ERP on http://localhost:3000,
// for running the development shell and for its end-to-end tests.
//
//   tarmel-dev-erp-server [--port N] [--log FILE] [--test-probes]
//
// --log writes every request as a JSON line; --test-probes adds a script to every page that
// reports the user agent, the viewport size and window.print() calls to POST /__probe.
#include <libsoup/soup.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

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
  // Serves every page cross-origin isolated, which gives its scripts the engine's fine
  // clock (benchmarks only).
  bool cross_origin_isolated = false;
};

struct Server {
  ServerOptions options;
  RequestLog* log;
};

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

void redirect(SoupServerMessage* message, const char* location) {
  soup_server_message_set_redirect(message, SOUP_STATUS_SEE_OTHER, location);
}

void isolate(SoupServerMessage* message) {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_append(headers, "Cross-Origin-Opener-Policy", "same-origin");
  soup_message_headers_append(headers, "Cross-Origin-Embedder-Policy", "require-corp");
}

// Signs in whoever posts the login form: the demo checks no password.
void sign_in(SoupServerMessage* message) {
  std::string cookie = std::string(SESSION_COOKIE) + "=demo-" + std::to_string(g_random_int()) +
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

void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
  auto* server = static_cast<Server*>(data);
  std::string method = soup_server_message_get_method(message);
  LoggedRequest logged{method, path, header(message, "User-Agent"), header(message, "Cookie"), {}};
  if (method == "POST") logged.body = request_body(message);
  server->log->write(logged);

  PageOptions page{logged.cookies.find(SESSION_COOKIE) != std::string::npos,
                   server->options.test_probes, read_test_script(server->options)};
  std::string_view route = path;
  if (server->options.cross_origin_isolated) isolate(message);
  if (method == "POST" && route == "/erp/login") return sign_in(message);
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
  soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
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
    } else if (arg == "--cross-origin-isolated") {
      options.cross_origin_isolated = true;
    } else {
      return false;
    }
  }
  return options.port > 0 && options.port < 65536;
}

}  // namespace

int main(int argc, char** argv) {
  ServerOptions options;
  if (!parse_options(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: %s [--port N] [--log FILE] [--test-probes] [--test-script FILE] "
                 "[--cross-origin-isolated]\n",
                 argv[0]);
    return 2;
  }
  RequestLog log(options.log_path);
  if (!log.ok()) {
    std::fprintf(stderr, "cannot open log file %s: %s\n", options.log_path.c_str(),
                 std::strerror(errno));
    return 1;
  }
  Server server{options, &log};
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
  std::printf("Tarmel ERP demo on http://localhost:%d/erp/login\n", options.port);
  std::fflush(stdout);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
