// Reading the small files that other programs (or other users' links) may put in our way.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace records {

// Far larger than any per-user file or whitelist the shell reads.
inline constexpr std::size_t small_file_limit = 4 * 1024 * 1024;

enum class FileReadFailure { not_found, unreadable };

// The bytes of the regular file at `path` (links followed), when it holds at most `limit` bytes.
// A FIFO, device, socket or folder there is `unreadable` at once: nothing is opened in a way
// that could block, and nothing is read beyond the limit.
std::expected<std::string, FileReadFailure> read_regular_file(const std::filesystem::path& path,
                                                              std::size_t limit = small_file_limit);

} // namespace records
