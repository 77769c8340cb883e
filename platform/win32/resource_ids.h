// Ids of the executable's resources; included by the resource script and by the C++ code.
#pragma once

// The icon group of the executable, the windows and the tray entry (IDI_APPLICATION's id, so
// the system takes it as the program's icon).
#define APP_ICON_GROUP_ID 32512
