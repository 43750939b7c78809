// The collector's descriptor "ipc.json" as the shell reads it from the per-user folder: a value
// only for one JSON document and nothing else (no byte-order mark, nothing after it), a snapshot
// only with a port in 1..65535 and a token, and the chat reader's endpoint the same as the link's.
#include "fuzz_support.hpp"
#include "host/commands/local_chat_answer.hpp"
#include "host/link/snapshot.hpp"
#include "records/json_file.hpp"
#include "records/paths.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const PerUserFolder folder;
  const auto bytes = fuzz::text_of(data, size);
  const auto path = records::ipc_json_path();
  write_file(path, bytes);

  const auto descriptor = records::read_json_file(path);
  if (!descriptor) {
    FUZZ_CHECK(!host::read_chat_descriptor(path));
    return 0;
  }
  fuzz::check_whole_document(bytes);
  fuzz::check_read_value(*descriptor);

  const auto snapshot = host::read_ipc_info(*descriptor);
  const auto endpoint = host::read_chat_descriptor(path);
  FUZZ_CHECK(snapshot.has_value() == endpoint.has_value());
  if (!snapshot)
    return 0;
  FUZZ_CHECK(snapshot->port >= 1 && !snapshot->token.empty());
  FUZZ_CHECK(endpoint->port == snapshot->port && endpoint->token == snapshot->token);
  FUZZ_CHECK(host::collector_base_url(*snapshot, "/local/state") ==
             "http://127.0.0.1:" + std::to_string(snapshot->port) + "/local/state");
  const auto capabilities = records::host_capabilities(*snapshot);
  FUZZ_CHECK(capabilities.size() >= 2);
  return 0;
}
