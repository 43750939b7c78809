// The shell's module in WebKit's web processes: takes the page-bound batches that the shell sends
// to a page (messages as JSON text, channel bytes in shared memory) and hands them to the page's
// IPC script as one call, without a script evaluation. Only pages of the app scheme get them.
#include <webkit2/webkit-web-extension.h>

#include <memory>
#include <optional>
#include <string_view>

#include "framework/gtk/delivery_message.hpp"
#include "framework/gtk/ipc_script.hpp"
#include "framework/gtk/web_process/delivery_reader.hpp"
#include "framework/gtk/web_process/slot_copy.hpp"

namespace {

using framework::gtk::app_origin_prefix;
using framework::gtk::delivery_message_name;

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T> using Ref = std::unique_ptr<T, Unref>;

// The page's slot mappings, for as long as the page lives.
framework::gtk::SlotMappings& mappings_of(WebKitWebPage* page) {
  constexpr const char* key = "shell-page-mappings";
  auto* found =
      static_cast<framework::gtk::SlotMappings*>(g_object_get_data(G_OBJECT(page), key));
  if (found == nullptr) {
    found = std::make_unique<framework::gtk::SlotMappings>().release();
    g_object_set_data_full(G_OBJECT(page), key, found, [](gpointer data) {
      delete static_cast<framework::gtk::SlotMappings*>(data);
    });
  }
  return *found;
}

// The page's own delivery function; null on a page that is not ours. The document's own location
// tells: the page's and its frame's addresses already name where a navigation goes while it is
// pending, and keep naming it when it is refused.
Ref<JSCValue> page_deliver(JSCContext* context) {
  const Ref<JSCValue> global(jsc_context_get_global_object(context));
  const Ref<JSCValue> location(jsc_value_object_get_property(global.get(), "location"));
  const Ref<JSCValue> href(jsc_value_object_get_property(location.get(), "href"));
  const std::unique_ptr<char, decltype(&g_free)> address(jsc_value_to_string(href.get()), g_free);
  if (!address || !std::string_view(address.get()).starts_with(app_origin_prefix)) {
    return nullptr;
  }
  const Ref<JSCValue> ipc(jsc_value_object_get_property(global.get(), "__HOST_IPC__"));
  if (!jsc_value_is_object(ipc.get())) {
    return nullptr;
  }
  Ref<JSCValue> deliver(jsc_value_object_get_property(ipc.get(), "__deliver"));
  return jsc_value_is_function(deliver.get()) ? std::move(deliver) : nullptr;
}

// A batch copied out of its slot, ready for the page.
struct Batch {
  Ref<JSCContext> context;
  Ref<JSCValue> deliver;
  Ref<JSCValue> messages_json;
  Ref<JSCValue> buffers;
};

std::optional<Batch> take_batch(WebKitWebPage* page, WebKitUserMessage* message) {
  const auto delivery = framework::gtk::read_delivery(webkit_user_message_get_parameters(message));
  if (!delivery) {
    return std::nullopt;
  }
  Batch batch;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  batch.context.reset(webkit_frame_get_js_context(webkit_web_page_get_main_frame(page)));
  G_GNUC_END_IGNORE_DEPRECATIONS
  batch.deliver = page_deliver(batch.context.get());
  if (!batch.deliver) {
    return std::nullopt;
  }
  auto* context = batch.context.get();
  const std::unique_ptr<GPtrArray, decltype(&g_ptr_array_unref)> buffers(
      g_ptr_array_new_with_free_func(g_object_unref), g_ptr_array_unref);
  // Copied into memory of the page's own: the page keeps its buffers, the slot is reused.
  const auto place = [&](std::size_t run) -> void* {
    const Ref<JSCValue> typed(jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, run));
    g_ptr_array_add(buffers.get(), jsc_value_typed_array_get_buffer(typed.get()));
    gsize length = 0;
    return jsc_value_typed_array_get_data(typed.get(), &length);
  };
  if (!framework::gtk::copy_runs(mappings_of(page), webkit_user_message_get_fd_list(message),
                                 *delivery, place)) {
    return std::nullopt;
  }
  batch.messages_json.reset(jsc_value_new_string(context, delivery->messages_json));
  batch.buffers.reset(jsc_value_new_array_from_garray(context, buffers.get()));
  return batch;
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::string_view(webkit_user_message_get_name(message)) != delivery_message_name) {
    return FALSE;
  }
  const auto batch = take_batch(page, message);
  // The slot is free for the shell's next batch before the page runs its handlers.
  webkit_user_message_send_reply(message, webkit_user_message_new(delivery_message_name, nullptr));
  if (batch) {
    const Ref<JSCValue> result(jsc_value_function_call(batch->deliver.get(), JSC_TYPE_VALUE,
                                                       batch->messages_json.get(), JSC_TYPE_VALUE,
                                                       batch->buffers.get(), G_TYPE_NONE));
    jsc_context_clear_exception(batch->context.get());
  }
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
