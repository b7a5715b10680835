/*
 * Walks the registry for candidate directories and tests whether one holds the grid library's
 * files. Both the test and the loader build their paths with fileInDirectory, so they look at the
 * same files.
 */
#include "esri_locate.h"

#include <deque>
#include <filesystem>
#include <system_error>

#include "gv/platform/registry.h"

namespace gv::raster::esri {

namespace {

bool equalsIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
  }
  // Both texts must end together; otherwise "PATHS" would match "PATH".
  return i == a.size() && b[i] == '\0';
}

}  // namespace

std::vector<std::string> installationDirectories() {
  namespace registry = gv::platform::registry;
  std::vector<std::string> found;
  std::deque<std::string> pending{"software\\esri"};
  while (!pending.empty()) {
    // The key is moved out before the pop, which destroys the front element; the loops below still
    // need it.
    const std::string key = std::move(pending.front());
    pending.pop_front();
    for (const auto& [name, text] : registry::values(registry::Root::LocalMachine, key)) {
      if (equalsIgnoringCase(name, "PATH")) found.push_back(text);
    }
    for (const auto& sub : registry::subkeys(registry::Root::LocalMachine, key)) {
      pending.push_back(key + "\\" + sub);
    }
  }
  return found;
}

std::string fileInDirectory(const std::string& dir, const char* file) {
  if (dir.empty()) return file;
  const char last = dir.back();
  // The trailing separator is replaced by '/': "/opt/esri\" gives "/opt/esri/avbase.dll", and "/"
  // gives "/avbase.dll".
  if (last == '/' || last == '\\') return dir.substr(0, dir.size() - 1) + "/" + file;
  return dir + "/" + file;
}

bool holdsGridLibrary(const std::string& dir) {
  // An empty dir would test bare names against the working directory.
  if (dir.empty()) return false;
  for (const char* file : {"avgridio.dll", "avfeat.dll", "avbase.dll"}) {
    // With an error code, an unreadable path counts as no file instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fileInDirectory(dir, file), ec)) return false;
  }
  return true;
}

}  // namespace gv::raster::esri
