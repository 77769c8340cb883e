// The web view SDK header includes "EventToken.h"; MinGW-w64 ships the same declarations as
// <eventtoken.h>, and file names are case-sensitive on the build machine.
#pragma once
#include <eventtoken.h>
