/*
 * Supplies the file hooks through which shapelib reads a bounded descriptor or reads and writes a
 * growing byte string. The two open functions publish their source in a thread-local Binding for
 * the length of the call; hookOpen copies it into a heap Handle, which the other file hooks then
 * use and hookClose deletes. The descriptor or MemoryFile is only borrowed, so it must outlive the
 * shapelib handle. Error reports gather per thread, where callers compare the count or read the
 * last text.
 */
#include "shapelib_io.h"

#include <locale.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include "gv/frame/variant_values.h"
#include "gv/platform/file_io.h"

namespace gv::table::dbase {
namespace {

// What the hooks' FOpen hands out for the name shapelib asks for while
// DBFOpenLL or DBFCreateLL runs on this thread.
struct Binding {
  int fd = -1;
  std::uint64_t size = 0;
  MemoryFile* memory = nullptr;
};
// The open hook receives only a name and a mode, so its source travels here. Null outside a
// BindingScope, which makes hookOpen refuse.
thread_local Binding* tBinding = nullptr;

struct BindingScope {
  explicit BindingScope(Binding& binding) : previous(tBinding) { tBinding = &binding; }
  ~BindingScope() { tBinding = previous; }
  // Restored at the end, so a nested scope gives the outer binding back.
  Binding* previous;
};

struct Handle {
  int fd = -1;  // borrowed
  std::uint64_t size = 0;
  MemoryFile* memory = nullptr;
  std::uint64_t position = 0;
};

Handle* handleOf(SAFile file) { return reinterpret_cast<Handle*>(file); }

bool isTableName(const char* name) {
  const std::size_t n = std::strlen(name);
  return n >= 4 && strcasecmp(name + n - 4, ".dbf") == 0;
}

SAFile hookOpen(const char* name, const char* access) {
  Binding* binding = tBinding;
  // Only the table itself: shapelib's look for a .cpg finds nothing (the
  // table reads it on its own), and no other file is ever made.
  if (!binding || !name || !access || !isTableName(name)) return nullptr;
  Handle* handle = new (std::nothrow) Handle;
  if (!handle) return nullptr;
  handle->fd = binding->fd;
  handle->size = binding->size;
  handle->memory = binding->memory;
  // Mode 'w' truncates as fopen does; other modes keep the bytes already written.
  if (handle->memory && access[0] == 'w') handle->memory->bytes.clear();
  return reinterpret_cast<SAFile>(handle);
}

SAOffset hookRead(void* data, SAOffset size, SAOffset count, SAFile file) {
  Handle* h = handleOf(file);
  if (size == 0 || count == 0) return 0;
  // Refuses a product that would overflow SAOffset.
  if (count > std::numeric_limits<SAOffset>::max() / size) return 0;
  const std::uint64_t wanted = static_cast<std::uint64_t>(size) * count;
  std::uint64_t got = 0;
  if (h->memory) {
    const std::uint64_t length = h->memory->bytes.size();
    if (h->position < length) {
      got = std::min<std::uint64_t>(wanted, length - h->position);
      std::memcpy(data, h->memory->bytes.data() + h->position, got);
    }
  } else {
    if (h->position >= h->size) return 0;
    // Stops at the length given at opening, even if the file has grown since.
    const std::uint64_t bounded = std::min<std::uint64_t>(wanted, h->size - h->position);
    got = gv::platform::preadFull(h->fd, data, bounded, static_cast<std::int64_t>(h->position));
  }
  h->position += got;
  // Counts whole items as fread does: 40 bytes got with size 32 return 1, though the position
  // moves by 40.
  return static_cast<SAOffset>(got / size);
}

SAOffset hookWrite(void* data, SAOffset size, SAOffset count, SAFile file) {
  Handle* h = handleOf(file);
  if (!h->memory || size == 0 || count == 0) return 0;
  if (count > std::numeric_limits<SAOffset>::max() / size) return 0;
  const std::uint64_t length = static_cast<std::uint64_t>(size) * count;
  std::string& bytes = h->memory->bytes;
  try {
    // Grows only when the write passes the end, filling any gap with zeros: 33 bytes, position 40
    // and length 10 give 50 bytes, with 33 to 39 zero. A write inside the existing bytes
    // overwrites them.
    if (bytes.size() < h->position + length) bytes.resize(h->position + length, '\0');
  } catch (const std::bad_alloc&) {
    h->memory->failed = true;
    return 0;
  }
  std::memcpy(bytes.data() + h->position, data, length);
  h->position += length;
  return count;
}

// Accepts positions past the end: a read there returns 0, and a write fills the gap.
SAOffset hookSeek(SAFile file, SAOffset offset, int whence) {
  Handle* h = handleOf(file);
  const std::uint64_t end = h->memory ? h->memory->bytes.size() : h->size;
  switch (whence) {
    case SEEK_SET: h->position = offset; break;
    case SEEK_CUR: h->position += offset; break;  // wraps like the unsigned offset shapelib passes
    case SEEK_END: h->position = end + offset; break;
    default: return static_cast<SAOffset>(-1);
  }
  return 0;
}

SAOffset hookTell(SAFile file) { return static_cast<SAOffset>(handleOf(file)->position); }
int hookFlush(SAFile) { return 0; }
int hookClose(SAFile file) {
  delete handleOf(file);
  return 0;
}
int hookRemove(const char*) { return -1; }  // the table layer removes nothing through shapelib

void hookError(const char* message) {
  ShapelibMessages& messages = shapelibMessages();
  ++messages.count;
  messages.last = message ? message : "";
}

// The same parser DbfFile::readNumber uses, so both read numbers alike.
double hookAtof(const char* text) { return gv::frame::parseLeadingDouble(text ? std::string_view(text) : ""); }

SAHooks hooks() {
  SAHooks h{};
  h.FOpen = hookOpen;
  h.FRead = hookRead;
  h.FWrite = hookWrite;
  h.FSeek = hookSeek;
  h.FTell = hookTell;
  h.FFlush = hookFlush;
  h.FClose = hookClose;
  h.Remove = hookRemove;
  h.Error = hookError;
  h.Atof = hookAtof;
  return h;
}

}  // namespace

ShapelibMessages& shapelibMessages() {
  thread_local ShapelibMessages messages;
  return messages;
}

// The name only has to satisfy isTableName; no such path is opened. The binding may die on return
// because the Handle holds its own copy.
DBFHandle openTableOnDescriptor(int fd, std::uint64_t size) {
  Binding binding;
  binding.fd = fd;
  binding.size = size;
  BindingScope scope(binding);
  SAHooks h = hooks();
  return DBFOpenLL("table.dbf", "rb", &h);
}

// file must stay in place until DBFClose, which still writes the header and last record into it.
DBFHandle createTableInMemory(MemoryFile& file) {
  Binding binding;
  binding.memory = &file;
  BindingScope scope(binding);
  SAHooks h = hooks();
  return DBFCreateLL("table.dbf", nullptr, &h);
}

ScopedCLocale::ScopedCLocale() {
  // Created once, shared by all threads and never freed. If creation fails, previous_ stays null
  // and the locale is left as it was.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  previous_ = cLocale ? uselocale(cLocale) : nullptr;
}

ScopedCLocale::~ScopedCLocale() {
  if (previous_) uselocale(static_cast<locale_t>(previous_));
}

}  // namespace gv::table::dbase
