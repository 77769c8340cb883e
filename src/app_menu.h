// The German application menu.
#pragma once

#include "platform/menu.h"

namespace tarmel {

// The full menu tree: "Datei", "Adressen", "Belege", "Artikel", "Auswertung",
// "Einstellungen", each with its entries in display order.
platform::MenuBar build_app_menu();

}  // namespace tarmel
