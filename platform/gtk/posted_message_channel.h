// What the shell's web process extension and the window shell agree on: the user message by
// which the extension hands a posted page message to the UI process, and where the extension
// is installed. Plain C++ with GLib types only, so both sides include it.
#pragma once

namespace tarmel::platform::gtk {

// Name of the user message that carries one posted page message.
inline constexpr char POSTED_MESSAGE_NAME[] = "tarmel-posted-message";
// Its parameters: the posting document's URL and its origin as the engine holds it (both empty
// when the document is no longer its frame's), whether the frame is the top-level one, whether
// the document is still the one its frame shows, and the posted text.
inline constexpr char POSTED_MESSAGE_FORMAT[] = "(ssbbs)";

// Name of the user message by which the window shell asks a new window's page for the origin
// of its first document, which it took from the document that asked for the window: the reply
// carries it serialised ("null" for an opaque one) in CREATOR_ORIGIN_REPLY_FORMAT.
inline constexpr char CREATOR_ORIGIN_MESSAGE_NAME[] = "tarmel-creator-origin";
inline constexpr char CREATOR_ORIGIN_REPLY_FORMAT[] = "(s)";

// Name of the user message by which the window shell tells a new window's page to let go of its
// opener and of the name it was opened under (PopupAdmission::keeps_opener); no parameters.
inline constexpr char FORGET_OPENER_MESSAGE_NAME[] = "tarmel-forget-opener";

// What the window shell hands the extension when it starts: the ERP's origin, serialised as
// the engine writes a document's origin, and WebViewHooks::call_mark.
inline constexpr char EXTENSION_START_FORMAT[] = "(ss)";

// File name of the extension inside its folder, which lies beside the program: installed in
// "<prefix>/lib/<identifier>/" for "<prefix>/bin/<program>", in a build tree in "lib/<identifier>/"
// of the build folder.
inline constexpr char WEB_PROCESS_EXTENSION_FILE[] = "libtarmel-page-bridge.so";

}  // namespace tarmel::platform::gtk
