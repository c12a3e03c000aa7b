#pragma once
// SHA-256 (FIPS 180-4), for fingerprints of what was written to a chip.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace burnwell {

class Sha256 {
 public:
  Sha256();
  void update(const uint8_t* data, size_t size);
  void update(const std::string& bytes) { update(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }
  // The digest; the object is spent afterwards.
  std::array<uint8_t, 32> finish();
  // The digest as 64 lower-case hex digits.
  std::string finishHex();

 private:
  void block(const uint8_t* p);
  std::array<uint32_t, 8> m_h;
  std::array<uint8_t, 64> m_buf{};
  size_t m_used = 0;
  uint64_t m_bits = 0;
};

}  // namespace burnwell
