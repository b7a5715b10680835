// The state and behaviour every automation object shares: the last error
// code, the Key text, the GlobalCallback, and the callback in effect for the
// current call. Objects hold one CommonState and forward their common
// members to it (the object base does this for them).
#pragma once

#include <string_view>

#include "gv/platform/com.h"
#include "gv/typelib/common.h"

namespace gv::frame {

class CommonState {
 public:
  CommonState() = default;
  CommonState(const CommonState&) = delete;
  CommonState& operator=(const CommonState&) = delete;

  // Stores code (replacing any earlier one) and reports it to the callback
  // in effect as Error(Key, code, text). Never throws: the code is stored
  // first, and a report that cannot be made (no memory for the texts, a
  // callback that throws) is dropped.
  void recordError(long code) noexcept;
  // Stores code without reporting it (for codes already reported elsewhere).
  void storeError(long code) { lastError_ = code; }
  // The stored code, which is then reset to 0.
  long takeError() {
    const long code = lastError_;
    lastError_ = 0;
    return code;
  }
  long peekError() const { return lastError_; }

  // Progress(Key, percent, message) on the callback in effect, if any.
  // Never throws; a report that cannot be made is dropped.
  void reportProgress(int percent, std::string_view message) const noexcept;

  // cBack for the duration of a call (see CallbackScope), else GlobalCallback.
  IgvCallback* callbackInEffect() const { return override_ ? override_ : global_.get(); }
  // The cBack of the current call alone (null without one), for reports
  // that go to it and never to the GlobalCallback.
  IgvCallback* callCallback() const { return override_; }
  BSTR key() const { return key_.get(); }

  // The common members, as every interface declares them.
  HRESULT getLastErrorCode(LONG* pVal);
  HRESULT getErrorMsg(LONG code, BSTR* pVal) const;
  HRESULT getGlobalCallback(IgvCallback** pVal) const;
  HRESULT putGlobalCallback(IgvCallback* newVal);
  HRESULT getKey(BSTR* pVal) const;
  HRESULT putKey(BSTR newVal);

 private:
  friend class CallbackScope;
  friend class GlobalCallbackScope;
  long lastError_ = 0;
  gv::platform::Bstr key_{u""};
  gv::platform::ComPtr<IgvCallback> global_;
  IgvCallback* override_ = nullptr;  // borrowed from the caller for one call
};

// Makes cBack the callback in effect until the scope ends, when a cBack is
// given; GlobalCallback is never touched, and cBack is never stored beyond
// the call.
class CallbackScope {
 public:
  CallbackScope(CommonState& state, IgvCallback* cBack) : state_(state), previous_(state.override_) {
    if (cBack) state_.override_ = cBack;
  }
  ~CallbackScope() { state_.override_ = previous_; }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;

 private:
  CommonState& state_;
  IgvCallback* previous_;
};

// Makes the GlobalCallback the callback in effect until the scope ends, even
// inside a call that was given a cBack: for the failures a member reports to
// its GlobalCallback alone, and for members whose cBack is not used.
class GlobalCallbackScope {
 public:
  explicit GlobalCallbackScope(CommonState& state) : state_(state), previous_(state.override_) {
    state_.override_ = nullptr;
  }
  ~GlobalCallbackScope() { state_.override_ = previous_; }
  GlobalCallbackScope(const GlobalCallbackScope&) = delete;
  GlobalCallbackScope& operator=(const GlobalCallbackScope&) = delete;

 private:
  CommonState& state_;
  IgvCallback* previous_;
};

}  // namespace gv::frame
