#include "table_names.h"

#include <strings.h>
#include <sys/stat.h>

namespace gv::table::dbase {
namespace {

// The name without its extension: the part before the last '.' of the last
// component (a leading '.' of a hidden file's name is no extension).
std::string stem(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot <= start) return name;
  return name.substr(0, dot);
}

bool endsWithCaseless(const std::string& name, const char* suffix, std::size_t length) {
  return name.size() > length && strcasecmp(name.c_str() + name.size() - length, suffix) == 0;
}

}  // namespace

bool pathExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::string tableFileOf(const std::string& name) {
  if (endsWithCaseless(name, ".dbf", 4)) return name;
  const std::string base = stem(name);
  const std::string lower = base + ".dbf";
  if (!pathExists(lower) && pathExists(base + ".DBF")) return base + ".DBF";
  return lower;
}

std::string codePageFileOf(const std::string& tableFile) {
  const std::string base = stem(tableFile);
  const std::string lower = base + ".cpg";
  if (!pathExists(lower) && pathExists(base + ".CPG")) return base + ".CPG";
  return lower;
}

}  // namespace gv::table::dbase
