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

// OpenExact from a callback's point of view: a read that starts over in
// doubles (a value no float holds, in the middle) while the handler closes
// the grid, opens another file into it, or releases the client's last
// reference to the grid (the companion keeps it) ends with the file open in
// the smallest type that holds it, and reports rise to 100 once.
TEST_F(ReentrantTest, OpenExactSurvivesWhatItsProgressDoes) {
  const std::string input = dir_.file("exact.asc"), other = dir_.file("other.asc");
  std::string text = "NCOLS 400\nNROWS 700\nNODATA_VALUE -9999\n";
  for (int i = 0; i < 400 * 700; ++i) text += i == 400 * 350 ? "0.123456789012345 " : "2.5 ";
  writeFile(input, text);
  writeGrid(other, gvDouble, 20, 10);
  enum class Action { close, openAnother, release };
  for (const Action action : {Action::close, Action::openAnother, Action::release}) {
    SCOPED_TRACE(static_cast<int>(action));
    auto g = newGrid();
    const ComPtr<IgvGridExact> exact = g.as<IgvGridExact>();
    ASSERT_TRUE(exact);
    RecordingCallback handler;
    handler.onEachProgress = onceAt(messageIs("Reading Ascii Grid"), [&] {
      VARIANT_BOOL ok = 0;
      if (action == Action::close) g->Close(&ok);
      if (action == Action::openAnother) {
        RecordingCallback own;
        EXPECT_TRUE(open(g.get(), other, gvUnknown, true, &own));
      }
      if (action == Action::release) g = nullptr;
    });
    VARIANT_BOOL ok = 0;
    EXPECT_EQ(exact->OpenExact(Bstr(input).get(), gvUseExtension, &handler, &ok), S_OK);
    EXPECT_TRUE(succeeded(ok));
    const ComPtr<IgvGrid> grid = exact.as<IgvGrid>();
    gvDataType type = gvUnknown;
    grid->get_DataType(&type);
    EXPECT_EQ(type, gvDouble);
    EXPECT_EQ(number(*value(grid.get(), 0, 350).get()), 0.123456789012345);
    EXPECT_EQ(number(*value(grid.get(), 399, 699).get()), 2.5);
    std::vector<long> percents;
    for (const auto& r : handler.progress())
      if (r.message == "Reading Ascii Grid") percents.push_back(r.number);
    ASSERT_FALSE(percents.empty());
    for (std::size_t i = 1; i < percents.size(); ++i) EXPECT_GT(percents[i], percents[i - 1]);
    EXPECT_EQ(percents.back(), 100);
  }
  // A null result pointer is refused; a missing file fails as Open fails.
  auto g = newGrid();
  const ComPtr<IgvGridExact> exact = g.as<IgvGridExact>();
  EXPECT_EQ(exact->OpenExact(Bstr(input).get(), gvUseExtension, nullptr, nullptr), E_POINTER);
  VARIANT_BOOL ok = -1;
  EXPECT_EQ(exact->OpenExact(Bstr(dir_.file("none.asc")).get(), gvUseExtension, nullptr, &ok), S_OK);
  EXPECT_FALSE(succeeded(ok));
  auto reference = newGrid();
  EXPECT_FALSE(open(reference.get(), dir_.file("none.asc")));
  EXPECT_EQ(lastError(g.get()), lastError(reference.get()));
}

}  // namespace
}  // namespace gv::test
