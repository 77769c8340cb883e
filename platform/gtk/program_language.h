// The language of the engine's and the toolkit's own texts, and of spelling, on Linux: German,
// as the shell's menus and notices are, whatever language the desktop runs in.
#pragma once

#include <webkit2/webkit2.h>

namespace tarmel::platform::gtk {

// Asks gettext for the German translations of GTK's and the engine's texts (context menu, form
// validation bubbles, file chooser) ahead of the desktop's language. Call before GTK starts.
// A process in the plain C locale translates nothing, so there the texts stay the untranslated
// originals.
void prefer_german_texts();

// Turns on spell checking of text fields in German (the hunspell de_DE dictionary), with
// suggestions in the context menu, for every web view of `context`.
void check_spelling_in_german(WebKitWebContext* context);

}  // namespace tarmel::platform::gtk
