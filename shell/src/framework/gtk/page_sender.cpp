#include "framework/gtk/page_sender.hpp"

#include <gio/gunixfdlist.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "framework/gtk/delivery_message.hpp"
#include "framework/gtk/glib_handles.hpp"
#include "framework/gtk/page_batch.hpp"
#include "framework/gtk/shared_memory.hpp"

namespace framework::gtk {
namespace {

struct Slot {
  SharedMemory memory;
  bool busy = false;
};

} // namespace

struct PageSender::State : std::enable_shared_from_this<State> {
  WebKitWebView* view;
  std::function<void(std::size_t)> on_taken;
  std::vector<PageMessage> waiting;
  std::array<Slot, delivery_slot_count> slots;
  // Counts the pages; a confirmation for an earlier one is not the current page's.
  std::uint64_t page = 0;

  void flush() {
    std::size_t taken = 0;
    while (taken < waiting.size()) {
      const auto pending = std::span<const PageMessage>(waiting).subspan(taken);
      const auto extent = next_batch(pending, delivery_slot_bytes);
      const auto batch = pending.first(extent.messages);
      if (extent.channel_bytes == 0) {
        const auto bytes = bytes_of(batch);
        const auto written = write_batch(batch, {});
        release(taken, extent.messages);
        post(written, nullptr, bytes);
      } else {
        const auto free = std::ranges::find(slots, false, &Slot::busy);
        if (free == slots.end()) {
          break;
        }
        if (const auto reserved =
                free->memory.reserve(std::max(extent.channel_bytes, delivery_slot_bytes));
            !reserved) {
          // The page misses these messages; nothing else could carry them.
          std::fprintf(stderr, "page delivery dropped: %s\n", reserved.error().c_str());
          on_taken(bytes_of(batch));
        } else {
          const auto bytes = bytes_of(batch);
          const auto written = write_batch(batch, free->memory.bytes());
          release(taken, extent.messages);
          post(written, &*free, bytes);
        }
      }
      taken += extent.messages;
    }
    waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(taken));
  }

  // A written batch's messages give up their bytes at once: with WebKit's own copy on its way,
  // holding them until the whole queue is out would hold a page's limit twice.
  void release(std::size_t first, std::size_t count) {
    for (auto& message : std::span(waiting).subspan(first, count)) {
      std::string().swap(message.data);
    }
  }

  static std::size_t bytes_of(std::span<const PageMessage> batch) {
    std::size_t bytes = 0;
    for (const auto& message : batch) {
      bytes += queued_bytes(message);
    }
    return bytes;
  }

  // The module's reply confirms the batch and frees its slot, if it has one.
  void post(const PageBatch& batch, Slot* slot, std::size_t bytes) {
    GVariant* runs = g_variant_new_fixed_array(G_VARIANT_TYPE_UINT64, batch.run_sizes.data(),
                                               batch.run_sizes.size(), sizeof(std::uint64_t));
    const auto index = slot == nullptr ? 0u : static_cast<guint32>(slot - slots.data());
    const auto identity = slot == nullptr ? 0u : slot->memory.identity();
    GVariant* parameters =
        g_variant_new("(s@atut)", batch.messages_json.c_str(), runs, index, identity);
    auto* reply_to =
        std::make_unique<Reply>(weak_from_this(), slot == nullptr ? no_slot : index, page, bytes)
            .release();
    if (slot == nullptr) {
      webkit_web_view_send_message_to_page(
          view, webkit_user_message_new(delivery_message_name, parameters), nullptr, on_reply,
          reply_to);
      return;
    }
    const GObjectPtr<GUnixFDList> descriptors(g_unix_fd_list_new());
    g_unix_fd_list_append(descriptors.get(), slot->memory.reader_fd(), nullptr);
    slot->busy = true;
    webkit_web_view_send_message_to_page(
        view,
        webkit_user_message_new_with_fd_list(delivery_message_name, parameters, descriptors.get()),
        nullptr, on_reply, reply_to);
  }

  static constexpr std::size_t no_slot = delivery_slot_count;

  struct Reply {
    std::weak_ptr<State> state;
    std::size_t slot;
    std::uint64_t page;
    std::size_t bytes;
  };

  // Also called when the page or its process went away; either way the slot is free again. Of
  // the web process's answer nothing is read: only that it came, for the batch this reply was
  // made for.
  static void on_reply(GObject* view, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
    if (auto* answer =
            webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
      g_object_unref(answer);
    }
    const auto state = reply->state.lock();
    if (!state) {
      return;
    }
    if (reply->page == state->page) {
      state->on_taken(reply->bytes);
    }
    if (reply->slot != no_slot) {
      auto& slot = state->slots[reply->slot];
      slot.busy = false;
      // A slot grown for one oversized message goes back to the usual size.
      if (slot.memory.bytes().size() > delivery_slot_bytes) {
        slot.memory.release();
      }
      state->flush();
    }
  }
};

PageSender::PageSender(WebKitWebView* view, std::function<void(std::size_t)> on_taken)
    : state_(std::make_shared<State>()) {
  state_->view = view;
  state_->on_taken = std::move(on_taken);
}

PageSender::~PageSender() = default;

void PageSender::send(std::span<PageMessage> messages) {
  std::ranges::move(messages, std::back_inserter(state_->waiting));
  state_->flush();
}

void PageSender::drop_waiting() {
  state_->waiting.clear();
  ++state_->page;
}

} // namespace framework::gtk
