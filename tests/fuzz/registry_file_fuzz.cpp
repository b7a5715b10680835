// Fuzz target for the registry file: the input is the registry, read through
// every lookup (each key's values and subkeys, walked from both roots), then
// changed by one update, which rewrites the file. Nothing may crash, read
// outside a buffer or hang, and the rewritten file must hold every entry the
// lookups saw, plus the change.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "fuzz_files.h"
#include "gv/platform/registry.h"

namespace {

namespace registry = gv::platform::registry;
using registry::Root;

// Every key as its path (names joined by '\\', lower-cased for comparing)
// with its values, lower-cased names too.
using Entries = std::map<std::string, std::map<std::string, std::string>>;

std::string folded(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

void walk(Root root, const std::string& path, Entries& out, std::size_t& budget) {
  if (budget == 0) return;
  --budget;
  auto& values = out[std::string(root == Root::ClassesRoot ? "c:" : "m:") + folded(path)];
  for (const auto& [name, value] : registry::values(root, path)) {
    const auto got = registry::getValue(root, path, name);
    if (!got || *got != value) std::abort();  // values() and getValue() disagree
    values[folded(name)] = value;
  }
  for (const std::string& child : registry::subkeys(root, path)) {
    const std::string childPath = path.empty() ? child : path + "\\" + child;
    if (!registry::keyExists(root, childPath)) std::abort();
    walk(root, childPath, out, budget);
  }
}

Entries entries() {
  Entries out;
  std::size_t budget = 4096;
  walk(Root::ClassesRoot, "", out, budget);
  walk(Root::LocalMachine, "", out, budget);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = gv::fuzz::makeScratchDirectory();
  // Two names in turn: a fresh file never looks like the one read before,
  // whatever its size and time stamp.
  static int turn = 0;
  const std::string path = dir + (++turn % 2 ? "/a.reg" : "/b.reg");
  if (!gv::fuzz::writeInput(path, data, size)) return 0;
  ::setenv("GV_REGISTRY", path.c_str(), 1);

  Entries before = entries();
  const HRESULT hr = registry::update([](registry::Editor& e) {
    e.setValue(Root::ClassesRoot, "gv.Fuzz\\CLSID", "", "{00000000-0000-0000-0000-000000000001}");
    e.deleteTree(Root::LocalMachine, "SOFTWARE");
  });
  if (SUCCEEDED(hr)) {
    // Reading the rewritten file must give what was read, with the change.
    before["c:gv.fuzz"];
    before["c:gv.fuzz\\clsid"][""] = "{00000000-0000-0000-0000-000000000001}";
    for (auto it = before.begin(); it != before.end();) {
      const bool removed = it->first == "m:software" || it->first.rfind("m:software\\", 0) == 0;
      it = removed ? before.erase(it) : std::next(it);
    }
    const Entries after = entries();
    if (before.size() < 4096 && after != before) std::abort();
  }
  ::unlink(path.c_str());
  ::unlink((path + ".lock").c_str());
  return 0;
}
