// The modal message box. There is no desktop to show it on: the text goes
// to standard error as one line and the OK button counts as pressed. A
// program (or a test) that wants to see the texts, or to answer them,
// installs a handler of its own.
#pragma once

#include <string>

#include "gv/platform/types.h"

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;

extern "C" {
// owner is the window handle a desktop would centre the box on (unused).
GV_PLATFORM_API int MessageBox(LONG owner, LPCOLESTR text, LPCOLESTR caption, UINT type);
}

namespace gv::platform {

// Receives the text and caption (UTF-8) and returns the button pressed.
using MessageBoxHandler = int (*)(void* context, const std::string& text, const std::string& caption, UINT type);

// Installs handler (nullptr: back to standard error) for every later box of
// the process, and gives back the one it replaces.
GV_PLATFORM_API MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler, void* context,
                                                       void** previousContext = nullptr);

}  // namespace gv::platform
