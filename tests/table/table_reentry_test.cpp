// Callbacks that call back into the table while it loads or saves (run
// under the sanitizers in CI).
#include <functional>

#include "table_test_support.h"

namespace gv::test {
namespace {

// A progress report at or above percent.
std::function<bool(const RecordingCallback::Event&)> atPercent(long percent) {
  // The predicate runs after atPercent has returned, so percent is copied into it. Comparing with
  // >= lets it match even when the reports jump past the exact percentage.
  return [percent](const RecordingCallback::Event& e) { return e.number >= percent; };
}

// One saved table of 200 rows serves each test. The tests open it anew, start a load or a save,
// and act on a table from inside the progress callback.
class TableReentryTest : public TableTest {
 protected:
  void SetUp() override {
    path_ = dir_.file("r.dbf");
    auto t = newTable();
    ASSERT_TRUE(createNew(t.get(), path_));
    ASSERT_TRUE(appendField(t.get(), newField("N", gvINTEGER, 6).get()));
    for (LONG r = 0; r < 200; ++r) {
      ASSERT_TRUE(appendRow(t.get()));
      ASSERT_TRUE(setCell(t.get(), 0, r, i4(r)));
    }
    ASSERT_TRUE(stopEditing(t.get(), true));
    // Read after the save, so that a later comparison shows whether a stopped save touched a
    // single byte.
    before_ = readFile(path_);
  }
  std::string path_, before_;
};

// The callback changes the table at 40 percent or later, so the save is working on data that no
// longer stands. It must fail with one 806, and the table must keep the state the inner call gave
// it.
TEST_F(TableReentryTest, EditsMadeDuringASaveStopItAndLeaveTheFile) {
  struct Case {
    const char* what;
    std::function<void(IgvTable*)> action;
    bool editingAfter;
    LONG rowsAfter;
  } cases[] = {
      {"a row deleted", [](IgvTable* t) { VARIANT_BOOL ok; t->EditDeleteRow(0, &ok); }, true, 199},
      {"edits discarded", [](IgvTable* t) { VARIANT_BOOL ok; t->StopEditingTable(0, nullptr, &ok); }, false, 200},
      {"table cleared", [](IgvTable* t) { VARIANT_BOOL ok; t->EditClear(&ok); }, true, 0},
      {"field deleted", [](IgvTable* t) { VARIANT_BOOL ok; t->EditDeleteField(0, nullptr, &ok); }, true, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = newTable();
    ASSERT_TRUE(open(t.get(), path_));
    ASSERT_TRUE(startEditing(t.get()));
    // Row 5 held 5, so a save that went through would change the bytes and fail the comparison
    // with before_.
    ASSERT_TRUE(setCell(t.get(), 0, 5, i4(-1)));
    IgvTable* raw = t.get();
    RecordingCallback callback;
    bool done = false;
    callback.onEachProgress = onceAt(atPercent(40), [&] { c.action(raw); }, &done);
    EXPECT_FALSE(stopEditing(t.get(), true, &callback));
    // Without this check a callback that did nothing could pass unnoticed.
    EXPECT_TRUE(done);
    EXPECT_EQ(callback.errorCodes(), std::vector<long>{806});
    EXPECT_EQ(readFile(path_), before_);
    EXPECT_EQ(editing(t.get()), c.editingAfter);
    EXPECT_EQ(rows(t.get()), c.rowsAfter);
  }
}

// The inner calls pass no callback of their own, so the recorded code comes from the outer load: 6
// as for a closed table, 802 as for one already in edit mode.
TEST_F(TableReentryTest, CloseOrEditDuringALoadStopsIt) {
  struct Case {
    const char* what;
    std::function<void(IgvTable*)> action;
    long code;
  } cases[] = {
      {"closed", [](IgvTable* t) { VARIANT_BOOL ok; t->Close(&ok); }, 6},
      {"loaded again inside", [](IgvTable* t) { VARIANT_BOOL ok; t->StartEditingTable(nullptr, &ok); }, 802},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = newTable();
    ASSERT_TRUE(open(t.get(), path_));
    IgvTable* raw = t.get();
    RecordingCallback callback;
    bool done = false;
    callback.onEachProgress = onceAt(atPercent(50), [&] { c.action(raw); }, &done);
    EXPECT_FALSE(startEditing(t.get(), &callback));
    EXPECT_TRUE(done);
    EXPECT_EQ(callback.errorCodes(), std::vector<long>{c.code});
  }
}

TEST_F(TableReentryTest, ReleasingTheLastReferenceInsideACallbackWaitsForTheCallToEnd) {
  // Detaching leaves t as a plain pointer with the sole reference, which the callback gives up.
  // Nothing may use t after StartEditingTable returns.
  IgvTable* t = newTable().detach();
  ASSERT_TRUE(open(t, path_));
  RecordingCallback callback;
  bool done = false;
  callback.onEachProgress = onceAt(atPercent(10), [&] { t->Release(); }, &done);
  VARIANT_BOOL ok = -7;
  t->StartEditingTable(&callback, &ok);  // the object dies on the way out
  EXPECT_EQ(ok, 1);
  EXPECT_TRUE(done);
}

TEST_F(TableReentryTest, ACallbackMayUseAnotherTable) {
  auto t = newTable();
  ASSERT_TRUE(open(t.get(), path_));
  auto other = newTable();
  // Stays -1 if the callback does not run or the inner open fails, so 200 proves both.
  LONG seen = -1;
  RecordingCallback callback;
  callback.onEachProgress = onceAt(atPercent(30), [&] {
    if (open(other.get(), path_)) seen = rows(other.get());
  });
  ASSERT_TRUE(startEditing(t.get(), &callback));
  EXPECT_EQ(seen, 200);
  EXPECT_EQ(rows(t.get()), 200);
}

}  // namespace
}  // namespace gv::test
