// gvField: defaults and the two refusals.
#include "table_test_support.h"

namespace gv::test {
namespace {

// Exercises one field object on its own, with no table around it. Writes go through the setters,
// and the getters and the last error code show the outcome: a refused write sets a code and leaves
// the old value.
class FieldTest : public TableTest {};

TEST_F(FieldTest, NewFieldHasItsDefaults) {
  ComPtr<IgvField> f;
  ASSERT_EQ(gv::platform::createInstance("Gvtable.gvField", f), S_OK);
  EXPECT_EQ(name(f.get()), "IgvField");
  EXPECT_EQ(width(f.get()), 0);
  EXPECT_EQ(precision(f.get()), 0);
  EXPECT_EQ(type(f.get()), gvSTRING);
}

TEST_F(FieldTest, EmptyNameIsRefusedWithSevenAndKeepsTheOldName) {
  auto f = newField("KEEP", gvSTRING, 5);
  RecordingCallback callback;
  f->put_GlobalCallback(&callback);
  f->put_Key(Bstr("k").get());
  f->put_Name(Bstr("").get());
  EXPECT_EQ(lastError(f.get()), 7);
  f->put_Name(nullptr);  // a missing string is an empty one
  EXPECT_EQ(lastError(f.get()), 7);
  EXPECT_EQ(name(f.get()), "KEEP");
  ASSERT_EQ(callback.events.size(), 2u);
  EXPECT_EQ(callback.events[0].key, "k");
  EXPECT_EQ(callback.events[0].message, "Zero Length String");
  // The callback is declared after f and so is destroyed first; the field has to let go of it
  // while it still exists.
  f->put_GlobalCallback(nullptr);
}

TEST_F(FieldTest, WidthBelowZeroIsRefusedWithNine) {
  auto f = newField("W", gvSTRING, 5);
  f->put_Width(-1);
  EXPECT_EQ(lastError(f.get()), 9);
  EXPECT_EQ(width(f.get()), 5);
  // Zero is the smallest width accepted, and this success sets the code from 9 back to 0.
  f->put_Width(0);
  EXPECT_EQ(lastError(f.get()), 0);
  EXPECT_EQ(width(f.get()), 0);
}

TEST_F(FieldTest, AnyTypeAndPrecisionAreKept) {
  auto f = newField("T", static_cast<gvFieldType>(7), 5, -3);
  EXPECT_EQ(type(f.get()), 7);
  EXPECT_EQ(precision(f.get()), -3);
  EXPECT_EQ(lastError(f.get()), 0);
}

}  // namespace
}  // namespace gv::test
