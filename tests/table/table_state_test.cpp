// gvTable's modes and the members refused in each of them.
#include "table_test_support.h"

namespace gv::test {
namespace {

// The tests walk through closed, new, opened and editing tables. A refused call gives a false or
// empty result, and LastErrorCode says why: 6 for a closed table, 802 for one being edited, 803
// for one not in edit mode. The code is read straight after each call, because the next call may
// replace it.
class TableStateTest : public TableTest {};

TEST_F(TableStateTest, NewTableIsEmptyInEditModeAndCloseKeepsIt) {
  auto t = newTable();
  ASSERT_TRUE(createNew(t.get(), dir_.file("new.dbf")));
  EXPECT_EQ(fields(t.get()), 0);
  EXPECT_EQ(rows(t.get()), 0);
  EXPECT_TRUE(editing(t.get()));
  ASSERT_TRUE(appendField(t.get(), newField("A", gvSTRING, 4).get()));
  // Close reports success on a new table yet drops nothing: the column and edit mode remain, and
  // no file is written.
  EXPECT_TRUE(close(t.get()));
  EXPECT_TRUE(editing(t.get()));
  EXPECT_EQ(fields(t.get()), 1);
  EXPECT_FALSE(pathExists(dir_.file("new.dbf")));
}

TEST_F(TableStateTest, ClosedTableRefusesWithSix) {
  auto t = newTable();
  // The count of a closed table is 0, the same as for an empty one, so just the error code tells
  // them apart.
  EXPECT_EQ(rows(t.get()), 0);
  EXPECT_EQ(lastError(t.get()), 6);
  EXPECT_EQ(fields(t.get()), 0);
  EXPECT_EQ(lastError(t.get()), 6);
  EXPECT_FALSE(field(t.get(), 0));
  EXPECT_EQ(lastError(t.get()), 6);
  Variant v = cell(t.get(), 0, 0);
  EXPECT_EQ(lastError(t.get()), 6);
  EXPECT_FALSE(startEditing(t.get()));
  EXPECT_EQ(lastError(t.get()), 6);
  EXPECT_FALSE(stopEditing(t.get(), true));
  EXPECT_EQ(lastError(t.get()), 6);
  EXPECT_FALSE(saveAs(t.get(), dir_.file("x.dbf")));
  EXPECT_EQ(lastError(t.get()), 6);
  // Closing a closed table is no error, and it also clears the 6 left by the calls before it.
  EXPECT_TRUE(close(t.get()));
  EXPECT_EQ(lastError(t.get()), 0);
}

TEST_F(TableStateTest, EditMembersOutsideEditModeRefuseWith803) {
  writeSampleTable(dir_.file("s.dbf"));
  auto t = newTable();
  ASSERT_TRUE(open(t.get(), dir_.file("s.dbf")));
  VARIANT_BOOL ok = -7;
  LONG index = 0;
  // The lambdas capture ok and index by reference, so the loop can reset ok before a call and read
  // it after.
  std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"EditClear", [&] { t->EditClear(&ok); }},
      {"EditInsertField", [&] { t->EditInsertField(newField("X", gvSTRING, 1).get(), &index, nullptr, &ok); }},
      {"EditReplaceField", [&] { t->EditReplaceField(0, newField("X", gvSTRING, 1).get(), nullptr, &ok); }},
      {"EditDeleteField", [&] { t->EditDeleteField(0, nullptr, &ok); }},
      {"EditInsertRow", [&] { t->EditInsertRow(&index, &ok); }},
      {"EditCellValue", [&] { t->EditCellValue(0, 0, i4(1), &ok); }},
      {"EditDeleteRow", [&] { t->EditDeleteRow(0, &ok); }},
      {"StopEditingTable", [&] { t->StopEditingTable(-1, nullptr, &ok); }},
  };
  for (auto& [member, call] : calls) {
    // Without the reset, the 0 from the previous member would hide one that does not write its
    // result.
    ok = -7;
    call();
    EXPECT_EQ(ok, 0) << member;
    EXPECT_EQ(lastError(t.get()), 803) << member;
  }
  // The refused EditClear, EditInsertRow and EditDeleteRow must leave the sample's three rows
  // alone.
  EXPECT_EQ(rows(t.get()), 3);
}

