// The conventions every object shares: the error table, LastErrorCode,
// ErrorMsg, Key, GlobalCallback, the callback in effect, progress, results.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gv/frame/errors.h"
#include "gv/frame/progress.h"
#include "widget_fixture.h"

namespace gv::test {
namespace {

using gv::platform::Bstr;

// Asks through the object's own interface, while the ErrorTable tests below call
// gv::frame::errorMessage directly. The code is an argument here, so no failure needs to have
// happened first.
std::string errorMsg(ITestWidget* w, LONG code) {
  Bstr text;
  w->get_ErrorMsg(code, text.out());
  return text.utf8();
}

TEST(ErrorTable, TextsOfKnownAndUnknownCodes) {
  // Texts are compared letter for letter, spelling included, so any edit to the table must be
  // matched here. The unknown codes sit right beside groups: 19 follows 18, 200 precedes 201 and
  // 1403 follows 1402.
  const std::pair<long, const char*> cases[] = {
      {0, "No Error"},
      {1, "Index Out of Bounds"},
      {18, "Unable to retreive COM object from dll"},
      {207, "Shapefile Funcion cannot execute in edit mode"},
      {401, "Grid is not initialized"},
      {413, "SDTS bad file header"},
      {604, "dX must be greater than zero."},
      {806, "Couldn't create .dbf file"},
      {1017, "A necessary field value is invalid"},
      {1212, "Layer specified in MapState string failed to load"},
      {1402, "The viewer is not initialized"},
      {-1, "Invalid Error Code"},
      {19, "Invalid Error Code"},
      {200, "Invalid Error Code"},
      {1403, "Invalid Error Code"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(gv::frame::errorMessage(code), text) << code;
}

TEST(ErrorTable, EveryGroupIsCompleteAndNothingBetween) {
  // Both ends of each pair belong to the group. A new code must widen its pair, or add one, and
  // raise the total below.
  const std::pair<long, long> groups[] = {{0, 18},      {201, 213},   {401, 413},  {601, 604},
                                          {801, 806},   {1001, 1017}, {1201, 1212}, {1401, 1402}};
  long known = 0;
  // The scan starts below the first group and runs past the last, so a stray text in a gap or just
  // outside the groups is caught too.
  for (long code = -5; code <= 1500; ++code) {
    bool inGroup = false;
    for (auto [lo, hi] : groups) inGroup = inGroup || (code >= lo && code <= hi);
    // A code counts as unknown only by the fallback text, so no real entry may use that text.
    const bool isKnown = gv::frame::errorMessage(code) != "Invalid Error Code";
    EXPECT_EQ(inGroup, isKnown) << code;
    known += isKnown;
  }
  // 19 + 13 + 13 + 4 + 6 + 17 + 12 + 2, the sizes of the groups above.
  EXPECT_EQ(known, 86);
}

TEST_F(WidgetTest, LastErrorCodeIsReadOnceAndSurvivesSuccess) {
  // Neither 0 nor 1, so a call that left the result unwritten would show.
  VARIANT_BOOL ok = -7;
  widget->Work(10, gv::frame::kInvalidParameterValue, nullptr, &ok);
  EXPECT_EQ(ok, 0);
  widget->Work(10, 0, nullptr, &ok);  // a success does not clear the earlier code
  EXPECT_EQ(ok, 1);
  // The order matters: the first read hands out 9 and resets the code, which is why the second
  // finds 0.
  EXPECT_EQ(lastError(widget.get()), 9);
  EXPECT_EQ(lastError(widget.get()), 0);
}

TEST_F(WidgetTest, LaterFailureReplacesEarlierCode) {
  VARIANT_BOOL ok;
  widget->Work(1, 12, nullptr, &ok);
  // No read comes between the two failures. The object holds a single code, neither a queue nor
  // the first one seen.
  widget->Work(1, 14, nullptr, &ok);
  EXPECT_EQ(lastError(widget.get()), 14);
}

TEST_F(WidgetTest, ErrorMsgIsIndependentOfTheObjectsCode) {
  VARIANT_BOOL ok;
  // Leaves 401 pending, so that a text lookup which touched the object's own code would be noticed
  // at the end.
  widget->Work(1, 401, nullptr, &ok);
  EXPECT_EQ(errorMsg(widget.get(), 0), "No Error");
  EXPECT_EQ(errorMsg(widget.get(), 19), "Invalid Error Code");
  EXPECT_EQ(lastError(widget.get()), 401);  // ErrorMsg neither read nor reset it
}

TEST_F(WidgetTest, KeyIsCopiedBothWaysAndEchoedInCallbacks) {
  Bstr empty;
  widget->get_Key(empty.out());
  EXPECT_EQ(empty.utf8(), "");
  Bstr key("Grüße 北");
  widget->put_Key(key.get());
  // The caller's string is replaced before reading back, so an object that had held on to the
  // caller's pointer instead of copying would fail here.
  key = Bstr("changed after the put");
  Bstr read;
  widget->get_Key(read.out());
  EXPECT_EQ(read.utf8(), "Grüße 北");

  RecordingCallback callback;
  VARIANT_BOOL ok;
  // Two units and then error 3, so both progress and error events are there to be checked for the
  // key.
  widget->Work(2, 3, &callback, &ok);
  // Without this the loop below would pass on an empty list.
  ASSERT_FALSE(callback.events.empty());
  for (const auto& e : callback.events) EXPECT_EQ(e.key, "Grüße 北");
}

TEST_F(WidgetTest, ErrorReachesTheCallbackWithCodeAndText) {
  RecordingCallback callback;
  widget->put_GlobalCallback(&callback);
  VARIANT_BOOL ok;
  widget->Work(0, 405, nullptr, &ok);
  // Must be fatal: back() on the next line needs at least one event.
  ASSERT_EQ(callback.errorCodes(), std::vector<long>{405});
  EXPECT_EQ(callback.events.back().message, "Incompatible DataType");
  // The callback is a local and goes away before the fixture's widget does, so the widget has to
  // let go of it first.
  widget->put_GlobalCallback(nullptr);
}

TEST_F(WidgetTest, CBackTakesOverForOneCallOnly) {
  RecordingCallback global, perCall;
  widget->put_GlobalCallback(&global);
  VARIANT_BOOL ok;
  widget->Work(4, 12, &perCall, &ok);
  // Four units step by 25. With the error event that makes the five events counted at the end of
  // the test.
  EXPECT_EQ(perCall.percents(), (std::vector<long>{25, 50, 75, 100}));
  EXPECT_EQ(perCall.errorCodes(), std::vector<long>{12});
  EXPECT_TRUE(global.events.empty());

  IgvCallback* current = nullptr;
  widget->get_GlobalCallback(&current);
  EXPECT_EQ(current, &global);  // unchanged, and handed out with a reference
  // The getter added a reference for the caller, which has to be given back here.
  current->Release();

  // With no callback of its own, this call falls back to the global one: two units, hence 50 and
  // 100.
  widget->Work(2, 0, nullptr, &ok);
  EXPECT_EQ(global.percents(), (std::vector<long>{50, 100}));
  EXPECT_EQ(perCall.events.size(), 5u);  // cBack was not kept
  widget->put_GlobalCallback(nullptr);
}

TEST_F(WidgetTest, GlobalCallbackHoldsOneCountedReference) {
  RecordingCallback first, second;
  // Only differences from this starting count are checked, so the count a new callback begins with
  // doesn't matter.
  const ULONG base = first.references();
  widget->put_GlobalCallback(&first);
  EXPECT_EQ(first.references(), base + 1);
  // Replacing must release the first callback as well as take a reference to the second.
  widget->put_GlobalCallback(&second);
  EXPECT_EQ(first.references(), base);
  EXPECT_EQ(second.references(), base + 1);
  widget.reset();  // destroying the object releases it
  EXPECT_EQ(second.references(), base);
}

TEST_F(WidgetTest, NoCallbackMeansWorkProceedsUnchanged) {
  VARIANT_BOOL ok = 0;
  widget->Work(1000, 0, nullptr, &ok);
  EXPECT_EQ(ok, 1);
}

TEST_F(WidgetTest, ThousandUnitsReportEachPercentOnceInOrder) {
  RecordingCallback callback;
  VARIANT_BOOL ok;
  widget->Work(1000, 0, &callback, &ok);
  const auto percents = callback.percents();
  // One percent is ten units here, so nine of every ten updates must stay silent.
  ASSERT_EQ(percents.size(), 100u);
  for (size_t i = 0; i < percents.size(); ++i) EXPECT_EQ(percents[i], static_cast<long>(i + 1));
  for (const auto& e : callback.events) EXPECT_EQ(e.message, "Working");
}

TEST_F(WidgetTest, FewUnitsSkipPercentsButNeverRepeat) {
  RecordingCallback callback;
  VARIANT_BOOL ok;
  widget->Work(3, 0, &callback, &ok);
  // Percentages are cut, not rounded: 200 / 3 gives 66.
  EXPECT_EQ(callback.percents(), (std::vector<long>{33, 66, 100}));
}

TEST_F(WidgetTest, SuccessResultsReadAsShortEqualOne) {
  VARIANT_BOOL ok = 0;
  widget->Work(1, 0, nullptr, &ok);
  EXPECT_EQ(static_cast<short>(ok), 1);  // 1, not VARIANT_TRUE (-1)
}

TEST(ProgressTracker, GrowsOnlyAndHandlesOddTotals) {
  std::vector<int> seen;
  gv::frame::ProgressTracker tracker([&](int p) { seen.push_back(p); });
  tracker.update(0, 7);
  tracker.update(1, 7);
  tracker.update(1, 7);
  tracker.update(7, 7);
  tracker.update(3, 7);  // going back reports nothing
  tracker.update(5, 0);  // no total: nothing
  // 0 of 7 is 0 percent and goes unreported, 1 of 7 is cut to 14 and its repeat is dropped, and 3
  // of 7 (42) is below the 100 already reported.
  EXPECT_EQ(seen, (std::vector<int>{14, 100}));
  // Forgets the 100 reached above; otherwise 50 would count as going back.
  tracker.restart();
  tracker.update(1, 2);
  EXPECT_EQ(seen.back(), 50);
  // Counts beyond 32 bits do not overflow.
  tracker.restart();
  // The shifts are done on 64-bit values, as an int can't be shifted by 40.
  tracker.update(int64_t{3} << 40, int64_t{4} << 40);
  EXPECT_EQ(seen.back(), 75);
}

TEST(ProgressTracker, UpdateEachReportsAsOneUpdatePerItem) {
  // Runs of items of several lengths over totals that do and do not divide
  // by 100: the reports of updateEach are those of update per item.
  for (int64_t total : {7, 100, 250, 1009}) {
    for (int64_t run : {1, 3, 10, 64}) {
      std::vector<int> each, one;
      gv::frame::ProgressTracker a([&](int p) { each.push_back(p); });
      gv::frame::ProgressTracker b([&](int p) { one.push_back(p); });
      // Items done + 1 to done + count are reported, so starting at -1 makes the first item 0.
      // With total 7 and run 3 the runs are 0-2, 3-5 and 6-7, the last cut short by min.
      for (int64_t done = -1; done < total; done += run) {
        const int64_t count = std::min(run, total - done);
        a.updateEach(done, count, total);
        for (int64_t k = 1; k <= count; ++k) b.update(done + k, total);
      }
      EXPECT_EQ(each, one) << total << " " << run;
      // The last item equals the total whatever the run length, so the final report must be 100.
      EXPECT_EQ(each.back(), 100) << total << " " << run;
    }
  }
}

}  // namespace
}  // namespace gv::test
