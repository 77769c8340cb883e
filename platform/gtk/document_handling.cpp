/*
 * Settles whether a received response is shown or saved, and turns on the engine's PDF viewer
 * through its feature list. The policy handler looks at the Content-Disposition header first and
 * at the engine's supported types second, so an attachment is saved even when it could be
 * displayed.
 */
#include "platform/gtk/document_handling.h"

namespace tarmel::platform::gtk {
namespace {

// The engine's name for its built-in PDF viewer among its features.
constexpr char PDF_VIEWER_FEATURE[] = "PDFJSViewerEnabled";

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (!headers) return false;
  char* disposition = nullptr;
  // A missing or unparsable header counts as no attachment; disposition is set, and needs freeing,
  // only on success.
  if (!soup_message_headers_get_content_disposition(headers, &disposition, nullptr)) return false;
  const bool attachment = g_ascii_strcasecmp(disposition, "attachment") == 0;
  g_free(disposition);
  return attachment;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  // FALSE leaves navigation and new-window decisions to other handlers or the engine's default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
  if (!is_attachment(response) &&
      webkit_response_policy_decision_is_mime_type_supported(response_decision))
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_download(decision);
  return TRUE;
}

}  // namespace

void enable_pdf_viewer(WebKitSettings* settings) {
#if WEBKIT_CHECK_VERSION(2, 42, 0)
  // The caller owns the list and the list owns its features, so it is released only after the
  // loop. An engine without the named feature leaves the settings unchanged.
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), PDF_VIEWER_FEATURE) == 0)
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
  }
  webkit_feature_list_unref(features);
#else
  // Older engines have no switchable features; a PDF is then a download like any other file.
  (void)settings;
#endif
}

void download_what_is_not_shown(WebKitWebView* web_view) {
  g_signal_connect(web_view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace tarmel::platform::gtk
