// The batches that the shell's module in a web process reads: the input is the parameters of one
// batch's message as serialised data of their type, which need not be in normal form. A batch that
// is read has runs that lie one after the other within its total, the size of shared memory the
// module then asks for, and JSON text that ends where its bytes say.
#include <cstring>

#include "framework/gtk/delivery_message.hpp"
#include "framework/gtk/web_process/delivery_reader.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  GBytes* bytes = g_bytes_new(data, size);
  GVariant* parameters = g_variant_ref_sink(g_variant_new_from_bytes(
      G_VARIANT_TYPE(framework::gtk::delivery_parameters_type), bytes, FALSE));
  g_bytes_unref(bytes);

  if (const auto delivery = framework::gtk::read_delivery(parameters)) {
    std::size_t offset = 0;
    for (const auto run : delivery->runs) {
      FUZZ_CHECK(run <= delivery->total - offset);
      offset += run;
    }
    FUZZ_CHECK(offset == delivery->total);
    FUZZ_CHECK(delivery->messages_json != nullptr);
    FUZZ_CHECK(std::strlen(delivery->messages_json) <= size);
  }
  g_variant_unref(parameters);
  return 0;
}
