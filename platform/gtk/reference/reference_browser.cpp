// A bare reference browser, the floor that the shell's start-up and page-call figures are
// compared with (bench/run_shell_bench.py): one GTK window with one WebKitGTK web view, the
// shell's user agent and window size, a persistent profile in the folder it is given, loading
// the address it is given. It also answers the raw custom scheme "rawipc" by echoing the
// request body, which is the engine's own cost of a page call with no bridge in between.
//
// It lives under platform/ because only the platform layer may use GTK and WebKit, and it is
// built only with the benchmarks. It is no part of the shell.
//
//   tarmel-reference-browser PROFILE_FOLDER URL
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "context/shell_config.h"

namespace {

constexpr char RAW_SCHEME[] = "rawipc";
constexpr char COOKIE_FILE[] = "cookies.sqlite";
constexpr char WINDOW_TITLE[] = "Reference browser";

std::string child_folder(const char* parent, const char* name) {
  gchar* path = g_build_filename(parent, name, nullptr);
  std::string out = path;
  g_free(path);
  return out;
}

// The whole request body, read on the loop thread as the shell's own schemes read it.
GBytes* read_all(GInputStream* body) {
  GOutputStream* buffer = g_memory_output_stream_new_resizable();
  if (body) {
    g_output_stream_splice(buffer, body, G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE, nullptr, nullptr);
  }
  g_output_stream_close(buffer, nullptr, nullptr);
  GBytes* bytes = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(buffer));
  g_object_unref(buffer);
  return bytes;
}

void echo_body(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  GBytes* bytes = read_all(body);
  if (body) g_object_unref(body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, "application/octet-stream");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// A persistent profile like the shell's: data and cache folders, cookies in SQLite.
WebKitWebContext* profile_context(const char* folder) {
  std::string data = child_folder(folder, "data");
  std::string cache = child_folder(folder, "cache");
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  std::string cookies = child_folder(data.c_str(), COOKIE_FILE);
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_register_uri_scheme(context, RAW_SCHEME, echo_body, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, RAW_SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, RAW_SCHEME);
  return context;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PROFILE_FOLDER URL\n", argv[0]);
    return 2;
  }
  gtk_init(nullptr, nullptr);
  WebKitWebContext* context = profile_context(argv[1]);
  auto* web_view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  g_object_unref(context);
  const tarmel::ShellConfig config = tarmel::build_shell_config();
  const std::string& user_agent = config.user_agent;
  webkit_settings_set_user_agent(webkit_web_view_get_settings(web_view), user_agent.c_str());

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), WINDOW_TITLE);
  gtk_window_set_default_size(GTK_WINDOW(window), config.inner_size.width,
                              config.inner_size.height);
  gtk_widget_set_size_request(GTK_WIDGET(web_view), config.min_inner_size.width,
                              config.min_inner_size.height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web_view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(web_view, argv[2]);
  gtk_main();
  return 0;
}
