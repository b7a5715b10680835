#include "gv/frame/common_members.h"

#include "gv/frame/errors.h"

namespace gv::frame {

using gv::platform::Bstr;

// The client's code runs inside our member; whatever it throws (and a
// failed allocation of the copies) ends here, so it can never cross the
// member boundary nor terminate the process from a noexcept guard.
void CommonState::recordError(long code) noexcept {
  lastError_ = code;
  IgvCallback* callback = callbackInEffect();
  if (!callback) return;
  try {
    // Bstr copies keep the callback from freeing or keeping our own texts.
    Bstr key(key_), text(errorMessage(code));
    callback->Error(key.get(), static_cast<LONG>(code), text.get());
  } catch (...) {
  }
}

void CommonState::reportProgress(int percent, std::string_view message) const noexcept {
  IgvCallback* callback = callbackInEffect();
  if (!callback) return;
  try {
    Bstr key(key_), text(message);
    callback->Progress(key.get(), percent, text.get());
  } catch (...) {
  }
}

HRESULT CommonState::getLastErrorCode(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = static_cast<LONG>(takeError());
  return S_OK;
}

HRESULT CommonState::getErrorMsg(LONG code, BSTR* pVal) const {
  if (!pVal) return E_POINTER;
  *pVal = gv::platform::bstrFromUtf8(errorMessage(code));
  return S_OK;
}

HRESULT CommonState::getGlobalCallback(IgvCallback** pVal) const {
  if (!pVal) return E_POINTER;
  *pVal = global_.get();
  if (*pVal) (*pVal)->AddRef();
  return S_OK;
}

HRESULT CommonState::putGlobalCallback(IgvCallback* newVal) {
  global_ = gv::platform::ComPtr<IgvCallback>(newVal);
  return S_OK;
}

HRESULT CommonState::getKey(BSTR* pVal) const {
  if (!pVal) return E_POINTER;
  *pVal = SysAllocStringLen(key_.get(), SysStringLen(key_.get()));
  return S_OK;
}

HRESULT CommonState::putKey(BSTR newVal) {
  key_ = Bstr::attach(SysAllocStringLen(newVal, SysStringLen(newVal)));
  return S_OK;
}

}  // namespace gv::frame
