// Writes every request the development ERP server receives as one JSON line, with its arrival
// time, for tests and benchmarks.
#pragma once

#include <cstdio>
#include <string>

namespace tarmel::dev_erp {

struct LoggedRequest {
  std::string method;
  std::string path;
  std::string user_agent;
  std::string cookies;
  std::string body;  // POST bodies only
};

class RequestLog {
 public:
  // An empty path logs nothing.
  explicit RequestLog(const std::string& path);
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  bool ok() const { return path_empty_ || file_ != nullptr; }
  void write(const LoggedRequest& request);

 private:
  bool path_empty_;
  std::FILE* file_ = nullptr;
};

}  // namespace tarmel::dev_erp
