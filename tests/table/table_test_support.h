// Shared set-up of the table tests: a throwaway registry holding
// libgvtable, a temporary directory, objects made by programmatic
// identifier as a client makes them, and short forms of the members.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "gv/typelib/gvtable.h"
#include "test_objects.h"
#include "test_support.h"
#include "test_variants.h"

namespace gv::test {

using gv::platform::Bstr;
using gv::platform::ComPtr;
using gv::platform::Variant;

// A failed stat for whatever reason counts as absent, and a directory counts as present.
inline bool pathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The helpers wrap each member's out-parameter in a plain return value. Results start at -7 and
// counts at -1, values the tests do not expect, so a member that leaves its result unwritten can
// be noticed. A refusal shows as a false return, and the reason is left in the table's last error
// code.
class TableTest : public ::testing::Test {
 protected:
  ComPtr<IgvTable> newTable() {
    ComPtr<IgvTable> t;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(gv::platform::createInstance("Gvtable.gvTable", t), S_OK);
    return t;
  }
  ComPtr<IgvField> newField(const std::string& name, gvFieldType type, LONG width, LONG precision = 0) {
    ComPtr<IgvField> f;
    EXPECT_EQ(gv::platform::createInstance("Gvtable.gvField", f), S_OK);
    f->put_Name(Bstr(name).get());
    f->put_Type(type);
    f->put_Width(width);
    f->put_Precision(precision);
    return f;
  }

  static bool open(IgvTable* t, const std::string& path, IgvCallback* cBack = nullptr) {
    VARIANT_BOOL ok = -7;
    // A refusal, such as a missing file, still returns S_OK and is told through ok. The temporary
    // Bstr lives until the call has finished.
    EXPECT_EQ(t->Open(Bstr(path).get(), cBack, &ok), S_OK);
    return succeeded(ok);
  }
  static bool createNew(IgvTable* t, const std::string& path) {
    VARIANT_BOOL ok = -7;
    EXPECT_EQ(t->CreateNew(Bstr(path).get(), &ok), S_OK);
    return succeeded(ok);
  }
  static bool saveAs(IgvTable* t, const std::string& path, IgvCallback* cBack = nullptr) {
    VARIANT_BOOL ok = -7;
    EXPECT_EQ(t->SaveAs(Bstr(path).get(), cBack, &ok), S_OK);
    return succeeded(ok);
  }
  static bool close(IgvTable* t) {
    VARIANT_BOOL ok = -7;
    t->Close(&ok);
    return succeeded(ok);
  }
  static bool startEditing(IgvTable* t, IgvCallback* cBack = nullptr) {
    VARIANT_BOOL ok = -7;
    t->StartEditingTable(cBack, &ok);
    return succeeded(ok);
  }
  static bool stopEditing(IgvTable* t, bool apply, IgvCallback* cBack = nullptr) {
    VARIANT_BOOL ok = -7;
    // True is passed as -1, the usual automation value, though the members themselves answer with
    // 1.
    t->StopEditingTable(apply ? -1 : 0, cBack, &ok);
    return succeeded(ok);
  }
  // index is passed by reference because the member takes a pointer to it and may write to it.
  static bool insertField(IgvTable* t, IgvField* f, LONG& index) {
    VARIANT_BOOL ok = -7;
    t->EditInsertField(f, &index, nullptr, &ok);
    return succeeded(ok);
  }
  static bool appendField(IgvTable* t, IgvField* f) {
    // Far beyond any real column, this index makes the table add the field at the end. Columns
    // therefore come out in the order of the calls.
    LONG index = 1 << 30;
    return insertField(t, f, index);
  }
  static bool insertRow(IgvTable* t, LONG& index) {
    VARIANT_BOOL ok = -7;
    t->EditInsertRow(&index, &ok);
    return succeeded(ok);
  }
  static bool appendRow(IgvTable* t) {
    // As for fields, an index past the end appends, so the first row added to an empty table is
    // row 0.
    LONG index = 1 << 30;
    return insertRow(t, index);
  }
  static bool setCell(IgvTable* t, LONG field, LONG row, VARIANT value) {
    VARIANT_BOOL ok = -7;
    t->EditCellValue(field, row, value, &ok);
    return succeeded(ok);
  }
  static bool setText(IgvTable* t, LONG field, LONG row, const std::string& text) {
    // b owns the string and frees it on return. The variant merely borrows the pointer, so it must
    // not be cleared as well.
    Bstr b(text);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = b.get();
    return setCell(t, field, row, v);
  }
  static Variant cell(IgvTable* t, LONG field, LONG row) {
    VARIANT v;
    VariantInit(&v);
    t->get_CellValue(field, row, &v);
    // v is not cleared here, because the returned Variant takes over what the member put in it.
    return Variant::attach(v);
  }
  static std::string cellText(IgvTable* t, LONG field, LONG row) {
    Variant v = cell(t, field, row);
    // The marker keeps a cell of another type apart from a text cell that is empty.
    return v.type() == VT_BSTR ? gv::platform::bstrToUtf8(v.get()->bstrVal) : "<not text>";
  }
  static LONG rows(IgvTable* t) {
    // A closed table answers 0, so starting at -1 tells that answer from none at all.
    LONG n = -1;
    t->get_NumRows(&n);
    return n;
  }
  static LONG fields(IgvTable* t) {
    LONG n = -1;
    t->get_NumFields(&n);
    return n;
  }
  static bool editing(IgvTable* t) {
    VARIANT_BOOL e = -7;
    t->get_EditingTable(&e);
    return succeeded(e);
  }
  static ComPtr<IgvField> field(IgvTable* t, LONG index) {
    ComPtr<IgvField> f;
    t->get_Field(index, f.put());
    // Empty when the table refused the index, so callers can test the pointer itself.
    return f;
  }
  static std::string name(IgvField* f) {
    Bstr n;
    f->get_Name(n.out());
    return n.utf8();
  }
  static LONG width(IgvField* f) {
    LONG w = -1;
    f->get_Width(&w);
    return w;
  }
  static LONG precision(IgvField* f) {
    LONG p = -1;
    f->get_Precision(&p);
    return p;
  }
  static gvFieldType type(IgvField* f) {
    // No field type used by these tests has this value, so an unwritten type does not pass for a
    // real one.
    gvFieldType ty = static_cast<gvFieldType>(-1);
    f->get_Type(&ty);
    return ty;
  }

