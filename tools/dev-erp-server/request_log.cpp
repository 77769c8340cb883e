#include "tools/dev-erp-server/request_log.h"

#include <chrono>
#include <nlohmann/json.hpp>

namespace tarmel::dev_erp {

RequestLog::RequestLog(const std::string& path) : path_empty_(path.empty()) {
  if (!path_empty_) file_ = std::fopen(path.c_str(), "a");
}

RequestLog::~RequestLog() {
  if (file_) std::fclose(file_);
}

void RequestLog::write(const LoggedRequest& request) {
  if (!file_) return;
  nlohmann::json line{{"method", request.method},
                      {"path", request.path},
                      {"user_agent", request.user_agent},
                      {"cookies", request.cookies}};
  if (!request.body.empty()) line["body"] = request.body;
  // Wall-clock arrival time in microseconds since the epoch, so that a benchmark can set a
  // request against the moment it started a process.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  line["time_us"] = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::fputs(text.c_str(), file_);
  std::fflush(file_);
}

}  // namespace tarmel::dev_erp
