// Tables of callbacks that call back into an analysis and its inputs while
// one of its members runs: each case acts once, at a report of the member,
// and the member then either ends with its whole result or fails with 5
// (its input changed under it) and gives none.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gv/typelib/gvanalysis.h"
#include "test_objects.h"
#include "test_support.h"
#include "test_variants.h"

namespace gv::test {

// Another, smaller grid (7 x 7, in memory) made in g, as a callback may.
inline void remakeSmaller(IgvGrid* g) {
  auto header = make<IgvHeader>("Gvraster.gvHeader");
  header->put_NumberCols(7);
  header->put_NumberRows(7);
  VARIANT_BOOL ok = 0;
  g->CreateNew(gv::platform::Bstr(u"").get(), header.get(), gvDouble, r8(1), -1, gvUseExtension, nullptr, &ok);
  EXPECT_EQ(ok, 1);
}

template <class Owner>
struct CallbackCase {
  const char* what;
  std::function<void(Owner*)> action;  // run once, inside the member
  bool completes;                      // else the member fails with 5
  bool releasesOwner = false;          // the action releases the last reference
};

// The cases of a grid g the member reads changed under it (closed, or
// another grid made in it), with completes as their outcome, then more.
template <class Owner>
std::vector<CallbackCase<Owner>> gridChanged(gv::platform::ComPtr<IgvGrid>& g, bool completes,
                                             std::vector<CallbackCase<Owner>> more = {}) {
  std::vector<CallbackCase<Owner>> cases = {
      {"the grid closed",
       [&g](Owner*) {
         VARIANT_BOOL ok;
         g->Close(&ok);
       },
       completes},
      {"another grid made in it", [&g](Owner*) { remakeSmaller(g.get()); }, completes},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

// For each case: a fresh object of progId; run(object, callback) calls the
// member with callback as its cBack and answers whether it gave its result
// (checking that result itself). The action runs at the first report of
// message at percent or more.
template <class Owner>
void expectCallbackCases(const char* progId, const std::string& message, long percent,
                         const std::vector<CallbackCase<Owner>>& cases,
                         const std::function<bool(Owner*, IgvCallback*)>& run) {
  for (const CallbackCase<Owner>& c : cases) {
    SCOPED_TRACE(c.what);
    Owner* owner = make<Owner>(progId).detach();
    RecordingCallback callback;
    bool done = false;
    callback.onEachProgress = onceAt(
        [&](const RecordingCallback::Event& e) { return e.message == message && e.number >= percent; },
        [&] { c.action(owner); }, &done);
    const bool gave = run(owner, &callback);
    EXPECT_TRUE(done);
    EXPECT_EQ(gave, c.completes);
    EXPECT_EQ(callback.errorCodes(), c.completes ? std::vector<long>{} : std::vector<long>{5});
    if (c.releasesOwner) continue;
    EXPECT_EQ(lastError(owner), c.completes ? 0 : 5);
    owner->Release();
  }
}

}  // namespace gv::test
