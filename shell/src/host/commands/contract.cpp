/*
 * Builds the host-info answer. The host event comes from the contract document when that document
 * is an object with a string "hostEvent"; otherwise it is "toolbar:host". The command list is the
 * built-in one, sorted and with duplicates removed. The app's version is added alongside.
 */
#include "host/commands/contract.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/identity.hpp"
#include "host_contract.hpp"

namespace host {

nlohmann::json host_info(std::string_view contract_text) {
  // Parsed anew on each call; a broken document still gives a full answer.
  const auto document = nlohmann::json::parse(contract_text, nullptr, false);
  std::string host_event = "toolbar:host";
  if (document.is_object()) {
    const auto member = document.find("hostEvent");
    if (member != document.end() && member->is_string()) {
      host_event = member->get<std::string>();
    }
  }

  std::vector<std::string> commands(host_commands.begin(), host_commands.end());
  std::sort(commands.begin(), commands.end());
  // Sorting first lets unique() remove every duplicate, not just neighbouring ones.
  commands.erase(std::unique(commands.begin(), commands.end()), commands.end());

  return nlohmann::json{{"commands", commands},
                        {"crateVersion", std::string(context::app_version)},
                        {"hostEvent", host_event}};
}

nlohmann::json host_info() {
  return host_info(contract_document());
}

} // namespace host
