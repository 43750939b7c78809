#include "recognition.hpp"

#include <chrono>

namespace dev_collector {

nlohmann::json succeeded_payload(const ChatRecognition& chat, std::int64_t seq,
                                 std::int64_t t0_ms) {
  return {{"hwnd", chat.hwnd},
          {"pid", chat.pid},
          {"account", chat.account},
          {"seq", seq},
          {"recognitionEpoch", chat.epoch},
          {"state", "succeeded"},
          {"title", chat.title},
          {"isGroup", false},
          {"wxid", chat.wxid},
          {"lookup", "ok"},
          {"t0", t0_ms},
          {"reason", chat.reason}};
}

void announce_recognition(CollectorPeer& peer, const ChatRecognition& chat, std::int64_t seq) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto payload = succeeded_payload(
      chat, seq, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  // The state keeps the window's last read as the collector does, so that a sidebar that
  // starts anew can be told it again without a new event.
  peer.set_recognize({{std::to_string(chat.hwnd),
                       {{"account", chat.account},
                        {"pid", chat.pid},
                        {"recognitionEpoch", chat.epoch},
                        {"seq", seq},
                        {"state", "ok"},
                        {"title", chat.title},
                        {"wxid", chat.wxid}}}});
  peer.push_event("recognize.succeeded", payload);
}

} // namespace dev_collector
