// gvShapefile through its interface: Open's refusals, the state table
// (disk mode, editing, new, discarded new), the edit members and their
// table rows, the quick reads, selection results, and saves that keep the
// old files when they fail.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "feature_objects.h"
#include "gv/platform/variant.h"
#include "raw_shapefile.h"
#include "test_variants.h"

namespace gv::test {
namespace {

// Takes shapefile objects through opening, editing, saving and closing on files in the test's own
// directory. Shapes and table rows have separate edit modes: inserting a shape needs both, each is
// applied or discarded by its own stop call, and Close is refused while either is still on. The
// tests therefore check the returned flag, the code from lastError and the state left behind, such
// as count, edit mode and file bytes. One helper writes small polygon files through the same
// interface, the other turns a selection result into a plain list of ids.
class ShapefileObjectTest : public ShapefileTest {
 protected:
  static std::string filename(IgvShapefile* sf) {
    Bstr name;
    sf->get_Filename(name.out());
    return name.utf8();
  }
  // A new polygon shapefile at path with n squares and a text field.
  void makePolygons(const std::string& path, int n) {
    // A new shapefile starts with shapes and table both in edit mode, so the field and the rows
    // can be added without a start call.
    auto sf = newShapefile();
    ASSERT_TRUE(createNew(sf.get(), path, gvSHP_POLYGON));
    VARIANT_BOOL ok = 0;
    LONG at = 0;
    sf->EditInsertField(newField("NAME", gvSTRING, 8).get(), &at, nullptr, &ok);
    // Squares are 5 wide and 10 apart, so they never touch: square 2 spans x from 20 to 25. Its
    // row holds "n2", which lets a test follow a row when indices shift.
    for (int i = 0; i < n; ++i) {
      const double x = 10.0 * i;
      ASSERT_TRUE(insert(sf.get(), shapeWith(gvSHP_POLYGON, {{x, 0}, {x, 5}, {x + 5, 5}, {x + 5, 0}, {x, 0}}).get()));
      std::vector<Bstr> keep;
      sf->EditCellValue(0, i, text(("n" + std::to_string(i)).c_str(), keep), &ok);
    }
    // Both edit modes must end before Close, which is refused while shapes or table are still
    // being edited.
    ASSERT_TRUE(stopShapes(sf.get(), true));
    ASSERT_TRUE(stopTable(sf.get(), true));
    ASSERT_TRUE(close(sf.get()));
  }
  static std::vector<LONG> selection(IgvShapefile* sf, double x0, double y0, double x1, double y1,
                                     double tolerance = 0, gvSelectMode mode = gvINTERSECTION,
                                     VARIANT_BOOL* any = nullptr) {
    auto box = make<IgvBoundBox>("Gvfeature.gvBoundBox");
    box->SetBounds(x0, y0, 0, x1, y1, 0);
    gv::platform::Variant result;
    // A value the call would not return, so that a flag left unwritten shows up in the caller's
    // check.
    VARIANT_BOOL found = -7;
    sf->SelectShapes(box.get(), tolerance, mode, result.get(), &found);
    if (any) *any = found;
    // An empty selection is still expected as an array, with no elements.
    EXPECT_EQ(result.get()->vt, VT_ARRAY | VT_I4);
    std::vector<LONG> ids;
    SAFEARRAY* a = result.get()->parray;
    EXPECT_TRUE(a);
    // EXPECT_TRUE does not leave the function, so a missing array has to be caught here before it
    // is read.
    if (!a) return ids;
    EXPECT_EQ(a->rgsabound[0].lLbound, 0);
    const LONG* data = static_cast<const LONG*>(a->pvData);
    // The ids are copied out because the array belongs to result, which ends with this function.
    ids.assign(data, data + a->rgsabound[0].cElements);
    return ids;
  }
};

TEST_F(ShapefileObjectTest, OpenRefusalsLeaveTheObjectClosed) {
  copyOfData("pointm");
  copyOfData("multipatch");
  copyOfData("point");
  ::unlink(dir_.file("point.shx").c_str());
  copyOfData("polygon");
  ::unlink(dir_.file("polygon.dbf").c_str());
  struct Case {
    std::string name;
    long code;
  };
  // The point files have lost their index and the polygon files their table, which gives 204 and
  // 805. The last two are complete but hold refused types.
  const Case cases[] = {
      {"a.b", 4},
      {dir_.file("none.shp"), 203},
      {dir_.file("point.shp"), 204},
      {dir_.file("polygon.shp"), 805},  // the table's code, copied
      {dir_.file("pointm.shp"), 201},
      {dir_.file("multipatch.shp"), 201},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto sf = newShapefile();
    EXPECT_FALSE(open(sf.get(), c.name));
    EXPECT_EQ(lastError(sf.get()), c.code);
    EXPECT_EQ(count(sf.get()), 0);
    if (c.code != 4) {
      EXPECT_EQ(filename(sf.get()), "");  // a refused name is kept, as given
    }
    // 0 is a valid descriptor, so the -1 below must come from the object.
    LONG fd = 0;
    sf->get_FileHandle(&fd);
    EXPECT_EQ(fd, -1);
  }
}

TEST_F(ShapefileObjectTest, IndexOfFiftyWordsAndRecordsOfTheWrongType) {
  RawShapefile raw;
  raw.type = 5;
  raw.records.push_back({partsContent(5, {0}, {{0, 0}, {0, 1}, {1, 1}, {0, 0}})});
  raw.records.push_back({nullContent(), 1});         // a null record, numbered from zero
  raw.records.push_back({pointContent(1, 2)});       // a point in a polygon file
  raw.write(dir_.file("mixed"));
  // The table is borrowed from nc, which describes 100 shapes. Open accepts it beside three
  // records, so the two counts need not agree.
  writeFile(dir_.file("mixed.dbf"), readFile(data("nc.dbf")));
  auto sf = newShapefile();
  ASSERT_TRUE(open(sf.get(), dir_.file("mixed.shp")));
  ASSERT_EQ(count(sf.get()), 3);
  ComPtr<IgvShape> shape;
  sf->get_Shape(1, shape.put());
  ASSERT_TRUE(shape);
  gvShpfileType type = gvSHP_POLYGON;
  shape->get_ShapeType(&type);
  EXPECT_EQ(type, gvSHP_NULLSHAPE);
  // Open accepted this file, so a record's type is checked when the record is read: the null
  // record passes, the point record gives 205 and no shape.
  sf->get_Shape(2, shape.put());
  EXPECT_FALSE(shape);
  EXPECT_EQ(lastError(sf.get()), 205);
  // Editing stops at the bad record and stays in disk mode.
  RecordingCallback cb;
  EXPECT_FALSE(startShapes(sf.get(), &cb));
  EXPECT_EQ(cb.errorCodes(), std::vector<long>{205});
  EXPECT_FALSE(editing(sf.get()));

  RawShapefile empty;
  empty.write(dir_.file("empty"));
  writeFile(dir_.file("empty.dbf"), readFile(data("nc.dbf")));
  // The object still has mixed.shp open. In disk mode another Open takes its place without a
  // Close.
  EXPECT_TRUE(open(sf.get(), dir_.file("empty.shp")));
  EXPECT_EQ(count(sf.get()), 0);
}

TEST_F(ShapefileObjectTest, NewShapefileStateAndItsRefusals) {
  auto sf = newShapefile();
  const std::string path = dir_.file("new.shp");
  // The refusal leaves the object usable, as the next CreateNew on it succeeds.
  EXPECT_FALSE(createNew(sf.get(), path, gvSHP_POINTM));
  EXPECT_EQ(lastError(sf.get()), 201);
  ASSERT_TRUE(createNew(sf.get(), path, gvSHP_POLYGON));
  EXPECT_EQ(count(sf.get()), 0);
  EXPECT_TRUE(editing(sf.get()));
  ComPtr<IgvShape> shape;
  sf->get_Shape(0, shape.put());
  EXPECT_FALSE(shape);
  EXPECT_EQ(lastError(sf.get()), 1);
  EXPECT_FALSE(close(sf.get()));
  EXPECT_EQ(lastError(sf.get()), 207);

  // Index clamping is handed back; shapes of another type are refused.
  auto square = shapeWith(gvSHP_POLYGON, {{0, 0}, {0, 1}, {1, 1}, {0, 0}});
  LONG at = 100;
  VARIANT_BOOL ok = 0;
  sf->EditInsertShape(square.get(), &at, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(at, 0);
  EXPECT_FALSE(insert(sf.get(), shapeWith(gvSHP_POLYLINE, {{0, 0}, {1, 1}}).get()));
  EXPECT_EQ(lastError(sf.get()), 202);
  EXPECT_EQ(count(sf.get()), 1);

  // A .shp that exists already: 211, nothing lost.
  writeFile(path, "not ours");
  // The file appeared after CreateNew, so its existence must be checked again at saving. The
  // refusal keeps the edit mode and the shape, and the same save can be tried again later.
  EXPECT_FALSE(stopShapes(sf.get(), true));
  EXPECT_EQ(lastError(sf.get()), 211);
  EXPECT_EQ(readFile(path), "not ours");
  EXPECT_TRUE(editing(sf.get()));
  EXPECT_EQ(count(sf.get()), 1);
  ::unlink(path.c_str());

  // The stored shape is the caller's: changing its type is caught at saving.
  square->put_ShapeType(gvSHP_POLYLINE);
  EXPECT_FALSE(stopShapes(sf.get(), true));
  EXPECT_EQ(lastError(sf.get()), 213);
  // Putting the type back lets the save below succeed, since the refused one dropped nothing.
  square->put_ShapeType(gvSHP_POLYGON);

  // A shape without points is written as a null record.
  ASSERT_TRUE(insert(sf.get(), newShape(gvSHP_POLYGON).get()));
  ASSERT_TRUE(stopShapes(sf.get(), true));
  EXPECT_FALSE(editing(sf.get()));
  EXPECT_EQ(count(sf.get()), 2);
  // After the save the shape is read back from the file, so the polygon without points returns as
  // a null shape and not as the object inserted.
  sf->get_Shape(1, shape.put());
  ASSERT_TRUE(shape);
  gvShpfileType type = gvSHP_POLYGON;
  shape->get_ShapeType(&type);
  EXPECT_EQ(type, gvSHP_NULLSHAPE);
  // Only the shapes were applied: the table still edits, so Close is 802.
  EXPECT_FALSE(close(sf.get()));
  EXPECT_EQ(lastError(sf.get()), 802);
  EXPECT_TRUE(stopTable(sf.get(), true));
  EXPECT_TRUE(close(sf.get()));
}

TEST_F(ShapefileObjectTest, DiscardedNewShapefileKeepsItsTableEditing) {
  auto sf = newShapefile();
  ASSERT_TRUE(createNew(sf.get(), dir_.file("gone.shp"), gvSHP_POINT));
  ASSERT_TRUE(insert(sf.get(), shapeWith(gvSHP_POINT, {{1, 2}}).get()));
  ASSERT_TRUE(stopShapes(sf.get(), false));
  EXPECT_FALSE(editing(sf.get()));
  EXPECT_EQ(count(sf.get()), 0);
  // With the new shapefile discarded there are no shapes left to edit, so the start is refused
  // with 6.
  EXPECT_FALSE(startShapes(sf.get()));
  EXPECT_EQ(lastError(sf.get()), 6);
  EXPECT_FALSE(close(sf.get()));
  EXPECT_EQ(lastError(sf.get()), 802);
  // Open is held back by the table's unsaved edits just as Close is, with the same code.
  EXPECT_FALSE(open(sf.get(), copyOfData("point")));
  EXPECT_EQ(lastError(sf.get()), 802);
  EXPECT_TRUE(stopTable(sf.get(), true));  // writes the empty .dbf under the stored name
  EXPECT_TRUE(close(sf.get()));
  EXPECT_EQ(::access(dir_.file("gone.shp").c_str(), F_OK), -1);
}

TEST_F(ShapefileObjectTest, EditingAnOpenedShapefileNeedsBothEditModes) {
  const std::string path = dir_.file("squares.shp");
  makePolygons(path, 3);
  auto sf = newShapefile();
  ASSERT_TRUE(open(sf.get(), path));
  EXPECT_TRUE(startShapes(sf.get()));
  // Shapes are in edit mode but the table is not. An insertion must add a row too, so it is
  // refused as a whole and the count stays at 3.
  EXPECT_FALSE(insert(sf.get(), shapeWith(gvSHP_POLYGON, {{0, 0}, {1, 1}, {0, 0}}).get()));
  EXPECT_EQ(lastError(sf.get()), 803);
  EXPECT_EQ(count(sf.get()), 3);
  ASSERT_TRUE(startTable(sf.get()));
  // A shape inserted at 2 gets an empty row at 2.
  ASSERT_TRUE(insert(sf.get(), shapeWith(gvSHP_POLYGON, {{50, 50}, {50, 60}, {60, 60}, {50, 50}}).get(), 2));
  gv::platform::Variant absent, moved;
  sf->get_CellValue(0, 2, absent.get());
  EXPECT_EQ(absent.type(), VT_EMPTY);
  // The row of square 2 has moved up by one to make room for the new shape.
  sf->get_CellValue(0, 3, moved.get());
  ASSERT_EQ(moved.type(), VT_BSTR);
  EXPECT_EQ(gv::platform::bstrToUtf8(moved.get()->bstrVal), "n2");
  VARIANT_BOOL ok = 0;
  // Everything moves down by one: the new shape from 2 to 1, the row "n2" from 3 to 2. The count
  // is 3 + 1 - 1 = 3, and the checks after saving rely on these places.
  sf->EditDeleteShape(0, &ok);
  EXPECT_EQ(ok, 1);
  ASSERT_TRUE(stopShapes(sf.get(), true));
  ASSERT_TRUE(stopTable(sf.get(), true));
  EXPECT_EQ(count(sf.get()), 3);
  // Record 1 must now be the inserted polygon, whose first x is 50. The original squares start at
  // 0, 10 and 20.
  std::vector<double> xy = quickPoints(sf.get(), 1);
  ASSERT_FALSE(xy.empty());
  EXPECT_EQ(xy[0], 50);
  gv::platform::Variant saved;
  sf->get_CellValue(0, 2, saved.get());
  ASSERT_EQ(saved.type(), VT_BSTR);
  EXPECT_EQ(gv::platform::bstrToUtf8(saved.get()->bstrVal), "n2");
  EXPECT_TRUE(close(sf.get()));
}

TEST_F(ShapefileObjectTest, QuickReadsOfOneRecord) {
  auto sf = newShapefile();
  ASSERT_TRUE(open(sf.get(), copyOfData("polygon")));
  LONG n = 0;
  const std::vector<double> xy = quickPoints(sf.get(), 0, &n);
  EXPECT_EQ(n, 5);  // the closing vertex is a vertex of the record
  EXPECT_EQ(xy, (std::vector<double>{0, 0, 0, 5, 5, 5, 5, 0, 0, 0}));
  ComPtr<IgvPoint> point;
  // Vertex 2 is (5, 5). z starts at 7, so the 0 expected below must come from the point, as the
  // record itself has no z.
  sf->QuickPoint(0, 2, point.put());
  ASSERT_TRUE(point);
  double x = 0, z = 7;
  point->get_X(&x);
  point->get_Z(&z);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(z, 0);
  // The five vertices have indices 0 to 4, so 5 is the first one refused.
  sf->QuickPoint(0, 5, point.put());
  EXPECT_FALSE(point);
  EXPECT_EQ(lastError(sf.get()), 1);
  ComPtr<IgvBoundBox> box;
  sf->QuickExtents(0, box.put());
  ASSERT_TRUE(box);
  double xMax = 0;
  box->get_xMax(&xMax);
  EXPECT_EQ(xMax, 5);
  // The file has one record, so index 1 is out of range. The count must be set to 0 here and not
  // keep the 5 from before.
  quickPoints(sf.get(), 1, &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(lastError(sf.get()), 1);

  ASSERT_TRUE(open(sf.get(), copyOfData("null")));
  quickPoints(sf.get(), 1, &n);  // a null record: no array, no error
  EXPECT_EQ(n, 0);
  EXPECT_EQ(lastError(sf.get()), 0);
}

TEST_F(ShapefileObjectTest, SelectionResultsInDiskAndEditMode) {
  auto sf = newShapefile();
  ASSERT_TRUE(open(sf.get(), copyOfData("nc")));
  VARIANT_BOOL any = 7;
  // This box lies far from the data. Finding nothing is an ordinary result: an empty array and a
  // flag of 0.
  EXPECT_EQ(selection(sf.get(), 0, 0, 1, 1, 0, gvINTERSECTION, &any), std::vector<LONG>{});
  EXPECT_EQ(any, 0);
  const std::vector<LONG> disk = selection(sf.get(), -80, 35, -79, 36, 0, gvINTERSECTION, &any);
  EXPECT_EQ(any, 1);
  EXPECT_FALSE(disk.empty());
  EXPECT_TRUE(std::is_sorted(disk.begin(), disk.end()));
  // Inclusion drops the shapes that cross the box's edge, so it must return fewer than
  // intersection did.
  const std::vector<LONG> inside = selection(sf.get(), -80, 35, -79, 36, 0, gvINCLUSION);
  EXPECT_LT(inside.size(), disk.size());
  ASSERT_TRUE(startShapes(sf.get()));
  // Edit mode must give the same ids as disk mode, in the same order, as nothing has been edited
  // yet.
  EXPECT_EQ(selection(sf.get(), -80, 35, -79, 36), disk);
  EXPECT_EQ(selection(sf.get(), -80, 35, -79, 36, 0, gvINCLUSION), inside);
  EXPECT_TRUE(stopShapes(sf.get(), false));

  VARIANT_BOOL ok = 7;
  gv::platform::Variant result;
  // A missing box is an error, yet the result still has the array type.
  sf->SelectShapes(nullptr, 0, gvINTERSECTION, result.get(), &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lastError(sf.get()), 2);
  EXPECT_EQ(result.get()->vt, VT_ARRAY | VT_I4);
}

TEST_F(ShapefileObjectTest, SavesRewriteEveryVertexAndReportProgress) {
  auto sf = newShapefile();
  const std::string path = copyOfData("nc");
  ASSERT_TRUE(open(sf.get(), path));
  // Coordinates are copied out before editing starts, because the save replaces the file they came
  // from.
  std::vector<std::vector<std::vector<double>>> before;
  for (LONG i = 0; i < count(sf.get()); ++i) {
    ComPtr<IgvShape> shape;
    sf->get_Shape(i, shape.put());
    before.push_back(vertices(shape.get()));
  }
  ASSERT_TRUE(startShapes(sf.get()));
  RecordingCallback cb;
  // Nothing was edited, but applying still writes the files anew, which is what the vertex
  // comparison below tests.
  ASSERT_TRUE(stopShapes(sf.get(), true, &cb));
  for (LONG i = 0; i < count(sf.get()); ++i) {
    ComPtr<IgvShape> shape;
    sf->get_Shape(i, shape.put());
    ASSERT_TRUE(shape);
    EXPECT_EQ(vertices(shape.get()), before[static_cast<std::size_t>(i)]);
  }
  // Two passes, each percentage once and growing, at most 99 for 100 shapes.
  std::vector<long> shp, shx;
  for (const auto& e : cb.progress()) (e.message == "Writing .shp file" ? shp : shx).push_back(e.number);
  ASSERT_EQ(shp.size() + shx.size(), cb.progress().size());
  EXPECT_EQ(shp.size(), 99u);
  EXPECT_EQ(shx, shp);
  EXPECT_TRUE(std::is_sorted(shp.begin(), shp.end()));
  EXPECT_EQ(shp.front(), 1);

  // SaveAs from disk mode writes all three files and moves the object to them.
  const std::string copy = dir_.file("copy.shp");
  ASSERT_TRUE(saveAs(sf.get(), copy));
  EXPECT_EQ(filename(sf.get()), copy);
  // The original was rewritten by the save above, so both files come from the same writer and can
  // be compared byte for byte.
  EXPECT_EQ(readFile(copy), readFile(path));
  EXPECT_EQ(::access(dir_.file("copy.dbf").c_str(), F_OK), 0);
  // SaveAs does not overwrite an existing file, even the one the object now has open.
  EXPECT_FALSE(saveAs(sf.get(), copy));
  EXPECT_EQ(lastError(sf.get()), 211);
}

TEST_F(ShapefileObjectTest, FailedSavesKeepTheOldFilesAndTheEdits) {
  auto sf = newShapefile();
  const std::string path = copyOfData("nc");
  // The whole contents are kept, so that even a partly written file would show as a difference.
  const std::string oldShp = readFile(path), oldShx = readFile(dir_.file("nc.shx"));
  ASSERT_TRUE(open(sf.get(), path));
  ASSERT_TRUE(startShapes(sf.get()));
  ASSERT_TRUE(startTable(sf.get()));
  VARIANT_BOOL ok = 0;
  sf->EditDeleteShape(0, &ok);

  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Passing the size limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
  // write fail with an error that the save can report.
  auto* previous = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again without privileges. The index of 99
  // shapes takes 100 + 8 * 99 = 892 bytes and fits; the main file does not, so the save fails
  // there.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked after the limit and the signal handler are restored, so the
  // checks run under normal conditions.
  const bool applied = stopShapes(sf.get(), true);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);

  EXPECT_FALSE(applied);
  EXPECT_EQ(lastError(sf.get()), 209);
  EXPECT_EQ(readFile(path), oldShp);
  EXPECT_EQ(readFile(dir_.file("nc.shx")), oldShx);
  EXPECT_TRUE(editing(sf.get()));
  EXPECT_EQ(count(sf.get()), 99);
  std::string listing;
  runCommand("ls -A " + dir_.path(), &listing);
  // A save that fails, unlike one that is killed, has the chance to remove its temporary files and
  // must do so.
  EXPECT_EQ(listing.find(".gvtmp"), std::string::npos) << listing;
  // The edits are still there to apply.
  EXPECT_TRUE(stopShapes(sf.get(), true));
  EXPECT_EQ(count(sf.get()), 99);
  EXPECT_TRUE(stopTable(sf.get(), false));
}

TEST_F(ShapefileObjectTest, CallbacksThatCallBackIn) {
  auto sf = newShapefile();
  ASSERT_TRUE(open(sf.get(), copyOfData("nc")));
  RecordingCallback cb;
  long refused = 0;
  cb.onEachProgress = [&](const auto&) {
    // Only a 0 written by Close counts as a refusal, since 7 would be taken as closed.
    VARIANT_BOOL closed = 7;
    sf->Close(&closed);
    if (!closed) ++refused;
    // Reads are allowed, selection too (its mutex is not held here).
    EXPECT_EQ(count(sf.get()), 100);
    selection(sf.get(), -80, 35, -79, 36);
  };
  ASSERT_TRUE(startShapes(sf.get(), &cb));
  // Shows that the callback ran and Close was refused during loading; without a progress call the
  // checks inside it would never have run.
  EXPECT_GT(refused, 0);
  EXPECT_EQ(count(sf.get()), 100);

  // A client that lets go of the shapefile from inside a save.
  IgvShapefile* raw = sf.detach();
  RecordingCallback releasing;
  bool released = false;
  releasing.onEachProgress = [&](const auto&) {
    // Progress is reported many times but there is one reference to give up, so the flag stops a
    // second Release.
    if (!released) raw->Release();
    released = true;
  };
  VARIANT_BOOL ok = 0;
  raw->StopEditingShapes(0, &releasing, &ok);  // discards: no progress, still alive
  EXPECT_FALSE(released);
  // The client's last reference goes during this call, so the object must keep itself alive until
  // SaveAs returns. After that raw must not be used; ok is a local and can still be read.
  raw->SaveAs(Bstr(dir_.file("copy.shp")).get(), &releasing, &ok);
  EXPECT_TRUE(released);
  EXPECT_EQ(ok, 1);
}

TEST_F(ShapefileObjectTest, TableErrorsReachTheCallbackSetLater) {
  auto sf = newShapefile();
  ASSERT_TRUE(open(sf.get(), copyOfData("nc")));
  RecordingCallback cb;
  sf->put_GlobalCallback(&cb);
  ComPtr<IgvField> field;
  // The callback was set after the table had been opened, so the table's errors must go to the
  // callback current at the time of the call.
  sf->get_Field(99, field.put());
  EXPECT_FALSE(field);
  EXPECT_EQ(cb.errorCodes(), std::vector<long>{1});
  LONG fd = -1;
  sf->get_FileHandle(&fd);
  ASSERT_GE(fd, 0);
  char code[4];
  // pread takes its own offset and leaves the descriptor's file position where it was.
  EXPECT_EQ(::pread(fd, code, 4, 0), 4);
  ::close(fd);
  // cb is declared after sf and so is destroyed before it. Clearing the callback makes the
  // shapefile let go of it in time.
  sf->put_GlobalCallback(nullptr);
}

}  // namespace
}  // namespace gv::test
