// What the collector reports when it has read a chat window: the window's recognition record in
// "/local/state" and a "recognize.succeeded" event naming the chat partner.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "collector_peer.hpp"

namespace dev_collector {

struct ChatRecognition {
  std::int64_t hwnd = 0;
  std::uint32_t pid = 0;
  std::string account; // the chat account the window's process is bound to
  std::string epoch;   // fixed for the life of the window's recognition
  std::string wxid;    // the chat partner
  std::string title;   // the chat title as the window shows it
  std::string reason = "poll";
};

nlohmann::json succeeded_payload(const ChatRecognition& chat, std::int64_t seq, std::int64_t t0_ms);

// Records the window's read in the state and appends the event with sequence number `seq`.
void announce_recognition(CollectorPeer& peer, const ChatRecognition& chat, std::int64_t seq);

} // namespace dev_collector
