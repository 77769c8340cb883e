// The process entry of Tarmel ERP. It reads no arguments.
#include "src/run.h"

int main() { tarmel::run(); }
