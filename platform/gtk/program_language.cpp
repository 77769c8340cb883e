/*
 * Overwrites the process's LANGUAGE variable, which gettext reads, and separately sets a web
 * context's spelling language.
 */
#include "platform/gtk/program_language.h"

#include <glib.h>

namespace tarmel::platform::gtk {
namespace {

constexpr char TEXT_LANGUAGE[] = "de";
constexpr char SPELLING_LANGUAGE[] = "de_DE";

}  // namespace

void prefer_german_texts() { g_setenv("LANGUAGE", TEXT_LANGUAGE, TRUE); }

void check_spelling_in_german(WebKitWebContext* context) {
  // The engine takes no length, so the null entry ends the list.
  const gchar* const languages[] = {SPELLING_LANGUAGE, nullptr};
  webkit_web_context_set_spell_checking_languages(context, languages);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}  // namespace tarmel::platform::gtk
