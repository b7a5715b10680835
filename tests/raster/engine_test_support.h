// Helpers of the engine tests: a recording progress function and small
// file utilities.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace gv::test {

// Every report made through recordProgress since the last reset.
inline std::vector<std::pair<int, std::string>>& progressReports() {
  static std::vector<std::pair<int, std::string>> reports;
  return reports;
}
inline void recordProgress(int percent, const char* message) {
  progressReports().emplace_back(percent, message ? message : "");
}

}  // namespace gv::test
