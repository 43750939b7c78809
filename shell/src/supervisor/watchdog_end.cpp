#include "supervisor/watchdog_end.hpp"

#include <nlohmann/json.hpp>

#include "records/json_file.hpp"
#include "records/paths.hpp"

namespace supervisor {

bool ended_by_its_watchdog(pid_t shell) {
  const auto record = records::read_json_file(records::shell_stall_path());
  if (!record || !record->is_object()) {
    return false;
  }
  const auto pid = record->find("pid");
  const auto action = record->find("action");
  return pid != record->end() && pid->is_number_integer() && pid->get<std::int64_t>() == shell &&
         action != record->end() && *action == "exit";
}

} // namespace supervisor
