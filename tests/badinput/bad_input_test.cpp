/*
 * Makes case labels valid gtest parameter names.
 */
#include "bad_input_test.h"

#include <cctype>

namespace gv::test {

std::string caseName(const std::string& text) {
  std::string name;
  // The cast keeps negative chars within isalnum's domain.
  for (char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

}  // namespace gv::test