TEST_F(TableStateTest, OpenedTableInEditModeRefusesCloseAndOpenWith802) {
  writeSampleTable(dir_.file("s.dbf"));
  auto t = newTable();
  ASSERT_TRUE(open(t.get(), dir_.file("s.dbf")));
  ASSERT_TRUE(startEditing(t.get()));
  EXPECT_FALSE(close(t.get()));
  EXPECT_EQ(lastError(t.get()), 802);
  EXPECT_FALSE(open(t.get(), dir_.file("s.dbf")));
  EXPECT_EQ(lastError(t.get()), 802);
  EXPECT_FALSE(startEditing(t.get()));
  EXPECT_EQ(lastError(t.get()), 802);
  EXPECT_FALSE(createNew(t.get(), dir_.file("other.dbf")));
  EXPECT_EQ(lastError(t.get()), 802);
  // Discarding ends edit mode for a table opened from a file, unlike a new table, which stays in
  // it. Close is accepted from here on.
  EXPECT_TRUE(stopEditing(t.get(), false));
  EXPECT_FALSE(editing(t.get()));
  EXPECT_TRUE(close(t.get()));
}

TEST_F(TableStateTest, OpenAndCreateNewCheckTheFile) {
  auto t = newTable();
  EXPECT_FALSE(open(t.get(), dir_.file("missing.dbf")));
  EXPECT_EQ(lastError(t.get()), 805);
  writeSampleTable(dir_.file("s.dbf"));
  EXPECT_FALSE(createNew(t.get(), dir_.file("s.dbf")));
  EXPECT_EQ(lastError(t.get()), 804);
  // The name's extension is replaced by .dbf, as shapelib names tables.
  EXPECT_FALSE(createNew(t.get(), dir_.file("s.shp")));
  EXPECT_EQ(lastError(t.get()), 804);
  // A refused CreateNew leaves the table closed, so the Open below starts from a clean state.
  EXPECT_FALSE(editing(t.get()));
  // Open takes the table file of a name as well.
  EXPECT_TRUE(open(t.get(), dir_.file("s.shp")));
  EXPECT_EQ(rows(t.get()), 3);
}

TEST_F(TableStateTest, OpenReplacesAnUnsavedNewTable) {
  writeSampleTable(dir_.file("s.dbf"));
  auto t = newTable();
  ASSERT_TRUE(createNew(t.get(), dir_.file("new.dbf")));
  ASSERT_TRUE(appendField(t.get(), newField("A", gvSTRING, 4).get()));
  // An opened table in edit mode would refuse this with 802. A new one gives way, and its unsaved
  // column is lost.
  ASSERT_TRUE(open(t.get(), dir_.file("s.dbf")));
  EXPECT_FALSE(editing(t.get()));
  EXPECT_EQ(fields(t.get()), 3);
  EXPECT_EQ(rows(t.get()), 3);
}

