// The registry stand-in: a file-backed tree of keys holding named string
// values, with two roots (classes and local machine).
//
// The file is $GV_REGISTRY when that is set, else the file named by
// useRegistryFile(), else $XDG_DATA_HOME/gv/registry.reg (default
// ~/.local/share/gv/registry.reg). Its text form is the familiar .reg one:
//
//   [HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32]
//   @="/usr/lib/libgvraster.so"
//   "ThreadingModel"="Apartment"
//
// Key and value names compare without regard to ASCII case and keep the case
// they were created with. Paths separate keys with a backslash. Writes take
// an exclusive lock, reread the file, apply the change and replace the file
// atomically (temporary file and rename), so concurrent writers never lose
// each other's changes and readers never see half a file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gv/platform/types.h"

namespace gv::platform::registry {

enum class Root { ClassesRoot, LocalMachine };

// The file in effect for this process.
GV_PLATFORM_API std::string filePath();
// Selects a file when $GV_REGISTRY is unset (the command-line client points
// this at the registry beside it in a build tree).
GV_PLATFORM_API void useRegistryFile(const std::string& path);

// The registry file in effect as it is now: its path and, when it exists,
// its device, inode, size and modification and change times (ns). Every
// write replaces the file, so while the identity stays equal the entries
// do too: what a caller derived from them may be kept until it differs.
struct FileIdentity {
  std::string path;
  bool present = false;
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = 0, modified = 0, changed = 0;
  bool operator==(const FileIdentity&) const = default;
};
// One stat of the file.
GV_PLATFORM_API FileIdentity fileIdentity();

GV_PLATFORM_API bool keyExists(Root root, std::string_view key);
// name "" is the key's default value. std::nullopt when the key or value is absent.
GV_PLATFORM_API std::optional<std::string> getValue(Root root, std::string_view key, std::string_view name = "");
// Immediate subkey names, in the order they were created.
GV_PLATFORM_API std::vector<std::string> subkeys(Root root, std::string_view key);
// Named values of a key as (name, value), the default value under "".
GV_PLATFORM_API std::vector<std::pair<std::string, std::string>> values(Root root, std::string_view key);

// The changes of one write, applied together by update().
class Editor {
 public:
  virtual ~Editor() = default;
  virtual void createKey(Root root, std::string_view key) = 0;
  // Creates the key as needed.
  virtual void setValue(Root root, std::string_view key, std::string_view name, std::string_view value) = 0;
  // Removes the key with all its subkeys and values; absent keys are fine.
  virtual void deleteTree(Root root, std::string_view key) = 0;
};

// Runs edit under the lock and commits what it did. A missing file starts
// empty. Nothing is written, and the file stays as it was, when it exists
// but cannot be read whole (REGDB_E_READREGDB: a directory, a FIFO, an I/O
// error), when it is not a registry file, i.e. does not start with the line
// "GV Registry 1" (REGDB_E_INVALIDVALUE; an empty file is an empty
// registry), or when the new file cannot be written (REGDB_E_WRITEREGDB).
// Readers see such a file as a registry without entries.
GV_PLATFORM_API HRESULT update(const std::function<void(Editor&)>& edit);
// Why the last update() of this thread failed, naming the file; "" after a
// success.
GV_PLATFORM_API std::string lastError();

}  // namespace gv::platform::registry
