// The collector's "/local/state" and "/local/bindings" answers read into a snapshot: the
// descriptor's own parts stay, every binding has a non-zero process id and an account, and every
// recognition epoch belongs to a recognition record.
#include <nlohmann/json.hpp>

#include "host/link/snapshot.hpp"
#include "fuzz_support.hpp"

namespace {

records::CollectorSnapshot descriptor_snapshot() {
  const auto descriptor = fuzz::Json::parse(R"({"port":41234,"token":"t0k","boot_id":"b1",
    "generation":3,"endpoints":["/local/state","/local/events"],
    "contracts":{"chat_read":1,"contacts_index":1,"events":1,"draftgen":1,"upgrade":2}})");
  return host::read_ipc_info(descriptor).value();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto base = descriptor_snapshot();
  const auto answer = text::read_json(fuzz::text_of(data, size));
  if (!answer)
    return 0;
  fuzz::check_read_value(*answer);

  auto snapshot = base;
  host::read_state_answer(snapshot, *answer);
  host::read_bindings_answer(snapshot, *answer);
  FUZZ_CHECK(snapshot.port == base.port && snapshot.token == base.token &&
             snapshot.contracts == base.contracts && snapshot.valid == base.valid);
  FUZZ_CHECK(!snapshot.boot_id.empty());
  for (const auto& [pid, account] : snapshot.bindings) {
    FUZZ_CHECK(pid != 0 && !account.empty());
  }
  for (const auto& [hwnd, epoch] : snapshot.recognition_epochs) {
    FUZZ_CHECK(snapshot.recognize.contains(hwnd) && !epoch.empty());
  }
  for (const auto& [hwnd, record] : snapshot.recognize) {
    fuzz::check_read_value(record);
  }
  (void)records::host_capabilities(snapshot);

  // Reading the same answers again changes nothing.
  auto again = snapshot;
  host::read_state_answer(again, *answer);
  host::read_bindings_answer(again, *answer);
  FUZZ_CHECK(again == snapshot);
  return 0;
}
