// NMEA 0183 sentences for the GPS tests: "$" + body + "*" + the XOR checksum + CR LF.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace nivalo {

namespace testing_support {

inline std::string NmeaSentence(std::string_view body, bool lowerCaseChecksum = false) {
  uint8_t x = 0;
  for (char c : body) x ^= uint8_t(c);
  char sum[4];
  std::snprintf(sum, sizeof sum, lowerCaseChecksum ? "%02x" : "%02X", x);
  return "$" + std::string(body) + "*" + sum + "\r\n";
}

}  // namespace testing_support

}  // namespace nivalo
