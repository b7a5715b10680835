// The registry stand-in: a tree of keys kept in one text file.
#include "gv/platform/registry.h"

#include "gv/platform/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

namespace gv::platform::registry {
namespace {

using gv::platform::ReplacingFile;

constexpr std::string_view kFileMagic = "GV Registry 1";
constexpr std::string_view kClassesRootName = "HKEY_CLASSES_ROOT";
constexpr std::string_view kLocalMachineName = "HKEY_LOCAL_MACHINE";
// Keys nest at most this deep below a root (the depth Windows allows). The
// tree is written and freed recursively, so a file nesting far deeper would
// overflow the stack of every process that reads the registry.
constexpr std::size_t kMaxKeyDepth = 512;

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Case-blind hashing to go with sameName.
struct NameHash {
  std::size_t operator()(std::string_view name) const noexcept {
    std::size_t h = 14695981039346656037ull;
    for (char c : name) {
      unsigned char x = static_cast<unsigned char>(c);
      if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
      h = (h ^ x) * 1099511628211ull;
    }
    return h;
  }
};
struct SameName {
  bool operator()(std::string_view a, std::string_view b) const noexcept { return sameName(a, b); }
};

struct Key {
  std::string name;
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::unique_ptr<Key>> children;  // in the order they were made
  // Children by name once there are more than a few (CLSID holds one per
  // registered class: searched in a row, reading a file of n classes took
  // n^2 / 2 comparisons). The names it holds are the children's own.
  std::unique_ptr<std::unordered_map<std::string_view, Key*, NameHash, SameName>> byName;
  static constexpr std::size_t kIndexedFrom = 16;

  Key* child(std::string_view childName) const {
    if (byName) {
      const auto it = byName->find(childName);
      return it == byName->end() ? nullptr : it->second;
    }
    for (const auto& c : children)
      if (sameName(c->name, childName)) return c.get();
    return nullptr;
  }
  Key& childOrCreate(std::string_view childName) {
    if (Key* c = child(childName)) return *c;
    children.push_back(std::make_unique<Key>());
    Key& made = *children.back();
    made.name = std::string(childName);
    if (byName) {
      byName->emplace(made.name, &made);
    } else if (children.size() >= kIndexedFrom) {
      byName = std::make_unique<std::unordered_map<std::string_view, Key*, NameHash, SameName>>();
      byName->reserve(children.size() * 2);
      for (const auto& c : children) byName->emplace(c->name, c.get());
    }
    return made;
  }
  void setValue(std::string_view valueName, std::string_view value) {
    for (auto& [n, v] : values)
      if (sameName(n, valueName)) {
        v = std::string(value);
        return;
      }
    values.emplace_back(std::string(valueName), std::string(value));
  }
  void removeChild(std::string_view childName) {
    const Key* gone = child(childName);
    if (!gone) return;
    if (byName) byName->erase(gone->name);
    for (auto it = children.begin(); it != children.end(); ++it)
      if (it->get() == gone) {
        children.erase(it);
        return;
      }
  }
};

struct Tree {
  Key classesRoot;
  Key localMachine;
  Key& root(Root r) { return r == Root::ClassesRoot ? classesRoot : localMachine; }
};

std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

const Key* findKey(const Tree& tree, Root root, std::string_view path) {
  const Key* key = root == Root::ClassesRoot ? &tree.classesRoot : &tree.localMachine;
  for (std::string_view part : splitPath(path)) {
    key = key->child(part);
    if (!key) return nullptr;
  }
  return key;
}

// --- text form ---------------------------------------------------------

void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  out += '"';
}

// Reads a quoted string starting at text[pos] == '"'; pos ends after the
// closing quote. False when the string does not close.
bool readQuoted(std::string_view text, size_t& pos, std::string& out) {
  out.clear();
  if (pos >= text.size() || text[pos] != '"') return false;
  for (++pos; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c == '\\' && pos + 1 < text.size()) {
      char e = text[++pos];
      out += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    } else {
      out += c;
    }
  }
  return false;
}

void serializeKey(std::string& out, const Key& key, const std::string& path) {
  out += '[';
  out += path;
  out += "]\n";
  for (const auto& [name, value] : key.values) {
    if (name.empty()) {
      out += '@';
    } else {
      appendQuoted(out, name);
    }
    out += '=';
    appendQuoted(out, value);
    out += '\n';
  }
  out += '\n';
  for (const auto& c : key.children) serializeKey(out, *c, path + "\\" + c->name);
}

std::string serialize(const Tree& tree) {
  std::string out(kFileMagic);
  out += "\n\n";
  serializeKey(out, tree.classesRoot, std::string(kClassesRootName));
  serializeKey(out, tree.localMachine, std::string(kLocalMachineName));
  return out;
}

