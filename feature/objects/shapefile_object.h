// gvShapefile: one ESRI shapefile, its main and index files (read and
// written by format/) and its attribute table, a gvTable created by class
// identifier. In disk mode only the index is in memory and every shape,
// point, box or coordinate list is read from the main file on demand; in
// edit mode the shapes are held as gvShape objects shared with the caller,
// and the files are rewritten when the edits are applied or saved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/record_selection.h"
#include "format/shape_files.h"
#include "format/shape_record.h"
#include "format/shapefile_writer.h"
#include "gv/platform/com.h"
#include "gv/typelib/gvfeature.h"
#include "gv/typelib/gvfeature_bases.h"

namespace gv::feature::objects {

class Shapefile final : public gv::frame::ObjectBase<IgvShapefile> {
 public:
  // The table hears of a new GlobalCallback too.
  HRESULT STDMETHODCALLTYPE put_GlobalCallback(IgvCallback* newVal) override;

 private:
  void getNumShapes(LONG& pVal) override { pVal = static_cast<LONG>(shapeCount()); }
  void getNumFields(LONG& pVal) override;
  void getExtents(IgvBoundBox*& pVal) override;
  void getShapefileType(gvShpfileType& pVal) override { pVal = static_cast<gvShpfileType>(type_); }
  void getShape(LONG ShapeIndex, IgvShape*& pVal) override;
  void getEditingShapes(VARIANT_BOOL& pVal) override { pVal = gv::frame::result(editing_); }
  void getCdlgFilter(BSTR& pVal) override;
  void doOpen(BSTR ShapefileName, VARIANT_BOOL& retval) override;
  void doCreateNew(BSTR ShapefileName, gvShpfileType ShapefileType, VARIANT_BOOL& retval) override;
  void doSaveAs(BSTR ShapefileName, VARIANT_BOOL& retval) override;
  void doClose(VARIANT_BOOL& retval) override;
  void doEditClear(VARIANT_BOOL& retval) override;
  void doEditInsertShape(IgvShape* Shape, LONG& ShapeIndex, VARIANT_BOOL& retval) override;
  void doEditDeleteShape(LONG ShapeIndex, VARIANT_BOOL& retval) override;
  void doSelectShapes(IgvBoundBox* BoundBox, DOUBLE Tolerance, gvSelectMode SelectMode, VARIANT* Result,
                      VARIANT_BOOL& retval) override;
  void doStartEditingShapes(VARIANT_BOOL& retval) override;
  void doStopEditingShapes(VARIANT_BOOL ApplyChanges, VARIANT_BOOL& retval) override;
  void doEditInsertField(IgvField* NewField, LONG& FieldIndex, VARIANT_BOOL& retval) override;
  void doEditDeleteField(LONG FieldIndex, VARIANT_BOOL& retval) override;
  void doEditCellValue(LONG FieldIndex, LONG ShapeIndex, const VARIANT& NewVal, VARIANT_BOOL& retval) override;
  void doStartEditingTable(VARIANT_BOOL& retval) override;
  void doStopEditingTable(VARIANT_BOOL ApplyChanges, VARIANT_BOOL& retval) override;
  void getField(LONG FieldIndex, IgvField*& pVal) override;
  void getCellValue(LONG FieldIndex, LONG ShapeIndex, VARIANT& pVal) override;
  void getEditingTable(VARIANT_BOOL& pVal) override;
  void getFileHandle(LONG& pVal) override;
  void getFilename(BSTR& pVal) override;
  void doQuickPoint(LONG ShapeIndex, LONG PointIndex, IgvPoint*& retval) override;
  void doQuickExtents(LONG ShapeIndex, IgvBoundBox*& retval) override;
  void doQuickPoints(LONG ShapeIndex, LONG& NumPoints, SAFEARRAY*& retval) override;

 private:
  // Held by the members that change the shapefile: while one runs (and
  // calls back into the client) another is refused, so no callback can
  // change the shapes or files under it.
  class Running {
   public:
    explicit Running(int& counter) : counter_(counter) { ++counter_; }
    ~Running() { --counter_; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    int& counter_;
  };
  // Refuses (5) a change while another member of this shapefile runs.
  bool refusedWhileRunning();

  long shapeCount() const;
  bool opened() const { return table_ && files_.isOpen(); }
  void closeEverything();
  void dropShapes() { shapes_.clear(); }
  void filesChanged() { boundsCache_.clear(); }
  bool setNames(std::u16string_view shp);
  bool createTable();
  // The table's code becomes this object's, unreported (the table did that).
  void copyTableError();
  bool requireTable();
  // A table, shapes in edit mode (208) and the table in edit mode (803).
  bool requireShapeEditing();

  // Record i read and checked against the shapefile type.
  long readRecord(long i, gv::feature::format::ShapeRecord& record) const;
  gv::platform::ComPtr<IgvShape> shapeFrom(gv::feature::format::ShapeRecord&& record);
  long preWriteCheck();
  void refreshBounds();
  long writeFiles(const std::string& shp, const std::string& shx, gv::feature::format::WrittenFiles& written);
  long adoptWritten(const gv::feature::format::WrittenFiles& written);
  long writeAndAdopt(const std::string& shp, const std::string& shx);
  bool closeIfAllowed();
  bool applyNewShapefile();
  bool applyOpenedShapefile();

  bool editing_ = false;
  gv::feature::format::ShapeFiles files_;
  std::int32_t type_ = 0;
  gv::feature::format::Extents bounds_;
  std::vector<gv::platform::ComPtr<IgvShape>> shapes_;
  gv::platform::ComPtr<IgvTable> table_;
  std::u16string shpName_, shxName_, dbfName_;
  int running_ = 0;
  // Record bounds of the open files, kept from the first selection on.
  std::vector<gv::feature::format::CachedBounds> boundsCache_;
};

std::string fileName(std::u16string_view name);

}  // namespace gv::feature::objects
