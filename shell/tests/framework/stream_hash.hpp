#pragma once

#include <cstdint>
#include <string>
#include <vector>

// 32-bit FNV-1a over the pieces in order, as the test pages compute it over the bytes they get.
inline std::uint32_t fnv1a(const std::vector<std::string>& pieces) {
  std::uint32_t hash = 0x811c9dc5;
  for (const auto& piece : pieces) {
    for (const auto byte : piece) {
      hash = (hash ^ static_cast<unsigned char>(byte)) * 16777619u;
    }
  }
  return hash;
}