// True when text is a registry file: it starts with the magic line. An
// empty file is an empty registry (there is nothing in it to lose).
bool isRegistryText(std::string_view text) {
  if (text.empty()) return true;
  if (text.substr(0, kFileMagic.size()) != kFileMagic) return false;
  const std::string_view rest = text.substr(kFileMagic.size());
  return rest.empty() || rest.front() == '\n' || rest.substr(0, 2) == "\r\n";
}

// Unknown lines are skipped: a damaged entry loses that entry, not the file.
// A key nested deeper than kMaxKeyDepth is such an entry.
// The text must be a registry (isRegistryText).
Tree parse(std::string_view text) {
  Tree tree;
  Key* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      auto parts = splitPath(line.substr(1, line.size() - 2));
      current = nullptr;
      if (parts.empty() || parts.size() > kMaxKeyDepth + 1) continue;
      Key* key = nullptr;
      if (sameName(parts[0], kClassesRootName)) key = &tree.classesRoot;
      if (sameName(parts[0], kLocalMachineName)) key = &tree.localMachine;
      if (!key) continue;
      for (size_t i = 1; i < parts.size(); ++i) key = &key->childOrCreate(parts[i]);
      current = key;
      continue;
    }
    if (!current) continue;
    std::string name, value;
    size_t p = 0;
    if (line.front() == '@') {
      p = 1;
    } else if (!readQuoted(line, p, name)) {
      continue;
    }
    if (p >= line.size() || line[p] != '=') continue;
    ++p;
    if (!readQuoted(line, p, value)) continue;
    current->setValue(name, value);
  }
  return tree;
}

// --- file handling -----------------------------------------------------

std::mutex gMutex;
std::string gSelectedFile;

struct Cache {
  FileIdentity identity;
  std::shared_ptr<const Tree> tree;
};
Cache gCache;

std::string currentPathLocked() {
  if (const char* env = std::getenv("GV_REGISTRY"); env && *env) return env;
  if (!gSelectedFile.empty()) return gSelectedFile;
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/share";
  } else {
    base = "/tmp";
  }
  return base + "/gv/registry.reg";
}

enum class FileState { Read, Missing, Unreadable, NotRegistry };

// Reads and parses the registry file. Only a file that does not exist is an
// empty registry; anything that cannot be read whole (a directory, a FIFO,
// an I/O error) or is not a registry is reported, so that nobody writes an
// empty tree over it.
FileState readRegistry(const std::string& path, Tree& tree, std::string* why = nullptr) {
  const auto unreadable = [why](const char* reason) {
    if (why) *why = reason;
    return FileState::Unreadable;
  };
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? FileState::Missing : unreadable(std::strerror(errno));
  struct stat info {};
  std::string text;
  const char* failure = nullptr;
  if (::fstat(fd, &info) != 0) {
    failure = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    failure = S_ISDIR(info.st_mode) ? "is a directory" : "not a regular file";
  } else {
    // The first line decides before anything large is read or allocated.
    char head[kFileMagic.size() + 2];
    const size_t headSize = std::min(sizeof head, static_cast<size_t>(info.st_size));
    if (gv::platform::preadFull(fd, head, headSize, 0) != headSize) {
      failure = "read error";
    } else if (!isRegistryText(std::string_view(head, headSize))) {
      ::close(fd);
      return FileState::NotRegistry;
    } else {
      try {
        text.resize(static_cast<size_t>(info.st_size));
        if (gv::platform::preadFull(fd, text.data(), text.size(), 0) != text.size()) failure = "read error";
      } catch (const std::bad_alloc&) {
        failure = "too large";
      }
    }
  }
  ::close(fd);
  if (failure) return unreadable(failure);
  if (!isRegistryText(text)) return FileState::NotRegistry;
  tree = parse(text);
  return FileState::Read;
}

thread_local std::string tLastError;

HRESULT fail(HRESULT hr, std::string text) {
  tLastError = std::move(text);
  return hr;
}

// The refusal for a file that cannot be used, S_OK for one that can.
HRESULT refusal(FileState state, const std::string& path, const std::string& why) {
  switch (state) {
    case FileState::Unreadable:
      return fail(REGDB_E_READREGDB, path + ": cannot read the registry file (" + why + "); nothing was written");
    case FileState::NotRegistry:
      return fail(REGDB_E_INVALIDVALUE, path + ": not a registry file (its first line is not \"" +
                                            std::string(kFileMagic) + "\"); nothing was written");
    default:
      return S_OK;
  }
}

