// gvShapefile: the attribute members, passed straight through to the
// shapefile's table. Without a table each fails with 6; a failing editing
// call copies the table's code (which the table has reported already).
#include "shapefile_object.h"

namespace gv::feature::objects {

// Without a table pVal is not written; requireTable has recorded the error by then.
void Shapefile::getNumFields(LONG& pVal) {
  if (requireTable()) table_->get_NumFields(&pVal);
}

void Shapefile::getField(LONG FieldIndex, IgvField*& pVal) {
  if (requireTable()) table_->get_Field(FieldIndex, &pVal);
}

void Shapefile::getCellValue(LONG FieldIndex, LONG ShapeIndex, VARIANT& pVal) {
  if (requireTable()) table_->get_CellValue(FieldIndex, ShapeIndex, &pVal);
}

void Shapefile::getEditingTable(VARIANT_BOOL& pVal) {
  if (requireTable()) table_->get_EditingTable(&pVal);
}

// Success is judged by what the table writes to retval, not by the HRESULT of the call, so retval
// must come in as 0 for a failure that leaves it alone to be noticed.
void Shapefile::doEditInsertField(IgvField* NewField, LONG& FieldIndex, VARIANT_BOOL& retval) {
  if (!requireTable()) return;
  table_->EditInsertField(NewField, &FieldIndex, common_.callbackInEffect(), &retval);
  if (!retval) copyTableError();
}

void Shapefile::doEditDeleteField(LONG FieldIndex, VARIANT_BOOL& retval) {
  if (!requireTable()) return;
  table_->EditDeleteField(FieldIndex, common_.callbackInEffect(), &retval);
  if (!retval) copyTableError();
}

void Shapefile::doEditCellValue(LONG FieldIndex, LONG ShapeIndex, const VARIANT& NewVal, VARIANT_BOOL& retval) {
  if (!requireTable()) return;
  table_->EditCellValue(FieldIndex, ShapeIndex, NewVal, &retval);
  if (!retval) copyTableError();
}

// Puts the table alone into edit mode. The shapes have their own flag, editing_, and inserting or
// deleting a shape needs both.
void Shapefile::doStartEditingTable(VARIANT_BOOL& retval) {
  if (!requireTable()) return;
  table_->StartEditingTable(common_.callbackInEffect(), &retval);
  if (!retval) copyTableError();
}

// Until the table has left edit mode, closeIfAllowed refuses, and with it closing, opening another
// file and creating one.
void Shapefile::doStopEditingTable(VARIANT_BOOL ApplyChanges, VARIANT_BOOL& retval) {
  if (!requireTable()) return;
  table_->StopEditingTable(ApplyChanges, common_.callbackInEffect(), &retval);
  if (!retval) copyTableError();
}

}  // namespace gv::feature::objects
