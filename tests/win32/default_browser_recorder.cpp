// Stands in for the desktop's default browser in the tests' Wine prefix, where a test registers
// it as the "open" command of http and https addresses: started as
//   default_browser_recorder.exe <record file> <address>
// it appends the address as one UTF-8 line to the record file and ends.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const int length = WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, nullptr, 0, nullptr, nullptr);
  std::string line(length > 0 ? length - 1 : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, line.data(), length, nullptr, nullptr);
  line += '\n';
  FILE* record = _wfopen(argv[1], L"ab");
  if (!record) return 1;
  const bool written = std::fwrite(line.data(), 1, line.size(), record) == line.size();
  return std::fclose(record) == 0 && written ? 0 : 1;
}