FileIdentity identityLocked() {
  FileIdentity identity;
  identity.path = currentPathLocked();
  struct stat info {};
  if (::stat(identity.path.c_str(), &info) != 0) return identity;
  const auto ns = [](const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  identity.present = true;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::int64_t>(info.st_size);
  identity.modified = ns(info.st_mtim);
  identity.changed = ns(info.st_ctim);
  return identity;
}

// The tree as the file holds it now; reparsed only when the file changed.
std::shared_ptr<const Tree> snapshot() {
  std::lock_guard lock(gMutex);
  FileIdentity identity = identityLocked();
  if (gCache.tree && gCache.identity == identity) return gCache.tree;
  // A file that cannot be read or is not a registry holds no entries.
  auto tree = std::make_shared<Tree>();
  if (identity.present) readRegistry(identity.path, *tree);
  gCache.identity = std::move(identity);
  gCache.tree = tree;
  return tree;
}

bool makeParentDirectories(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string dir = path.substr(0, slash);
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Complete new content in a temporary beside the target, then rename: a
// reader sees the old file or the new one, never a part.
bool replaceFile(const std::string& path, const std::string& text) {
  ReplacingFile out;
  if (!out.create(path)) return false;
  out.write(text);
  return out.commit();
}

class TreeEditor final : public Editor {
 public:
  explicit TreeEditor(Tree& tree) : tree_(tree) {}
  void createKey(Root root, std::string_view key) override { locate(root, key); }
  void setValue(Root root, std::string_view key, std::string_view name, std::string_view value) override {
    locate(root, key).setValue(name, value);
  }
  void deleteTree(Root root, std::string_view key) override {
    auto parts = splitPath(key);
    if (parts.empty()) return;  // a root itself is never removed
    Key* parent = &tree_.root(root);
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      parent = parent->child(parts[i]);
      if (!parent) return;
    }
    parent->removeChild(parts.back());
  }

 private:
  Key& locate(Root root, std::string_view key) {
    Key* k = &tree_.root(root);
    for (std::string_view part : splitPath(key)) k = &k->childOrCreate(part);
    return *k;
  }
  Tree& tree_;
};

}  // namespace

std::string filePath() {
  std::lock_guard lock(gMutex);
  return currentPathLocked();
}

FileIdentity fileIdentity() {
  std::lock_guard lock(gMutex);
  return identityLocked();
}

void useRegistryFile(const std::string& path) {
  std::lock_guard lock(gMutex);
  gSelectedFile = path;
}

bool keyExists(Root root, std::string_view key) { return findKey(*snapshot(), root, key) != nullptr; }

std::optional<std::string> getValue(Root root, std::string_view key, std::string_view name) {
  auto tree = snapshot();
  const Key* k = findKey(*tree, root, key);
  if (!k) return std::nullopt;
  for (const auto& [n, v] : k->values)
    if (sameName(n, name)) return v;
  return std::nullopt;
}

std::vector<std::string> subkeys(Root root, std::string_view key) {
  auto tree = snapshot();
  std::vector<std::string> names;
  if (const Key* k = findKey(*tree, root, key))
    for (const auto& c : k->children) names.push_back(c->name);
  return names;
}

std::vector<std::pair<std::string, std::string>> values(Root root, std::string_view key) {
  auto tree = snapshot();
  if (const Key* k = findKey(*tree, root, key)) return k->values;
  return {};
}

std::string lastError() { return tLastError; }

HRESULT update(const std::function<void(Editor&)>& edit) {
  tLastError.clear();
  const std::string path = filePath();
  // Refuse someone else's file before making anything beside it (the lock).
  {
    Tree ignored;
    std::string why;
    const FileState state = readRegistry(path, ignored, &why);
    if (HRESULT hr = refusal(state, path, why); FAILED(hr)) return hr;
  }
  const auto cannotWrite = [&path] {
    return fail(REGDB_E_WRITEREGDB, path + ": cannot write the registry file (" + std::strerror(errno) + ")");
  };
  if (!makeParentDirectories(path)) return cannotWrite();
  const std::string lockPath = path + ".lock";
  int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lockFd < 0) return cannotWrite();
  while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
  }
  // Reread under the lock: another process may have written since our cache.
  Tree tree;
  std::string why;
  const FileState state = readRegistry(path, tree, &why);
  HRESULT hr = refusal(state, path, why);
  if (SUCCEEDED(hr)) {
    try {
      TreeEditor editor(tree);
      edit(editor);
      if (!replaceFile(path, serialize(tree))) hr = cannotWrite();
    } catch (...) {
      hr = fail(REGDB_E_WRITEREGDB, path + ": the change could not be made");
    }
  }
  ::flock(lockFd, LOCK_UN);
  ::close(lockFd);
  return hr;
}

}  // namespace gv::platform::registry
