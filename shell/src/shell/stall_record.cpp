/*
 * Builds the stall record as JSON and writes it atomically to the shared stall path. Records are
 * stamped with this process's pid and boot time so that later calls can tell their own records
 * from those of others. A soft-stall record is removed only when the pid, the "none" action and
 * its time all match the caller's. Once per process, a stall record from another pid or another
 * boot is removed, and so is an old claim record.
 */
#include "shell/stall_record.hpp"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "context/identity.hpp"
#include "records/json_file.hpp"
#include "records/paths.hpp"
#include "shell/state.hpp"
#include "text/text.hpp"

namespace shell {
namespace {

using records::Json;

constexpr double hold_seconds = 600.0;
// The at value travels as a double through JSON, so a 1 ms tolerance is used instead of exact
// equality.
constexpr double soft_at_tolerance = 0.001;
// A boot time that differs by more than half a second belongs to an earlier process that had this
// pid.
constexpr double stale_boot_difference = 0.5;
constexpr double stale_claim_seconds = 900.0;

std::atomic<bool> stale_records_cleared{false};

// Accepts unsigned or non-negative signed integers only. For example, -1 and 3.5 give nothing.
std::optional<std::uint64_t> non_negative_integer(const Json& value) {
  if (value.is_number_unsigned())
    return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

std::uint64_t own_pid() {
  return static_cast<std::uint64_t>(::getpid());
}

double boot_seconds() {
  return static_cast<double>(process_boot_ms.load(std::memory_order_relaxed)) / 1000.0;
}

// A record that is not an object has no members.
const Json* member(const Json& object, const char* name) {
  if (!object.is_object())
    return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

// Any JSON number, integer or not, is read as a double.
std::optional<double> number_member(const Json& object, const char* name) {
  const auto* value = member(object, name);
  if (value == nullptr || !value->is_number())
    return std::nullopt;
  return value->get<double>();
}

// Errors are ignored, so a file that is already gone is fine.
void remove_file(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// A missing or zero pid, or a missing or non-positive boot_at, counts as not stale. Example: same
// pid with boot_at 1000.0 against 1000.3 is kept; against 1000.6 it is removed.
bool is_stale_stall(const Json& record) {
  const auto* pid = member(record, "pid");
  if (const auto value = pid ? non_negative_integer(*pid) : std::nullopt;
      value && *value != 0 && *value != own_pid())
    return true;
  const auto boot_at = number_member(record, "boot_at");
  return boot_at && *boot_at > 0 && std::abs(*boot_at - boot_seconds()) > stale_boot_difference;
}

} // namespace

bool exit_hold_in_force() {
  const char* value = std::getenv("RODADAZIV_OZOZE_DIRE");
  if (value == nullptr)
    return true;
  const auto trimmed = text::trim_white_space(value);
  // The match is case-sensitive, so "FALSE" or "no" leave the hold in force.
  return trimmed != "false" && trimmed != "off" && trimmed != "0";
}

bool write_stall_record(std::string_view stage, std::string_view reason, std::string_view detail,
                        std::string_view install_lock, std::string_view action, double at) {
  Json record{{"action", action},
              {"at", at},
              {"boot_at", boot_seconds()},
              {"detail", detail},
              {"install_lock", install_lock},
              {"pid", own_pid()},
              {"reason", reason},
              {"schema", 1},
              {"stage", stage},
              {"version", context::app_version}};
  // Only an "exit" record carries a deadline, and only while the hold applies.
  if (action == "exit" && exit_hold_in_force())
    record["exit_deadline"] = at + hold_seconds;
  return records::write_json_atomic(records::shell_stall_path(), record);
}

void clear_soft_stall(double at) {
  const auto path = records::shell_stall_path();
  const auto record = records::read_json_file(path);
  if (!record)
    return;
  const auto* pid = member(*record, "pid");
  const auto* action = member(*record, "action");
  const auto recorded_at = number_member(*record, "at");
  // A record rewritten in the meantime, for example as an "exit" record, has another action or
  // time and is kept. Example: recorded 1700.0004 against 1700.0 is within 0.001 and is removed.
  if (pid && non_negative_integer(*pid) == own_pid() && action && *action == "none" &&
      recorded_at && std::abs(*recorded_at - at) <= soft_at_tolerance)
    remove_file(path);
}

void clear_stale_stall() {
  // exchange returns the earlier value, so only the first caller on any thread goes on.
  if (stale_records_cleared.exchange(true))
    return;
  remove_stale_stall_records(concurrency::real_clock());
}

void remove_stale_stall_records(const concurrency::Clock& clock) {
  const auto stall_path = records::shell_stall_path();
  if (const auto record = records::read_json_file(stall_path); record && is_stale_stall(*record))
    remove_file(stall_path);

  const auto claim_path = records::stall_claim_path();
  const auto claim = records::read_json_file(claim_path);
  const auto claimed_at = claim ? number_member(*claim, "at") : std::nullopt;
  // Example: at 1000 with now at 2000 is 1000 s old, over 900, so the claim is removed. A missing
  // or non-positive "at" keeps it.
  if (claimed_at && *claimed_at > 0 &&
      concurrency::seconds_since_epoch(clock.wall_now()) - *claimed_at > stale_claim_seconds)
    remove_file(claim_path);
}

} // namespace shell
