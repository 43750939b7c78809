/*
 * Decodes standard base64 with required padding in two passes, first the full quads before the
 * final group straight into bytes, then the final group with its checks; the first fault found
 * returns an error text with the byte value and offset.
 */
#include "text/text.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace text {

namespace {

constexpr std::uint8_t invalid = 0xFF;
constexpr char pad = '=';

constexpr std::array<std::uint8_t, 256> make_alphabet() {
  std::array<std::uint8_t, 256> table{};
  table.fill(invalid);
  constexpr std::string_view symbols =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < symbols.size(); ++i)
    table[static_cast<unsigned char>(symbols[i])] = static_cast<std::uint8_t>(i);
  return table;
}
constexpr auto alphabet = make_alphabet();

std::uint8_t value_of(char c) {
  return alphabet[static_cast<unsigned char>(c)];
}

std::string invalid_symbol(char c, std::size_t offset) {
  return "Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) + ", offset " +
         std::to_string(offset) + ".";
}

void append_bytes(std::string& out, std::uint32_t bits, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    out.push_back(static_cast<char>((bits >> (16 - 8 * i)) & 0xFF));
}

} // namespace

// The error rules (which fault is reported first, and at which offset) follow the common strict
// decoder whose messages these are: the quads before the final group are decoded in order, then
// the final group (the last complete quad, or the 1-3 bytes after the last complete quad) is
// checked for padding, length and unused bits.
std::expected<std::string, std::string> decode_base64(std::string_view encoded) {
  const auto length = encoded.size();
  const auto remainder = length % 4;
  // One symbol past the last quad that lies outside the alphabet is reported before any fault
  // earlier in the text.
  if (remainder == 1 && encoded.back() != pad && value_of(encoded.back()) == invalid)
    return std::unexpected(invalid_symbol(encoded.back(), length - 1));

  // Length 8 gives body 4, so the second quad is the final group; length 10 gives body 8 and a
  // two-byte final group; length 0 gives body 0.
  const auto body_length = length - remainder - (remainder == 0 && length >= 4 ? 4 : 0);
  std::string out;
  out.reserve(length / 4 * 3);
  for (std::size_t quad = 0; quad < body_length; quad += 4) {
    std::uint32_t bits = 0;
    for (std::size_t i = quad; i < quad + 4; ++i) {
      const auto value = value_of(encoded[i]);
      if (value == invalid)
        return std::unexpected(invalid_symbol(encoded[i], i));
      bits = bits << 6 | value;
    }
    append_bytes(out, bits, 3);
  }

  std::size_t symbols = 0;
  std::size_t pads = 0;
  std::size_t first_pad = 0;
  char last_symbol = 0;
  std::uint32_t bits = 0;
  for (std::size_t i = body_length; i < length; ++i) {
    const char c = encoded[i];
    if (c == pad) {
      // A pad among the first two symbols of the final group is reported at its own offset.
      if (i - body_length < 2)
        return std::unexpected(invalid_symbol(c, i));
      if (pads++ == 0)
        first_pad = i;
      continue;
    }
    // A symbol after a pad reports the first pad's offset instead.
    if (pads > 0)
      return std::unexpected(invalid_symbol(pad, first_pad));
    const auto value = value_of(c);
    if (value == invalid)
      return std::unexpected(invalid_symbol(c, i));
    last_symbol = c;
    // Symbols fill the 24-bit group from the top, at shifts 18, 12, 6, 0.
    bits |= static_cast<std::uint32_t>(value) << (18 - 6 * symbols);
    ++symbols;
  }
  // Empty input skips this and ends with an empty result; otherwise one symbol cannot make a byte.
  if (length > 0 && symbols < 2)
    return std::unexpected("Invalid input length: " + std::to_string(body_length + symbols));
  // Unpadded final groups fail here: two symbols and no pads leave 2 % 4 = 2.
  if ((pads + symbols) % 4 != 0)
    return std::unexpected(std::string("Invalid padding"));

  const auto whole_bytes = symbols * 6 / 8;
  // Two symbols (12 bits) make one byte, so the mask is (1<<16)-1 and the symbols' low 4 bits must
  // be zero; three make two bytes with 2 unused bits.
  const std::uint32_t unused_bits = (1u << (24 - 8 * whole_bytes)) - 1;
  if ((bits & unused_bits) != 0)
    return std::unexpected("Invalid last symbol " +
                           std::to_string(static_cast<unsigned char>(last_symbol)) + ", offset " +
                           std::to_string(body_length + symbols - 1) + ".");
  append_bytes(out, bits, whole_bytes);
  return out;
}

} // namespace text
