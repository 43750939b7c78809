#include "framework/gtk/ipc_script.hpp"

#include "framework/framework.hpp"

namespace framework::gtk {
namespace {

// Quotes the text as a JSON string literal, which is also a valid JavaScript string. Indent -1
// keeps it on one line, and invalid UTF-8 is replaced instead of throwing.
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
  // The shell's batch: its messages as JSON text, and the bytes of its channel messages in their
  // order. A handler that throws is reported and spares the messages after its own.
  const deliver = (messagesJson, buffers) => {
    let next = 0;
    for (const message of JSON.parse(messagesJson)) {
      try {
        if (message.kind === "answer") call(message.id, { ok: message.ok, value: JSON.parse(message.json) });
        else if (message.kind === "channel") call(message.id, buffers[next++]);
        else if (message.kind === "event") call(message.id, JSON.parse(message.json));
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

// Fills only the first occurrence of `placeholder`, so the template must hold it; if it is absent,
// `find` gives npos and `std::string::replace` throws out_of_range.
void replace(std::string& text, std::string_view placeholder, const std::string& value) {
  text.replace(text.find(placeholder), placeholder.size(), value);
}

} // namespace

// Each value goes in quoted. For example, the label main becomes the JavaScript string "main" as
// `label` in the frozen `__HOST_IPC__` object.
std::string ipc_init_script(std::string_view label, std::string_view token) {
  std::string script(init_template);
  replace(script, "@TOKEN@", js_text(token));
  replace(script, "@HANDLER@", js_text(ipc_handler_name));
  replace(script, "@LABEL@", js_text(label));
  return script;
}

} // namespace framework::gtk
