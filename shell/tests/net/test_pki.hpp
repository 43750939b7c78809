#pragma once
// A private certificate authority made in memory, for HTTPS tests.

#include <memory>
#include <string>
#include <string_view>

namespace net_test {

struct Identity {
  std::string certificate_pem;
  std::string key_pem;
};

class Authority {
public:
  explicit Authority(std::string_view common_name);
  ~Authority();
  Authority(const Authority&) = delete;
  Authority& operator=(const Authority&) = delete;

  const std::string& certificate_pem() const { return certificate_pem_; }
  // A server certificate for the subject alternative names, e.g. "IP:127.0.0.1,DNS:localhost".
  Identity issue(std::string_view subject_alt_names);

private:
  struct Keys;
  std::unique_ptr<Keys> keys_;
  std::string certificate_pem_;
};

} // namespace net_test
