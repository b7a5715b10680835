// gvTin as a client drives it: progress of Open and Save, callbacks that
// call back into the surface or its grid while a member runs (these tests
// run under AddressSanitizer in CI), and every member through Invoke with
// arguments a script may get wrong.
#include <functional>
#include <string>
#include <vector>

#include "callback_cases.h"
#include "dispatch_calls.h"
#include "grid_fixture.h"
#include "test_objects.h"

namespace gv::test {
namespace {

using gv::platform::Variant;

// A strip of 2 x columns vertices (x = column, y = 0 or 1, z = column) and
// 2 (columns - 1) triangles.
std::string stripSurface(int columns) {
  std::string text = "GVTIN 1\nVERTICES " + std::to_string(2 * columns) + "\n";
  for (int row = 0; row < 2; ++row)
    for (int c = 0; c < columns; ++c)
      text += std::to_string(c) + " " + std::to_string(row) + " " + std::to_string(c) + "\n";
  text += "TRIANGLES " + std::to_string(2 * (columns - 1)) + "\n";
  for (int c = 0; c + 1 < columns; ++c) {
    const int a = c, b = c + 1, d = columns + c + 1, e = columns + c;
    text += std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(d) + "\n";
    text += std::to_string(a) + " " + std::to_string(d) + " " + std::to_string(e) + " 1\n";
  }
  return text;
}

// Percentages that rise, each once, and end at 100 (once).
void expectRisingTo100(const std::vector<long>& percents) {
  ASSERT_FALSE(percents.empty());
  for (size_t i = 1; i < percents.size(); ++i) EXPECT_LT(percents[i - 1], percents[i]) << "report " << i;
  EXPECT_GT(percents.front(), 0);
  EXPECT_EQ(percents.back(), 100);
}

class TinObjectTest : public GridTest {
 protected:
  TinObjectTest() {
    EXPECT_EQ(ScopedRegistry::registerLibrary(GV_FEATURE_LIBRARY), S_OK);
    EXPECT_EQ(ScopedRegistry::registerLibrary(GV_TABLE_LIBRARY), S_OK);
    writeFile(big_, stripSurface(300));    // 600 vertices
    writeFile(small_, stripSurface(3));    // 6 vertices
  }
  ComPtr<IgvTin> newTin() { return make<IgvTin>("Gvanalysis.gvTin"); }
  static bool open(IgvTin* t, const std::string& path, IgvCallback* cBack = nullptr) {
    Bstr name(path);
    VARIANT_BOOL ok = -7;
    t->Open(name.get(), cBack, &ok);
    return succeeded(ok);
  }
  static bool save(IgvTin* t, const std::string& path, IgvCallback* cBack = nullptr) {
    Bstr name(path);
    VARIANT_BOOL ok = -7;
    t->Save(name.get(), cBack, &ok);
    return succeeded(ok);
  }
  static bool createFrom(IgvTin* t, IgvGrid* g, IgvCallback* cBack = nullptr) {
    VARIANT_BOOL ok = -7;
    t->CreateNew(g, 0, cBack, &ok);
    return succeeded(ok);
  }
  static LONG vertices(IgvTin* t) {
    LONG n = -1;
    t->get_NumVertices(&n);
    return n;
  }
  static std::string filename(IgvTin* t) {
    BSTR name = nullptr;
    t->get_Filename(&name);
    std::string out = gv::platform::bstrToUtf8(name);
    SysFreeString(name);
    return out;
  }
  // The vertices a file holds, -1 when it is no surface.
  LONG verticesOfFile(const std::string& path) {
    auto t = newTin();
    return open(t.get(), path) ? vertices(t.get()) : -1;
  }

