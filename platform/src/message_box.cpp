/*
 * Hands a message box's text and caption, converted to UTF-8, to the installed handler, or prints
 * them to stderr and answers IDOK when there is none. One mutex guards the handler and its
 * context, so a call never sees one without the other.
 */
#include "gv/platform/message_box.h"

#include <cstdio>
#include <mutex>

#include "gv/platform/bstr.h"

namespace gv::platform {
namespace {

std::mutex& handlerMutex() {
  static std::mutex mutex;
  return mutex;
}
MessageBoxHandler installed = nullptr;
void* installedContext = nullptr;

// A null pointer gives an empty view, so a box without a caption prints its body alone.
std::u16string_view viewOf(LPCOLESTR text) {
  if (!text) return {};
  std::size_t n = 0;
  while (text[n]) ++n;
  return {text, n};
}

}  // namespace

// Returns the old pair, so a caller can reinstall it later; a null handler brings back printing to
// stderr.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler, void* context, void** previousContext) {
  std::lock_guard<std::mutex> lock(handlerMutex());
  MessageBoxHandler previous = installed;
  if (previousContext) *previousContext = installedContext;
  installed = handler;
  installedContext = context;
  return previous;
}

}  // namespace gv::platform

extern "C" int MessageBox(LONG, LPCOLESTR text, LPCOLESTR caption, UINT type) {
  using namespace gv::platform;
  const std::string body = utf16ToUtf8(viewOf(text));
  const std::string title = utf16ToUtf8(viewOf(caption));
  MessageBoxHandler handler;
  void* context;
  {
    std::lock_guard<std::mutex> lock(handlerMutex());
    handler = installed;
    context = installedContext;
  }
  // The handler runs outside the lock: it may show another box.
  if (handler) return handler(context, body, title, type);
  if (title.empty())
    std::fprintf(stderr, "%s\n", body.c_str());
  else
    std::fprintf(stderr, "%s: %s\n", title.c_str(), body.c_str());
  return IDOK;
}
