/*
 * Unpacks the delivery message's parameters in the web process into a Delivery. It refuses a
 * missing or wrongly typed value and sums the run sizes into `total`.
 */
#include "framework/gtk/web_process/delivery_reader.hpp"

#include <limits>

#include "framework/gtk/delivery_message.hpp"

namespace framework::gtk {

std::optional<Delivery> read_delivery(GVariant* parameters) {
  if (parameters == nullptr ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE(delivery_parameters_type))) {
    return std::nullopt;
  }
  const gchar* messages_json = nullptr;
  GVariant* runs_value = nullptr;
  Delivery delivery;
  // "&s" borrows the string from `parameters`, which is why it is copied into `messages_json`
  // below. "@at" hands out a new reference, which is unreferenced once its runs are copied out.
  g_variant_get(parameters, "(&s@atut)", &messages_json, &runs_value, &delivery.slot,
                &delivery.identity);
  gsize run_count = 0;
  const auto* runs = static_cast<const guint64*>(
      g_variant_get_fixed_array(runs_value, &run_count, sizeof(guint64)));
  delivery.runs.assign(runs, runs + run_count);
  g_variant_unref(runs_value);
  delivery.messages_json = messages_json;
  for (const auto run : delivery.runs) {
    // Runs whose sum wraps round would pass the check of the memory's size and then read past it.
    if (run > std::numeric_limits<std::size_t>::max() - delivery.total) {
      return std::nullopt;
    }
    delivery.total += run;
  }
  return delivery;
}

} // namespace framework::gtk
