// Tables of calls by name to members whose result is an object (a grid, a
// shapefile, a picture): what Invoke answers, whether an object came back,
// and the code the member recorded.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "dispatch_calls.h"

namespace gv::test {

struct ObjectResultCase {
  enum Outcome { kRefused, kNull, kObject };
  const char* what;
  std::vector<VARIANT> args;  // natural order
  HRESULT answer;             // of Invoke
  Outcome outcome;            // kRefused: Invoke answered before the member ran
  long code;                  // LastErrorCode after a call that ran
};

inline void expectObjectResults(IDispatch* object, const char16_t* member,
                                const std::vector<ObjectResultCase>& cases) {
  for (const ObjectResultCase& c : cases) {
    SCOPED_TRACE(c.what);
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(attempt(object, member, DISPATCH_METHOD, c.args, &result), c.answer);
    if (c.outcome == ObjectResultCase::kRefused) {
      EXPECT_EQ(result.vt, VT_EMPTY);
    } else {
      EXPECT_EQ(result.vt, VT_DISPATCH);
      EXPECT_EQ(result.vt == VT_DISPATCH && result.pdispVal, c.outcome == ObjectResultCase::kObject);
      EXPECT_EQ(call(object, u"LastErrorCode", DISPATCH_PROPERTYGET).get()->lVal, c.code);
    }
    VariantClear(&result);
  }
}

}  // namespace gv::test