  // A new table at path with a text column NAME (width 10), an integer
  // column COUNT (width 6) and a double column VALUE (width 10, 3
  // decimals) and rows ("alpha", 1, 1.5), ("beta", -20, 2.25),
  // ("gamma", 300, -3.125), saved.
  void writeSampleTable(const std::string& path) {
    // A failed ASSERT leaves this method but not the test that called it, which goes on with an
    // incomplete file.
    auto t = newTable();
    ASSERT_TRUE(createNew(t.get(), path));
    ASSERT_TRUE(appendField(t.get(), newField("NAME", gvSTRING, 10).get()));
    ASSERT_TRUE(appendField(t.get(), newField("COUNT", gvINTEGER, 6).get()));
    ASSERT_TRUE(appendField(t.get(), newField("VALUE", gvDOUBLE, 10, 3).get()));
    const char* names[] = {"alpha", "beta", "gamma"};
    const LONG counts[] = {1, -20, 300};
    const double values[] = {1.5, 2.25, -3.125};
    for (LONG r = 0; r < 3; ++r) {
      ASSERT_TRUE(appendRow(t.get()));
      ASSERT_TRUE(setText(t.get(), 0, r, names[r]));
      ASSERT_TRUE(setCell(t.get(), 1, r, i4(counts[r])));
      ASSERT_TRUE(setCell(t.get(), 2, r, r8(values[r])));
    }
    // Applying comes first: closing a new table would keep it in edit mode and write no file.
    ASSERT_TRUE(stopEditing(t.get(), true));
    ASSERT_TRUE(close(t.get()));
  }

  // Both members outlive the tables a test body holds in local variables, so the registration and
  // the directory are still there when those are released.
  ScopedRegistry registry_{{GV_TABLE_LIBRARY}};
  TempDir dir_;
};

}  // namespace gv::test
