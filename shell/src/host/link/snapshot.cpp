/*
 * Turns the collector's JSON into a CollectorSnapshot. read_ipc_info builds a new snapshot from
 * the descriptor. read_state_answer and read_bindings_answer update an existing snapshot in place
 * from later answers. Members that are missing or of the wrong type mostly leave the old fields as
 * they were. as_i64 is the integer reader they share, and collector_base_url builds a loopback URL
 * from the stored port.
 */
#include "host/link/snapshot.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

namespace host {

namespace {

using Json = nlohmann::json;

std::optional<std::uint32_t> parse_pid(std::string_view name) {
  // An optional '+' is allowed, then digits only, so "-1" and "1 " are refused. "0" parses here
  // and is refused by the caller.
  if (name.starts_with('+')) {
    name.remove_prefix(1);
  }
  if (name.empty()) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // The bound is checked after each digit, so the value stays below 10 × 2^32 and the uint64
    // arithmetic cannot overflow.
    if (value > std::numeric_limits<std::uint32_t>::max()) {
      return std::nullopt;
    }
  }
  return static_cast<std::uint32_t>(value);
}

} // namespace

std::optional<std::int64_t> as_i64(const Json& value) {
  // An unsigned number above int64 max, such as 9223372036854775808, gives nothing. Floats,
  // booleans and text fail both checks and give nothing too.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) {
    return value.get<std::int64_t>();
  }
  return std::nullopt;
}

std::optional<records::CollectorSnapshot> read_ipc_info(const Json& descriptor) {
  if (!descriptor.is_object()) {
    return std::nullopt;
  }
  const auto port = descriptor.find("port");
  const auto token = descriptor.find("token");
  if (port == descriptor.end() || !port->is_number_integer() || token == descriptor.end() ||
      !token->is_string() || token->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  const auto port_number = as_i64(*port);
  // The port must lie from 1 to 65535 to fit the uint16 field.
  if (!port_number || *port_number < 1 || *port_number > 65535) {
    return std::nullopt;
  }
  records::CollectorSnapshot snapshot;
  snapshot.port = static_cast<std::uint16_t>(*port_number);
  snapshot.token = token->get<std::string>();
  if (const auto contracts = descriptor.find("contracts");
      contracts != descriptor.end() && contracts->is_object()) {
    for (const auto& [name, version] : contracts->items()) {
      // A contract whose version is not an integer is skipped without a word.
      if (const auto number = as_i64(version)) {
        snapshot.contracts.emplace(name, *number);
      }
    }
  }
  if (const auto endpoints = descriptor.find("endpoints");
      endpoints != descriptor.end() && endpoints->is_array()) {
    for (const auto& element : *endpoints) {
      if (element.is_string()) {
        snapshot.endpoints.push_back(element.get<std::string>());
      }
    }
  }
  if (const auto boot_id = descriptor.find("boot_id");
      boot_id != descriptor.end() && boot_id->is_string()) {
    snapshot.boot_id = boot_id->get<std::string>();
  }
  if (const auto generation = descriptor.find("generation"); generation != descriptor.end()) {
    // A generation that is present but not an integer becomes 0.
    snapshot.generation = as_i64(*generation).value_or(0);
  }
  // The other fields are filled in even when this is false. Valid also needs a "/local/state"
  // endpoint and all three contracts.
  snapshot.valid =
      !snapshot.boot_id.empty() &&
      std::ranges::find(snapshot.endpoints, "/local/state") != snapshot.endpoints.end() &&
      snapshot.contracts.contains("chat_read") && snapshot.contracts.contains("contacts_index") &&
      snapshot.contracts.contains("events");
  return snapshot;
}

void read_state_answer(records::CollectorSnapshot& snapshot, const Json& answer) {
  if (!answer.is_object()) {
    return;
  }
  if (const auto boot_id = answer.find("boot_id");
      boot_id != answer.end() && boot_id->is_string() &&
      !boot_id->get_ref<const std::string&>().empty()) {
    snapshot.boot_id = boot_id->get<std::string>();
  }
  if (const auto generation = answer.find("generation"); generation != answer.end()) {
    // Unlike read_ipc_info, a non-integer generation leaves the stored one unchanged.
    if (const auto number = as_i64(*generation)) {
      snapshot.generation = *number;
    }
  }
  if (const auto readiness = answer.find("readiness");
      readiness != answer.end() && readiness->is_object()) {
    // Readiness is replaced as a whole, and any value that is not true reads as false.
    snapshot.readiness.clear();
    for (const auto& [name, ready] : readiness->items()) {
      snapshot.readiness.emplace(name, ready.is_boolean() && ready.get<bool>());
    }
  }
  if (const auto recognize = answer.find("recognize");
      recognize != answer.end() && recognize->is_object()) {
    // Both maps are cleared together, so the epochs only ever hold keys of this answer's
    // "recognize". A record that is not an object is still stored but gets no epoch.
    snapshot.recognize.clear();
    snapshot.recognition_epochs.clear();
    for (const auto& [hwnd, record] : recognize->items()) {
      snapshot.recognize.emplace(hwnd, record);
      if (!record.is_object()) {
        continue;
      }
      if (const auto epoch = record.find("recognitionEpoch");
          epoch != record.end() && epoch->is_string() &&
          !epoch->get_ref<const std::string&>().empty()) {
        snapshot.recognition_epochs.emplace(hwnd, epoch->get<std::string>());
      }
    }
  }
}

void read_bindings_answer(records::CollectorSnapshot& snapshot, const Json& answer) {
  if (!answer.is_object()) {
    return;
  }
  const auto bindings = answer.find("bindings");
  if (bindings == answer.end() || !bindings->is_object()) {
    return;
  }
  // The map is built apart and then moved in. A "bindings" object whose members are all invalid
  // empties the bindings, while a missing or non-object one keeps them.
  std::map<std::uint32_t, std::string> read;
  // Members come in byte order of their names; a later spelling of the same pid wins.
  for (const auto& [name, value] : bindings->items()) {
    const auto pid = parse_pid(name);
    if (!pid || *pid == 0 || !value.is_object()) {
      continue;
    }
    const auto wxid = value.find("wxid");
    if (wxid == value.end() || !wxid->is_string() || wxid->get_ref<const std::string&>().empty()) {
      continue;
    }
    read.insert_or_assign(*pid, wxid->get<std::string>());
  }
  snapshot.bindings = std::move(read);
}

std::string collector_base_url(const records::CollectorSnapshot& snapshot, std::string_view path) {
  return "http://127.0.0.1:" + std::to_string(snapshot.port) + std::string(path);
}

} // namespace host
