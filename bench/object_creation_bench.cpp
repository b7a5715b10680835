// gv_bench_object_creation SUBKEYS [THREADS]: objects created per second
// through the registry holding the raster library plus SUBKEYS other class
// keys under CLSID (a machine with many registered components). The
// registry is a temporary file of its own ($GV_REGISTRY is set to it).
// Prints, best of 5 rounds:
//   first     the first creation in the process: reading the registry file
//             and loading the server
//   clsid     CoCreateInstance by class identifier, objects per second
//   progid    createInstance by programmatic identifier, objects per second
//   factory   the class factory got once and asked for each object (the
//             peer: what creation costs without any lookup), objects per second
// and the ratios of clsid and progid to factory, measured in this run. With
// THREADS > 1 every thread creates its own objects at once and the figures
// are the sum over the threads.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "gv/platform/com.h"
#include "gv/platform/registry.h"
#include "gv/typelib/gvraster.h"

namespace {

using gv::platform::ComPtr;
namespace registry = gv::platform::registry;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr int kObjectsPerRound = 20000;

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "gv_bench_object_creation: %s\n", what);
  std::exit(1);
}

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The registry: SUBKEYS made-up classes, then the raster library.
void fillRegistry(long subkeys) {
  const HRESULT hr = registry::update([subkeys](registry::Editor& e) {
    for (long i = 0; i < subkeys; ++i) {
      char key[96];
      std::snprintf(key, sizeof key, "CLSID\\{%08lX-0000-4000-8000-00000000BE0C}\\InprocServer32", i);
      e.setValue(registry::Root::ClassesRoot, key, "", "/nonexistent/libother.so");
    }
  });
  if (FAILED(hr)) die("cannot write the registry");
  void* raster = ::dlopen(GV_RASTER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!raster) die("cannot load the raster library");
  auto registerServer = reinterpret_cast<HRESULT (*)()>(::dlsym(raster, "DllRegisterServer"));
  if (!registerServer || FAILED(registerServer())) die("cannot register the raster library");
  ::dlclose(raster);
}

template <class Make>
double perSecond(int threads, Make make) {
  double best = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::atomic<bool> failed{false};
    const auto start = Clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([&] {
        for (int i = 0; i < kObjectsPerRound; ++i)
          if (!make()) failed = true;
      });
    for (auto& w : workers) w.join();
    const double elapsed = seconds(start);
    if (failed) die("a creation failed");
    best = std::max(best, threads * kObjectsPerRound / elapsed);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) die("usage: gv_bench_object_creation SUBKEYS [THREADS]");
  const long subkeys = std::atol(argv[1]);
  const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  char dir[] = "/tmp/gv-creation-bench.XXXXXX";
  if (!::mkdtemp(dir)) die("cannot make a directory");
  const std::string file = std::string(dir) + "/registry.reg";
  ::setenv("GV_REGISTRY", file.c_str(), 1);
  fillRegistry(subkeys);

  // The registration above read the file: a new process reads it afresh on
  // its first creation, and so does this one once the file has changed.
  registry::update([](registry::Editor& e) { e.createKey(registry::Root::ClassesRoot, "BenchTouched"); });
  CoFreeUnusedLibraries();
  const auto firstStart = Clock::now();
  {
    ComPtr<IgvHeader> header;
    if (FAILED(gv::platform::createInstance(CLSID_gvHeader, header))) die("the first creation failed");
  }
  const double first = seconds(firstStart);

  const double byClsid = perSecond(threads, [] {
    ComPtr<IgvHeader> header;
    return SUCCEEDED(gv::platform::createInstance(CLSID_gvHeader, header));
  });
  const double byProgId = perSecond(threads, [] {
    ComPtr<IgvHeader> header;
    return SUCCEEDED(gv::platform::createInstance("Gvraster.gvHeader", header));
  });
  ComPtr<IClassFactory> factory;
  if (FAILED(CoGetClassObject(CLSID_gvHeader, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                              factory.putVoid())))
    die("no class factory");
  const double byFactory = perSecond(threads, [&factory] {
    ComPtr<IgvHeader> header;
    return SUCCEEDED(factory->CreateInstance(nullptr, IgvHeader::uuid, header.putVoid()));
  });
  factory.reset();

  char load[64] = "?\n";
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (!std::fgets(load, sizeof load, f)) std::snprintf(load, sizeof load, "?\n");
    std::fclose(f);
  }
  std::printf("subkeys %ld, threads %d, load average %s", subkeys, threads, load);
  std::printf("first creation   %10.4f s\n", first);
  std::printf("by class id      %10.0f objects/s  %6.2fx the factory's time\n", byClsid, byFactory / byClsid);
  std::printf("by ProgID        %10.0f objects/s  %6.2fx the factory's time\n", byProgId, byFactory / byProgId);
  std::printf("factory only     %10.0f objects/s\n", byFactory);

  ::unlink(file.c_str());
  ::unlink((file + ".lock").c_str());
  ::rmdir(dir);
  return 0;
}
