// The proxy's path guard: an admitted path is settled (checking it again gives it back), lies
// under "/api/" or "/ai-api/", and stays there as servers decode and resolve it.
#include "fuzz_support.hpp"
#include "host/commands/http_path.hpp"
#include "server_path.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto path = fuzz::text_of(data, size);
  const auto checked = host::check_proxy_path(path);
  if (!checked) {
    FUZZ_CHECK(checked.error() == "bad_path");
    return 0;
  }
  FUZZ_CHECK(host::check_proxy_path(*checked) == checked);
  fuzz::check_resolves_below_prefix("https://backend.vornik.example", *checked);
  return 0;
}
