// Callbacks run inside the member that reports and may call back into the
// objects. A Progress handler that closes the grid being saved or opened, or
// that opens another grid, must neither touch freed memory (these tests run
// under AddressSanitizer in CI) nor lose or misroute reports.
#include <dirent.h>

#include <functional>

#include "objects_test_support.h"

namespace gv::test {
namespace {

// A progress report's message is trigger.
std::function<bool(const RecordingCallback::Event&)> messageIs(std::string trigger) {
  return [trigger = std::move(trigger)](const RecordingCallback::Event& e) { return e.message == trigger; };
}

class ReentrantTest : public GridObjectTest {
 protected:
  int entries() const {
    int n = 0;
    if (DIR* d = ::opendir(dir_.path().c_str())) {
      while (const dirent* e = ::readdir(d)) n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
      ::closedir(d);
    }
    return n;
  }
};

TEST_F(ReentrantTest, ClosingTheGridFromItsOwnSaveProgressKeepsTheTarget) {
  for (const char* target : {"out.asc", "out.bgd"}) {
    SCOPED_TRACE(target);
    const std::string input = dir_.file("in.bgd");
    writeGrid(input, gvFloat, 300, 200);
    const std::string path = dir_.file(target);
    writeFile(path, "old target");
    auto g = newGrid();
    ASSERT_TRUE(open(g.get(), input));
    RecordingCallback closer;
    closer.onEachProgress =
        onceAt(messageIs(std::string(target) == "out.asc" ? "Writing Ascii Grid" : "Binary Grid Write"), [&] {
          VARIANT_BOOL closed = 0;
          g->Close(&closed);
        });
    EXPECT_FALSE(save(g.get(), path, &closer));
    EXPECT_EQ(readFile(path), "old target");
    EXPECT_EQ(entries(), 2);  // the input and the old target: the temporary is gone
    EXPECT_EQ(filename(g.get()), "");
    // The grid is closed: members find no grid, and it opens again.
    EXPECT_FALSE(save(g.get(), path));
    EXPECT_EQ(lastError(g.get()), 401);
    EXPECT_TRUE(open(g.get(), input));
    ::unlink(path.c_str());
    ::unlink(input.c_str());
  }
}

TEST_F(ReentrantTest, ClosingTheGridFromItsOwnOpenProgressLeavesItClosed) {
  const std::string input = dir_.file("in.asc");
  writeGrid(input, gvDouble, 200, 100);
  auto g = newGrid();
  RecordingCallback closer;
  closer.onEachProgress = onceAt(messageIs("Reading Ascii Grid"), [&] {
    VARIANT_BOOL closed = 0;
    g->Close(&closed);
  });
  // The Close comes before the open's grid is the object's: the open goes on.
  EXPECT_TRUE(open(g.get(), input, gvUnknown, true, &closer));
  EXPECT_EQ(number(*value(g.get(), 199, 99).get()), 199 + 990.0);
}

// A handler that opens a second grid while the first is read: each grid's
// reports go to its own call's callback with its own Key, to the end.
TEST_F(ReentrantTest, AGridOpenedInsideAnotherOpenTakesNoneOfItsProgress) {
  const std::string first = dir_.file("first.asc");
  const std::string second = dir_.file("second.asc");
  writeGrid(first, gvDouble, 200, 100);
  writeGrid(second, gvDouble, 50, 40);
  auto outer = newGrid();
  auto inner = newGrid();
  outer->put_Key(Bstr(u"outer").get());
  inner->put_Key(Bstr(u"inner").get());
  RecordingCallback innerCallback, outerCallback;
  outerCallback.onEachProgress = onceAt(messageIs("Reading Ascii Grid"), [&] {
    EXPECT_TRUE(open(inner.get(), second, gvUnknown, true, &innerCallback));
  });
  ASSERT_TRUE(open(outer.get(), first, gvUnknown, true, &outerCallback));

  std::vector<long> outerPercents;
  for (const auto& r : outerCallback.progress()) {
    EXPECT_EQ(r.key, "outer");
    if (r.message == "Reading Ascii Grid") outerPercents.push_back(r.number);
  }
  ASSERT_FALSE(outerPercents.empty());
  EXPECT_EQ(outerPercents.back(), 100);
  EXPECT_EQ(outerPercents.size(), 100u);  // 1 ... 100, each once
  ASSERT_FALSE(innerCallback.progress().empty());
  for (const auto& r : innerCallback.progress()) EXPECT_EQ(r.key, "inner");
  EXPECT_EQ(innerCallback.progress().back().number, 100);
  EXPECT_EQ(number(*value(inner.get(), 49, 39).get()), 49 + 390.0);
}

}  // namespace
}  // namespace gv::test
