// The process entry of Tarmel ERP. It reads no arguments.
#include "src/run.h"

#ifdef _WIN32
// Windows builds link with -municode, so the C runtime enters through wmain.
int wmain() { tarmel::run(); }
#else
int main() { tarmel::run(); }
#endif
