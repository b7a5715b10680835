#include "world_file.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "gv/platform/file_io.h"
#include "input_file.h"

namespace gv::picture {
namespace {

// "%.14f\n" without the locale's decimal point.
std::string fixed14(double value) {
  char text[512];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 14);
  if (end.ec != std::errc()) return "0.00000000000000\n";
  return std::string(text, end.ptr) + "\n";
}

// A token as atof reads it: its longest leading decimal number; none when
// it does not start with one (atof's 0 would be a value nobody wrote).
std::optional<double> tokenValue(std::string_view token) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  double value = 0;
  const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
  if (result.ec != std::errc()) return std::nullopt;
  return value;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

constexpr int64_t kWorldFileLimit = int64_t{1} << 20;
// Long enough for every number writeWorldFile writes ("%.14f" of the
// largest double is 324 characters), so a file written is read back whole.
constexpr std::size_t kTokenLimit = 512;

}  // namespace

std::string worldFileName(const std::string& imageName, const std::string& extension) {
  const std::size_t separator = imageName.find_last_of("/\\");
  const std::size_t dot = imageName.find_last_of('.');
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return imageName + extension;
  return imageName.substr(0, dot) + extension;
}

bool writeWorldFile(const std::string& path, const Georeference& g, int32_t height, const std::string& imageName) {
  gv::platform::ReplacingFile out;
  if (!out.create(path)) return false;
  out.write(fixed14(g.dX));
  out.write(fixed14(0.0));
  out.write(fixed14(0.0));
  out.write(fixed14(-g.dY));
  out.write(fixed14(g.xllCenter));
  out.write(fixed14(g.yllCenter + (height - 1) * g.dY));
  out.write("[gvImageCom]\n");
  out.write("ImageFile " + imageName + "\n");
  return out.commit();
}

std::optional<Georeference> readWorldFile(const std::string& path, int32_t height) {
  std::string text;
  if (!readWholeFile(path, text, kWorldFileLimit)) return std::nullopt;
  double values[6];
  int found = 0;
  std::size_t pos = 0;
  while (found < 6) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    if (pos == text.size()) return std::nullopt;
    const std::size_t start = pos;
    while (pos < text.size() && !isBlank(text[pos])) ++pos;
    // A longer token is read by its first characters.
    const std::size_t length = pos - start < kTokenLimit ? pos - start : kTokenLimit;
    const std::optional<double> value = tokenValue(std::string_view(text).substr(start, length));
    if (!value) return std::nullopt;
    values[found++] = *value;
  }
  for (double v : values)
    if (!std::isfinite(v)) return std::nullopt;
  // A pixel of no width or height places nothing.
  if (values[0] == 0 || values[3] == 0) return std::nullopt;
  Georeference g;
  g.dX = values[0];
  g.dY = -values[3];
  g.xllCenter = values[4];
  g.yllCenter = values[5] - (height - 1) * g.dY;
  // The lower-left centre lies height - 1 cells below the top-left one,
  // which for a tall image can be beyond any double.
  if (!std::isfinite(g.yllCenter)) return std::nullopt;
  return g;
}

}  // namespace gv::picture
