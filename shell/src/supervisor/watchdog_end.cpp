/*
 * Reads the shell's stall record and decides whether the just-ended shell's own watchdog wrote it,
 * by its pid, its action and whether it changed since the start.
 */
#include "supervisor/watchdog_end.hpp"

#include <nlohmann/json.hpp>

#include "records/paths.hpp"

namespace supervisor {

StallRecord read_stall_record() {
  return records::read_json_file(records::shell_stall_path());
}

bool ended_by_its_watchdog(pid_t shell, const StallRecord& before_its_start) {
  const auto record = read_stall_record();
  // A missing, non-object or unchanged record counts as no watchdog end.
  if (!record || !record->is_object() || record == before_its_start) {
    return false;
  }
  const auto pid = record->find("pid");
  const auto action = record->find("action");
  return pid != record->end() && pid->is_number_integer() && pid->get<std::int64_t>() == shell &&
         action != record->end() && *action == "exit";
}

} // namespace supervisor
