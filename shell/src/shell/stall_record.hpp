// The stall record "shell_stall.json" in the per-user folder, which tells the installer why the
// shell stalled or ended, and the removal of records that no longer speak for this process.
#pragma once

#include <string_view>

#include "sync/clock.hpp"

namespace shell {

// The exit waits 600 s unless "RODADAZIV_OZOZE_DIRE", trimmed, is "false", "off" or "0".
bool exit_hold_in_force();

// Writes the record atomically; an "exit" record made while the hold is in force also carries
// its "exit_deadline". True when it was written.
bool write_stall_record(std::string_view stage, std::string_view reason, std::string_view detail,
                        std::string_view install_lock, std::string_view action, double at);

// Removes the record only while it is still this process's soft-stall record made at `at`.
void clear_soft_stall(double at);

// Only the first call acts: see `remove_stale_stall_records`.
void clear_stale_stall();

// Removes a stall record of another process or of an earlier process with this id, and a claim
// record older than 900 s. Unreadable records stay.
void remove_stale_stall_records(const concurrency::Clock& clock);

} // namespace shell
