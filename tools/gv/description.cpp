#include "description.h"

#include <cmath>
#include <cstdio>

namespace gv::cli {

// A number in its shortest round-trip text, in the precision it has (a
// float cell as a float). JSON has no NaN or infinities: there they become
// the strings "NaN", "Infinity" and "-Infinity", as gdalinfo writes them.
std::string numberText(double value, gvDataType type, bool json) {
  if (!std::isfinite(value)) {
    const char* word = std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
    return json ? std::string("\"") + word + "\"" : word;
  }
  switch (type) {
    case gvFloat: return shortest(static_cast<float>(value));
    case gvShort:
    case gvLong: return shortest(static_cast<long long>(value));
    default: return shortest(value);
  }
}

std::string variantNumber(const VARIANT& v, bool json) {
  switch (v.vt) {
    case VT_I2: return shortest(static_cast<int>(v.iVal));
    case VT_I4: return shortest(static_cast<long>(v.lVal));
    case VT_R4: return numberText(v.fltVal, gvFloat, json);
    case VT_R8: return numberText(v.dblVal, gvDouble, json);
    default: return json ? "null" : "?";
  }
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);  // UTF-8 passes through
        }
    }
  }
  return out + "\"";
}

void Description::print(bool json) const {
  if (json) {
    std::printf("{");
    for (size_t i = 0; i < items.size(); ++i)
      std::printf("%s\"%s\": %s", i ? ", " : "", items[i].key.c_str(), items[i].json.c_str());
    std::printf("}\n");
    return;
  }
  for (const Item& item : items) std::printf("%-12s %s\n", (item.label + ":").c_str(), item.text.c_str());
}

}  // namespace gv::cli
