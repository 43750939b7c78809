#include "framework/gtk/ipc_script.hpp"

#include <glib.h>

#include <span>
#include <utility>

namespace framework::gtk {
namespace {

std::string js_text(std::string_view text) {
  return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Placeholders: @LABEL@, @TOKEN@, @HANDLER@ (each a JSON string).
constexpr std::string_view init_template = R"JS((() => {
  if (window.top !== window || location.protocol !== "app:" || location.host !== "localhost") {
    return;
  }
  const token = @TOKEN@;
  const port = window.webkit.messageHandlers[@HANDLER@];
  const callbacks = new Map();
  let nextId = 1;
  const transformCallback = (callback, once = false) => {
    const id = nextId++;
    callbacks.set(id, { callback, once });
    return id;
  };
  const unregisterCallback = (id) => {
    callbacks.delete(id);
  };
  const call = (id, message) => {
    const entry = callbacks.get(id);
    if (entry === undefined) return;
    if (entry.once) callbacks.delete(id);
    entry.callback(message);
  };
  const invoke = (cmd, args = {}) =>
    new Promise((resolve, reject) => {
      const id = transformCallback((answer) => (answer.ok ? resolve : reject)(answer.value), true);
      let text;
      try {
        // Token and id go on a line of their own, so that the shell can answer a call whose
        // arguments it cannot read (a lone surrogate, nesting too deep).
        text = JSON.stringify({ token, id }) + "\n" + JSON.stringify({ cmd, args });
      } catch (error) {
        unregisterCallback(id);
        reject(error);
        return;
      }
      port.postMessage(text);
    });
  const bytes = Uint8Array.fromBase64
    ? (base64) => Uint8Array.fromBase64(base64).buffer
    : (base64) => {
        const binary = atob(base64);
        const out = new Uint8Array(binary.length);
        for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
        return out.buffer;
      };
  const deliverOne = (message) => {
    if (message.kind === "answer") call(message.id, { ok: message.ok, value: JSON.parse(message.json) });
    else if (message.kind === "channel") call(message.id, bytes(message.base64));
    else if (message.kind === "event") call(message.id, JSON.parse(message.json));
  };
  // A handler that throws is reported and spares the messages after its own.
  const deliver = (messages) => {
    for (const message of messages) {
      try {
        deliverOne(message);
      } catch (error) {
        setTimeout(() => {
          throw error;
        });
      }
    }
  };
  Object.defineProperty(window, "__HOST_IPC__", {
    value: Object.freeze({ label: @LABEL@, invoke, transformCallback, unregisterCallback, __deliver: deliver }),
  });
})();
)JS";

// Channel bytes that one script carries at most (more when a single message is larger).
constexpr std::size_t script_channel_bytes = 1 << 20;
constexpr std::string_view script_head = "window.__HOST_IPC__.__deliver([";
constexpr std::string_view script_tail = "])";

// Writes messages into scripts of about `script_channel_bytes` each.
class DeliveryScripts {
public:
  // An answer or an event.
  void add(const PageMessage& message) {
    const auto id = std::to_string(message.id);
    if (message.kind == PageMessage::Kind::answer) {
      item(R"({"kind":"answer","id":)" + id + R"(,"ok":)" + (message.ok ? "true" : "false") +
           R"(,"json":)" + js_text(message.data) + "}");
    } else {
      item(R"({"kind":"event","id":)" + id + R"(,"json":)" + js_text(message.data) + "}");
    }
  }

  // Messages of one channel, in order, as one message of their bytes together.
  void add_channel(std::uint64_t id, std::span<const PageMessage> run) {
    if (channel_bytes_ >= script_channel_bytes) {
      close_script();
    }
    item(R"({"kind":"channel","id":)" + std::to_string(id) + R"(,"base64":")");
    std::size_t total = 0;
    for (const auto& message : run) {
      total += message.data.size();
    }
    const auto start = current_.size();
    // Encoded in place, without a copy of the bytes or of their text.
    current_.resize_and_overwrite(start + (total / 3 + 1) * 4 + 4, [&](char* out, std::size_t) {
      gint state = 0;
      gint save = 0;
      gsize written = 0;
      for (const auto& message : run) {
        written +=
            g_base64_encode_step(reinterpret_cast<const guchar*>(message.data.data()),
                                 message.data.size(), FALSE, out + start + written, &state, &save);
      }
      written += g_base64_encode_close(FALSE, out + start + written, &state, &save);
      return start + written;
    });
    current_ += "\"}";
    channel_bytes_ += total;
  }

  std::vector<std::string> finish() {
    close_script();
    return std::move(scripts_);
  }

private:
  void item(const std::string& text) {
    if (current_.empty()) {
      current_ = script_head;
    } else {
      current_ += ',';
    }
    current_ += text;
  }

  void close_script() {
    if (current_.empty()) {
      return;
    }
    current_ += script_tail;
    scripts_.push_back(std::exchange(current_, {}));
    channel_bytes_ = 0;
  }

  std::vector<std::string> scripts_;
  std::string current_;
  std::size_t channel_bytes_ = 0;
};

void replace(std::string& text, std::string_view placeholder, const std::string& value) {
  text.replace(text.find(placeholder), placeholder.size(), value);
}

} // namespace

std::string ipc_init_script(std::string_view label, std::string_view token) {
  std::string script(init_template);
  replace(script, "@TOKEN@", js_text(token));
  replace(script, "@HANDLER@", js_text(ipc_handler_name));
  replace(script, "@LABEL@", js_text(label));
  return script;
}

std::vector<std::string> delivery_scripts(const std::vector<PageMessage>& messages) {
  DeliveryScripts scripts;
  for (std::size_t first = 0; first < messages.size();) {
    const auto& message = messages[first];
    if (message.kind != PageMessage::Kind::channel) {
      scripts.add(message);
      ++first;
      continue;
    }
    auto last = first + 1;
    auto bytes = message.data.size();
    while (last < messages.size() && messages[last].kind == PageMessage::Kind::channel &&
           messages[last].id == message.id &&
           bytes + messages[last].data.size() <= script_channel_bytes) {
      bytes += messages[last].data.size();
      ++last;
    }
    scripts.add_channel(message.id, std::span(messages).subspan(first, last - first));
    first = last;
  }
  return scripts.finish();
}

} // namespace framework::gtk
