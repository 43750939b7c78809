#include "supervisor/watchdog_end.hpp"

#include <nlohmann/json.hpp>

#include "records/json_file.hpp"
#include "records/paths.hpp"

namespace supervisor {

bool ended_by_its_watchdog(pid_t shell, std::chrono::system_clock::time_point started) {
  const auto record = records::read_json_file(records::shell_stall_path());
  if (!record || !record->is_object()) {
    return false;
  }
  const auto pid = record->find("pid");
  const auto action = record->find("action");
  const auto at = record->find("at");
  const double started_at = std::chrono::duration<double>(started.time_since_epoch()).count();
  return pid != record->end() && pid->is_number_integer() && pid->get<std::int64_t>() == shell &&
         action != record->end() && *action == "exit" && at != record->end() && at->is_number() &&
         at->get<double>() >= started_at;
}

} // namespace supervisor
