#pragma once

#include <memory>
#include <string>

namespace vorlane::standins {

// A loopback configuration server: answers GET of any path under "/publishers/" with
// the document set for it, 404 otherwise. Listens on 127.0.0.1 at a port the system
// picks. Thread-safe.
class ConfigServerStandIn {
 public:
  ConfigServerStandIn();
  ~ConfigServerStandIn();
  ConfigServerStandIn(const ConfigServerStandIn&) = delete;
  ConfigServerStandIn& operator=(const ConfigServerStandIn&) = delete;

  // The document served for "/publishers/<code>/configs/production/app-config.json".
  void setDocument(const std::string& publisherCode, std::string body);
  // "http://127.0.0.1:<port>"
  std::string origin() const;
  // How many requests it has answered.
  int requestCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorlane::standins