TEST_F(TableStateTest, ReadModeHandsOutNewFieldsEditModeTheStoredOnes) {
  writeSampleTable(dir_.file("s.dbf"));
  auto t = newTable();
  ASSERT_TRUE(open(t.get(), dir_.file("s.dbf")));
  // Both references are held together, since a field made after the first was freed could get the
  // same address.
  auto a = field(t.get(), 2), b = field(t.get(), 2);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(name(a.get()), "VALUE");
  EXPECT_EQ(type(a.get()), gvDOUBLE);
  EXPECT_EQ(width(a.get()), 10);
  EXPECT_EQ(precision(a.get()), 3);
  // Valid indexes run from 0 to 2 here; 3 and -1 probe either side and give error 1.
  EXPECT_FALSE(field(t.get(), 3));
  EXPECT_EQ(lastError(t.get()), 1);
  EXPECT_FALSE(field(t.get(), -1));
  EXPECT_EQ(lastError(t.get()), 1);

  // Fields made from the file carry the table's GlobalCallback.
  RecordingCallback global;
  t->put_GlobalCallback(&global);
  ComPtr<IgvCallback> handed;
  field(t.get(), 0)->get_GlobalCallback(handed.put());
  EXPECT_EQ(handed.get(), &global);
  handed.reset();

  // From here the fields are objects kept by the table, and they must carry the callback just as
  // those made from the file do.
  ASSERT_TRUE(startEditing(t.get()));
  field(t.get(), 0)->get_GlobalCallback(handed.put());
  EXPECT_EQ(handed.get(), &global);
  handed.reset();
  auto c = field(t.get(), 1), d = field(t.get(), 1);
  // Both calls return one object, which is why a rename through c reaches the saved column.
  EXPECT_EQ(c.get(), d.get());
  // A change to the stored field is a change to the column.
  c->put_Name(Bstr("RENAMED").get());
  ASSERT_TRUE(stopEditing(t.get(), true));
  EXPECT_EQ(name(field(t.get(), 1).get()), "RENAMED");
  c.reset();
  d.reset();
  // global was declared after t and is destroyed first, so the table must drop its pointer to it
  // before the test ends.
  t->put_GlobalCallback(nullptr);
}

TEST_F(TableStateTest, CdlgFilterNamesDbaseFiles) {
  auto t = newTable();
  Bstr filter;
  t->get_CdlgFilter(filter.out());
  EXPECT_EQ(filter.utf8(), "dBase Files (*.dbf)|*.dbf");
}

TEST_F(TableStateTest, ErrorsGoToCbackOrOnlyToTheGlobalCallbackAsEachMemberSays) {
  writeSampleTable(dir_.file("s.dbf"));
  auto t = newTable();
  RecordingCallback global, given;
  t->put_GlobalCallback(&global);
  t->put_Key(Bstr("tbl").get());
  // Open reports to cBack.
  EXPECT_FALSE(open(t.get(), dir_.file("missing.dbf"), &given));
  // An ASSERT, because the next line reads the first event and needs one to exist.
  ASSERT_EQ(given.errorCodes(), std::vector<long>{805});
  EXPECT_EQ(given.events[0].key, "tbl");
  EXPECT_TRUE(global.events.empty());
  // StartEditingTable without a file: the GlobalCallback alone hears 6.
  EXPECT_FALSE(startEditing(t.get(), &given));
  // The cBack given to this call stays silent; its list still holds the 805 from Open.
  EXPECT_EQ(global.errorCodes(), std::vector<long>{6});
  EXPECT_EQ(given.errorCodes(), std::vector<long>{805});
  // EditInsertField's cBack is not used.
  LONG index = 0;
  VARIANT_BOOL ok = -7;
  t->EditInsertField(newField("A", gvSTRING, 1).get(), &index, &given, &ok);
  EXPECT_EQ(ok, 0);
  // The codes add up over the calls: 6 from StartEditingTable, then 803 from EditInsertField on a
  // table that is not in edit mode.
  EXPECT_EQ(global.errorCodes(), (std::vector<long>{6, 803}));
  EXPECT_EQ(given.errorCodes(), std::vector<long>{805});
  // The GlobalCallback is unchanged after a call with cBack.
  ComPtr<IgvCallback> now;
  t->get_GlobalCallback(now.put());
  EXPECT_EQ(now.get(), &global);
  // The callback is destroyed before the table, so the table has to let go of it here.
  t->put_GlobalCallback(nullptr);
}

}  // namespace
}  // namespace gv::test
