// Callbacks run inside the member that reports and may call back into the
// objects. A Progress handler that closes the grid being saved or opened, or
// that opens another grid, must neither touch freed memory (these tests run
// under AddressSanitizer in CI) nor lose or misroute reports.
#include <dirent.h>

#include <functional>

#include "objects_test_support.h"

namespace gv::test {
namespace {

// Calls action once, at the first progress report whose message is
// trigger, and records every report.
class ActingCallback final : public gv::typelib::ClientCallback {
 public:
  ActingCallback(std::string trigger, std::function<void()> action)
      : trigger_(std::move(trigger)), action_(std::move(action)) {
    AddRef();  // on the stack
  }
  void onProgress(const std::string& key, long percent, const std::string& message) override {
    reports.push_back({key, percent, message});
    if (action_ && message == trigger_) std::exchange(action_, nullptr)();
  }
  void onError(const std::string&, long code, const std::string&) override { errors.push_back(code); }

  struct Report {
    std::string key;
    long percent;
    std::string message;
  };
  std::vector<Report> reports;
  std::vector<long> errors;

 private:
  std::string trigger_;
  std::function<void()> action_;
};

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
    ActingCallback closer(std::string(target) == std::string("out.asc") ? "Writing Ascii Grid" : "Binary Grid Write",
                          [&] {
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
  ActingCallback closer("Reading Ascii Grid", [&] {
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
  ActingCallback innerCallback("", nullptr);
  ActingCallback outerCallback("Reading Ascii Grid", [&] { EXPECT_TRUE(open(inner.get(), second, gvUnknown, true, &innerCallback)); });
  ASSERT_TRUE(open(outer.get(), first, gvUnknown, true, &outerCallback));

  std::vector<long> outerPercents;
  for (const auto& r : outerCallback.reports) {
    EXPECT_EQ(r.key, "outer");
    if (r.message == "Reading Ascii Grid") outerPercents.push_back(r.percent);
  }
  ASSERT_FALSE(outerPercents.empty());
  EXPECT_EQ(outerPercents.back(), 100);
  EXPECT_EQ(outerPercents.size(), 100u);  // 1 ... 100, each once
  ASSERT_FALSE(innerCallback.reports.empty());
  for (const auto& r : innerCallback.reports) EXPECT_EQ(r.key, "inner");
  EXPECT_EQ(innerCallback.reports.back().percent, 100);
  EXPECT_EQ(number(*value(inner.get(), 49, 39).get()), 49 + 390.0);
}

}  // namespace
}  // namespace gv::test
