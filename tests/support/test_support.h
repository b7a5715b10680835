// Shared helpers of the test programs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gv/platform/com.h"
#include "gv/typelib/client_callback.h"

namespace gv::test {

// A fresh directory under $TMPDIR, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A throwaway registry for the life of the object: $GV_REGISTRY points at a
// new file, and the given server libraries are registered in it.
class ScopedRegistry {
 public:
  explicit ScopedRegistry(const std::vector<std::string>& libraries = {});
  ~ScopedRegistry();
  ScopedRegistry(const ScopedRegistry&) = delete;
  ScopedRegistry& operator=(const ScopedRegistry&) = delete;
  const std::string& file() const { return file_; }
  // Calls DllRegisterServer of library; the HRESULT it returned.
  static HRESULT registerLibrary(const std::string& library);
  static HRESULT unregisterLibrary(const std::string& library);

 private:
  TempDir dir_;
  std::string file_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// Records every callback call, in order, and acts as a client may from
// inside the reporting member: onEachProgress, when set, runs after each
// progress report is recorded, onEachError after each error (either may
// call back into the objects, even release them).
class RecordingCallback final : public gv::typelib::ClientCallback {
 public:
  struct Event {
    bool isError;
    std::string key;
    long number;  // percent or error code
    std::string message;
  };
  RecordingCallback() { AddRef(); }  // lives on the stack: never deleted by Release
  void onProgress(const std::string& key, long percent, const std::string& message) override {
    events.push_back({false, key, percent, message});
    if (onEachProgress) onEachProgress(Event(events.back()));  // a copy: the hook may add events
  }
  void onError(const std::string& key, long code, const std::string& message) override {
    events.push_back({true, key, code, message});
    if (onEachError) onEachError(Event(events.back()));
  }
  std::vector<long> percents() const;
  std::vector<long> errorCodes() const;
  std::vector<Event> progress() const;  // the progress reports alone
  std::vector<Event> events;
  std::function<void(const Event&)> onEachProgress;
  std::function<void(const Event&)> onEachError;  // the same, after each error report
};

// An onEachProgress hook that runs action once, at the first progress
// report for which when holds; *done (when given) tells whether it ran.
std::function<void(const RecordingCallback::Event&)> onceAt(std::function<bool(const RecordingCallback::Event&)> when,
                                                             std::function<void()> action, bool* done = nullptr);

// The contents of a file, or "" when it cannot be read.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& contents);
// Runs a shell command; its exit status, with standard output in *output.
int runCommand(const std::string& command, std::string* output = nullptr);

}  // namespace gv::test
