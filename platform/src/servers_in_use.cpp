#include "gv/platform/servers_in_use.h"

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

#include "gv/platform/unknown.h"

namespace gv::platform {
namespace {

int collectName(dl_phdr_info* info, size_t, void* names) {
  if (info->dlpi_name && *info->dlpi_name)
    static_cast<std::vector<std::string>*>(names)->emplace_back(info->dlpi_name);
  return 0;
}

}  // namespace

std::vector<std::string> serversInUse() {
  std::vector<std::string> loaded;
  ::dl_iterate_phdr(&collectName, &loaded);
  std::vector<std::string> inUse;
  for (const std::string& name : loaded) {
    // RTLD_NOLOAD: only a library that is still loaded, held while it is asked.
    void* handle = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) continue;
    void* entry = ::dlsym(handle, "DllCanUnloadNow");
    // dlsym also searches the library's dependencies: the entry point must be
    // this library's own.
    Dl_info where{};
    if (entry && ::dladdr(entry, &where) && where.dli_fname && name == where.dli_fname &&
        reinterpret_cast<DllCanUnloadNowFn>(entry)() != S_OK)
      inUse.push_back(name);
    ::dlclose(handle);
  }
  return inUse;
}

}  // namespace gv::platform