  TempDir dir_;
  const std::string big_ = dir_.file("big.tin"), small_ = dir_.file("small.tin");
};

TEST_F(TinObjectTest, OpenAndSaveReportRisingPercentsEndingAt100) {
  auto t = newTin();
  t->put_Key(Bstr(u"surface").get());
  RecordingCallback reading;
  ASSERT_TRUE(open(t.get(), big_, &reading));
  expectRisingTo100(reading.percents());
  EXPECT_GT(reading.percents().size(), 50u);  // by records, not in one jump
  for (const auto& e : reading.progress()) {
    EXPECT_EQ(e.message, "Reading TIN");
    EXPECT_EQ(e.key, "surface");
  }
  EXPECT_TRUE(reading.errorCodes().empty());

  RecordingCallback writing;
  ASSERT_TRUE(save(t.get(), dir_.file("copy.tin"), &writing));
  expectRisingTo100(writing.percents());
  for (const auto& e : writing.progress()) EXPECT_EQ(e.message, "Writing TIN");
  EXPECT_EQ(verticesOfFile(dir_.file("copy.tin")), 600);

  // Without a cBack the reports reach the GlobalCallback.
  RecordingCallback global;
  t->put_GlobalCallback(&global);
  ASSERT_TRUE(open(t.get(), small_));
  expectRisingTo100(global.percents());
  t->put_GlobalCallback(nullptr);

  // An empty surface is saved in one step.
  VARIANT_BOOL ok = 0;
  t->Close(&ok);
  RecordingCallback empty;
  ASSERT_TRUE(save(t.get(), dir_.file("empty.tin"), &empty));
  EXPECT_EQ(empty.percents(), std::vector<long>{100});
}

TEST_F(TinObjectTest, FailedOpenOrSaveNeverReports100) {
  // The file breaks a rule only at its end: every record before it is read.
  std::string broken = stripSurface(300);
  broken += "0 1 2\n";
  writeFile(dir_.file("broken.tin"), broken);
  auto t = newTin();
  RecordingCallback reading;
  EXPECT_FALSE(open(t.get(), dir_.file("broken.tin"), &reading));
  EXPECT_FALSE(reading.percents().empty());
  EXPECT_LT(reading.percents().back(), 100);
  EXPECT_EQ(reading.errorCodes(), std::vector<long>{15});

  ASSERT_TRUE(open(t.get(), small_));
  RecordingCallback writing;
  EXPECT_FALSE(save(t.get(), dir_.file("no/such/dir.tin"), &writing));
  EXPECT_TRUE(writing.percents().empty());
  EXPECT_EQ(writing.errorCodes(), std::vector<long>{14});
}

// A callback that closes, reopens, saves or re-triangulates the surface
// while Open, Save or CreateNew of the same surface runs: the running member
// ends as it would have, with what it started from, and frees nothing under
// itself.
TEST_F(TinObjectTest, CallbacksThatChangeTheSurfaceMidCall) {
  auto grid4 = grid(gvFloat, {4, 3}, std::vector<double>(12, 1.0));  // 12 vertices
  enum Member { kOpen, kSave, kCreate };
  struct Case {
    const char* what;
    Member member;
    std::function<void(IgvTin*)> action;
    LONG verticesAfter;      // held by the surface after the member
    bool filenameIsTarget;   // Filename names the member's file afterwards
  } cases[] = {
      {"closed while saving", kSave, [](IgvTin* t) { VARIANT_BOOL ok; t->Close(&ok); }, 0, false},
      {"another file opened while saving", kSave, [&](IgvTin* t) { ASSERT_TRUE(open(t, small_)); }, 6, false},
      {"saved elsewhere while saving", kSave, [&](IgvTin* t) { ASSERT_TRUE(save(t, dir_.file("inner.tin"))); },
       600, true},
      {"closed while opening", kOpen, [](IgvTin* t) { VARIANT_BOOL ok; t->Close(&ok); }, 600, true},
      {"another file opened while opening", kOpen, [&](IgvTin* t) { ASSERT_TRUE(open(t, small_)); }, 600, true},
      {"made from a grid while opening", kOpen, [&](IgvTin* t) { ASSERT_TRUE(createFrom(t, grid4.get())); }, 600,
       true},
      {"closed while triangulating", kCreate, [](IgvTin* t) { VARIANT_BOOL ok; t->Close(&ok); }, 12, false},
      {"opened while triangulating", kCreate, [&](IgvTin* t) { ASSERT_TRUE(open(t, small_)); }, 12, false},
  };
  const std::string target = dir_.file("target.tin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(target, stripSurface(300));
    auto t = newTin();
    if (c.member == kSave) {
      ASSERT_TRUE(open(t.get(), big_));
    }
    RecordingCallback callback;
    bool done = false;
    IgvTin* raw = t.get();
    callback.onEachProgress = onceAt([](const RecordingCallback::Event& e) { return e.number >= 30; },
                                     [&] { c.action(raw); }, &done);
    switch (c.member) {
      case kOpen: EXPECT_TRUE(open(raw, target, &callback)); break;
      case kSave: EXPECT_TRUE(save(raw, target, &callback)); break;
      case kCreate: EXPECT_TRUE(createFrom(raw, grid4.get(), &callback)); break;
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(callback.percents().back(), 100);
    EXPECT_EQ(vertices(raw), c.verticesAfter);
    EXPECT_EQ(filename(raw) == target, c.filenameIsTarget) << filename(raw);
    // What was saved is the surface the save started with, whole.
    if (c.member == kSave) {
      EXPECT_EQ(verticesOfFile(target), 600);
    }
  }
  EXPECT_EQ(verticesOfFile(dir_.file("inner.tin")), 600);
}

// A grid closed or reopened with another layout while it is triangulated
// would give the surface zeros or another grid's rows: CreateNew stops with
// 5 and keeps the surface held before.
TEST_F(TinObjectTest, AGridChangedWhileItIsTriangulatedStopsCreateNew) {
  const struct Case {
    const char* what;
    bool close;  // else a grid of another layout is made in its place
  } cases[] = {{"grid closed", true}, {"grid remade", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto g = grid(gvDouble, {50, 40}, std::vector<double>(2000, 3.0));
    auto t = newTin();
    ASSERT_TRUE(open(t.get(), small_));
    RecordingCallback callback;
    bool done = false;
    callback.onEachProgress = onceAt([](const RecordingCallback::Event& e) { return e.number >= 50; },
                                     [&] {
                                       VARIANT_BOOL ok = 0;
                                       if (c.close) return void(g->Close(&ok));
                                       remakeSmaller(g.get());
                                     },
                                     &done);
    EXPECT_FALSE(createFrom(t.get(), g.get(), &callback));
    EXPECT_TRUE(done);
    EXPECT_EQ(callback.errorCodes(), std::vector<long>{5});
    EXPECT_LT(callback.percents().back(), 100);
    EXPECT_EQ(vertices(t.get()), 6);
    EXPECT_EQ(filename(t.get()), small_);
  }
}

TEST_F(TinObjectTest, ReleasingTheLastReferenceInsideACallbackWaitsForTheCallToEnd) {
  for (const char* member : {"Open", "Save"}) {
    SCOPED_TRACE(member);
    IgvTin* t = newTin().detach();
    if (std::string(member) == "Save") {
      ASSERT_TRUE(open(t, big_));
    }
    RecordingCallback callback;
    bool done = false;
    callback.onEachProgress =
        onceAt([](const RecordingCallback::Event& e) { return e.number >= 10; }, [&] { t->Release(); }, &done);
    // The object dies on the way out; its result still arrives.
    EXPECT_TRUE(std::string(member) == "Open" ? open(t, big_, &callback)
                                              : save(t, dir_.file("released.tin"), &callback));
    EXPECT_TRUE(done);
  }
  EXPECT_EQ(verticesOfFile(dir_.file("released.tin")), 600);
}

// Every member by name with arguments of the wrong kind: Invoke answers
// DISP_E_* before the member runs, or the member records its code; nothing
// crashes (run under the sanitizers) and nothing is left alive.
TEST_F(TinObjectTest, EveryMemberThroughInvokeWithArgumentsOfTheWrongKind) {
  std::vector<Bstr> keep;
  auto t = newTin();
  ASSERT_TRUE(open(t.get(), small_));
  auto g = grid(gvFloat, {4, 2}, {1, 2, 3, 4, 5, 6, 7, 8});
  auto shapefile = make<IgvShapefile>("Gvfeature.gvShapefile");
  RecordingCallback callback;
  const VARIANT empty = emptyValue(), null = nullValue();
  LONG index = 1;
  double coordinate = 0;
  IDispatch* noObject = nullptr;
  IDispatch* gridFace = g.get();
  const VARIANT nullByRef = dispatchByRef(&noObject), gridByRef = dispatchByRef(&gridFace);
  const LONG items[] = {1, 2};
  gv::platform::SafeArray numbers = gv::platform::SafeArray::fromValues<LONG>(items);
  const VARIANT array = arrayValue(numbers.get(), VT_I4);
  Bstr smallName(small_);
  BSTR smallText = smallName.get();
  const VARIANT nameByRef = textByRef(&smallText);
  const std::string missingFile = dir_.file("missing.tin");

  const struct Case {
    const char* what;
    const char16_t* member;
    WORD flags;
    std::vector<VARIANT> args;
    HRESULT answer;
    long code;  // LastErrorCode after an S_OK answer
  } cases[] = {
      {"Open without a name", u"Open", DISPATCH_METHOD, {}, DISP_E_PARAMNOTOPTIONAL, 0},
      {"Open of a null name", u"Open", DISPATCH_METHOD, {null}, DISP_E_TYPEMISMATCH, 0},
      {"Open of an empty name", u"Open", DISPATCH_METHOD, {empty}, S_OK, 7},
      {"Open of a number as name", u"Open", DISPATCH_METHOD, {i4(5)}, S_OK, 12},
      {"Open of a name by reference", u"Open", DISPATCH_METHOD, {nameByRef}, S_OK, 0},
      {"Open of an array as name", u"Open", DISPATCH_METHOD, {array}, DISP_E_TYPEMISMATCH, 0},
      {"Open with a grid as callback", u"Open", DISPATCH_METHOD, {text(missingFile.c_str(), keep), dispatch(g.get())},
       DISP_E_TYPEMISMATCH, 0},
      {"Open with a text as callback", u"Open", DISPATCH_METHOD,
       {text(missingFile.c_str(), keep), text("cb", keep)}, DISP_E_TYPEMISMATCH, 0},
      {"Open with an empty callback", u"Open", DISPATCH_METHOD, {text(missingFile.c_str(), keep), empty}, S_OK, 12},
      {"Open with a callback by reference", u"Open", DISPATCH_METHOD,
       {text(missingFile.c_str(), keep), nullByRef}, S_OK, 12},
      {"CreateNew of no grid", u"CreateNew", DISPATCH_METHOD, {empty, r8(0)}, S_OK, 2},
      {"CreateNew of a null grid", u"CreateNew", DISPATCH_METHOD, {null, r8(0)}, S_OK, 2},
      {"CreateNew of a null grid pointer", u"CreateNew", DISPATCH_METHOD, {dispatch(nullptr), r8(0)}, S_OK, 2},
      {"CreateNew of a null grid by reference", u"CreateNew", DISPATCH_METHOD, {nullByRef, r8(0)}, S_OK, 2},
      {"CreateNew of a shapefile", u"CreateNew", DISPATCH_METHOD, {dispatch(shapefile.get()), r8(0)},
       DISP_E_TYPEMISMATCH, 0},
      {"CreateNew of a number", u"CreateNew", DISPATCH_METHOD, {i4(3), r8(0)}, DISP_E_TYPEMISMATCH, 0},
      {"CreateNew without Deviation", u"CreateNew", DISPATCH_METHOD, {dispatch(g.get())}, DISP_E_PARAMNOTOPTIONAL, 0},
      {"CreateNew with a text Deviation", u"CreateNew", DISPATCH_METHOD, {dispatch(g.get()), text("far", keep)},
       DISP_E_TYPEMISMATCH, 0},
      {"CreateNew with a negative Deviation", u"CreateNew", DISPATCH_METHOD, {dispatch(g.get()), text("-1", keep)},
       S_OK, 9},
      {"CreateNew of a grid by reference", u"CreateNew", DISPATCH_METHOD, {gridByRef, r8(0)}, S_OK, 0},
      {"Save of a null name", u"Save", DISPATCH_METHOD, {null}, DISP_E_TYPEMISMATCH, 0},
      {"Save of an empty name", u"Save", DISPATCH_METHOD, {empty}, S_OK, 7},
      {"Save with the surface as callback", u"Save", DISPATCH_METHOD,
       {text(dir_.file("s.tin").c_str(), keep), dispatch(t.get())}, DISP_E_TYPEMISMATCH, 0},
      {"Select with text coordinates", u"Select", DISPATCH_METHOD, {text("x", keep), r8(0)}, DISP_E_TYPEMISMATCH, 0},
      {"Select with one coordinate", u"Select", DISPATCH_METHOD, {r8(0)}, DISP_E_PARAMNOTOPTIONAL, 0},
      {"Select with outputs of another type", u"Select", DISPATCH_METHOD,
       {r8(0.5), r8(0.5), byRef(&coordinate), byRef(&index)}, S_OK, 0},
      {"Select with empty outputs", u"Select", DISPATCH_METHOD, {r8(0.5), r8(0.5), empty, empty}, S_OK, 0},
      {"Triangle without an index", u"Triangle", DISPATCH_METHOD, {}, DISP_E_PARAMNOTOPTIONAL, 0},
      {"Triangle of a null index", u"Triangle", DISPATCH_METHOD, {null}, DISP_E_TYPEMISMATCH, 0},
      {"Triangle of an index beyond 32 bits", u"Triangle", DISPATCH_METHOD, {r8(1e12)}, DISP_E_OVERFLOW, 0},
      {"Triangle of an index beyond the list", u"Triangle", DISPATCH_METHOD, {text("9", keep)}, S_OK, 1},
      {"Triangle of an index by reference", u"Triangle", DISPATCH_METHOD, {byRef(&index)}, S_OK, 0},
      {"Vertex of a negative index", u"Vertex", DISPATCH_METHOD, {i2(-1)}, S_OK, 1},
      {"Vertex with outputs of another type", u"Vertex", DISPATCH_METHOD,
       {i4(0), byRef(&index), byRef(&index), byRef(&index)}, S_OK, 0},
      {"IsNDTriangle of a text", u"IsNDTriangle", DISPATCH_PROPERTYGET, {text("one", keep)}, DISP_E_TYPEMISMATCH, 0},
      {"IsNDTriangle beyond the list", u"IsNDTriangle", DISPATCH_PROPERTYGET, {i4(4)}, S_OK, 1},
      {"Max with outputs missing", u"Max", DISPATCH_METHOD, {}, S_OK, 0},
      {"GlobalCallback put of a grid", u"GlobalCallback", DISPATCH_PROPERTYPUT, {dispatch(g.get())},
       DISP_E_TYPEMISMATCH, 0},
      {"GlobalCallback put of a number", u"GlobalCallback", DISPATCH_PROPERTYPUT, {i4(1)}, DISP_E_TYPEMISMATCH, 0},
      {"Key put of an array", u"Key", DISPATCH_PROPERTYPUT, {array}, DISP_E_TYPEMISMATCH, 0},
      {"ErrorMsg of a text", u"ErrorMsg", DISPATCH_PROPERTYGET, {text("x", keep)}, DISP_E_TYPEMISMATCH, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(open(t.get(), small_));
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(attempt(t.get(), c.member, c.flags, c.args, &result), c.answer);
    VariantClear(&result);
    if (c.answer == S_OK) {
      EXPECT_EQ(lastError(t.get()), c.code);
    }
    // A refused call changed nothing: the surface is still the one opened
    // (6 vertices), or the grid's (8) after a CreateNew let through.
    const bool triangulated = std::u16string(c.member) == u"CreateNew" && c.answer == S_OK && c.code == 0;
    EXPECT_EQ(vertices(t.get()), triangulated ? 8 : 6);
  }
  // The outputs of another type were left as they were.
  EXPECT_EQ(index, 1);
  EXPECT_EQ(coordinate, 0);
}

}  // namespace
}  // namespace gv::test
