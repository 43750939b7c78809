// Strict Base64: whatever decodes is the one canonical encoding of its bytes, so encoding the
// result gives the input back; anything else fails with one of the decoder's texts.
#include "fuzz_support.hpp"
#include "text/text.hpp"

namespace {

std::string encode(std::string_view bytes) {
  constexpr std::string_view symbols =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const auto count = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t bits = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      bits = bits << 8 | (k < count ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      out.push_back(k <= count ? symbols[(bits >> (18 - 6 * k)) & 0x3F] : '=');
    }
  }
  return out;
}

bool is_failure_text(std::string_view text) {
  return text.starts_with("Invalid symbol ") || text.starts_with("Invalid last symbol ") ||
         text == "Invalid padding" || text.starts_with("Invalid input length: ");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = fuzz::text_of(data, size);
  const auto decoded = text::decode_base64(input);
  if (decoded) {
    FUZZ_CHECK(encode(*decoded) == input);
  } else {
    FUZZ_CHECK(is_failure_text(decoded.error()));
  }
  // And the other way round: every byte string's encoding decodes to it.
  const auto again = text::decode_base64(encode(input));
  FUZZ_CHECK(again && *again == input);
  return 0;
}
