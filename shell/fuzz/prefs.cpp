// The preferences file "prefs.json": read only when it is one JSON document and nothing else, the
// width read is always within 340..560, collapse keys are never empty, and what the shell writes
// back it reads again unchanged.
#include "shell/prefs.hpp"
#include "fuzz_support.hpp"
#include "records/json_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const PerUserFolder folder;
  const auto bytes = fuzz::text_of(data, size);
  write_file(shell::prefs_path(), bytes);

  if (const auto prefs = records::read_json_file(shell::prefs_path())) {
    fuzz::check_whole_document(bytes);
    fuzz::check_read_value(*prefs);
  }
  const auto width = shell::load_width();
  FUZZ_CHECK(width >= shell::min_width && width <= shell::max_width);
  const auto collapsed = shell::load_collapsed();
  for (const auto& [key, value] : collapsed) {
    FUZZ_CHECK(!key.empty());
  }

  shell::save_prefs(width, collapsed);
  FUZZ_CHECK(shell::load_width() == width);
  FUZZ_CHECK(shell::load_collapsed() == collapsed);
  return 0;
}
