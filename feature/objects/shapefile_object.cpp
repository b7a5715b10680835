// gvShapefile: opening, creating, closing, the edit mode and saving.
#include "shapefile_object.h"

#include <unistd.h>

#include "classes.h"
#include "format/shapefile_writer.h"
#include "gv/frame/object_progress.h"
#include "gv/frame/server.h"
#include "gv/platform/replacing_files.h"
#include "gv/platform/scratch_directory.h"
#include "gv/typelib/gvfeature_dispatch.h"
#include "shape_object.h"

namespace gv::feature::objects {

namespace format = gv::feature::format;
using gv::frame::ObjectProgress;
using gv::frame::result;
using gv::platform::Bstr;
using gv::platform::ComPtr;
using enum gv::typelib::ErrorCode;

namespace {

// An empty name counts as absent without asking the system.
bool exists(const std::string& name) { return !name.empty() && ::access(name.c_str(), F_OK) == 0; }

// The shapes of the shapefile as the writer takes them.
class EditSource final : public format::ShapeSource {
 public:
  // Keeps a reference to the list, which must outlive the source.
  explicit EditSource(const std::vector<ComPtr<IgvShape>>& shapes) : shapes_(shapes) {}
  long count() override { return static_cast<long>(shapes_.size()); }
  // Returns 0 for each shape, as copyShape reports no failure. The list must hold no null
  // pointers; doStartEditingShapes and doEditInsertShape refuse them before they get in.
  long shape(long i, format::ShapeRecord& record, format::Extents& extents) override {
    copyShape(shapes_[static_cast<std::size_t>(i)].get(), record, extents);
    return 0;
  }

 private:
  const std::vector<ComPtr<IgvShape>>& shapes_;
};

// The records of the open files, each read again as the writer asks.
class DiskSource final : public format::ShapeSource {
 public:
  // files is held by reference and must stay open until the writer has finished reading.
  DiskSource(const format::ShapeFiles& files, std::int32_t type) : files_(files), type_(type) {}
  long count() override { return files_.count(); }
  long shape(long i, format::ShapeRecord& record, format::Extents& extents) override {
    if (const long code = format::readShape(files_, i, type_, record, content_)) return code;
    extents = format::extentsOf(record.points.data(), record.points.size());
    return 0;
  }

 private:
  const format::ShapeFiles& files_;
  std::int32_t type_;
  // Kept between calls so that one buffer can serve record after record.
  std::vector<unsigned char> content_;
};

}  // namespace

std::string fileName(std::u16string_view name) { return gv::platform::utf16ToUtf8(name); }

// Stops re-entry: a callback handed to the table or used for progress may call this object again.
// The members that open, close, edit or save test this first and then hold a Running on running_,
// so such a call is refused before it touches any state.
bool Shapefile::refusedWhileRunning() {
  if (running_ == 0) return false;
  common_.recordError(kUnrecoverableError);
  return true;
}

// In edit mode shapes_ is what counts: the files still hold the state before the edits, and a new
// shapefile has no files yet.
long Shapefile::shapeCount() const {
  if (editing_) return static_cast<long>(shapes_.size());
  return files_.isOpen() ? files_.count() : 0;
}

// Resets without asking and drops unsaved edits, so closeIfAllowed must come first unless an open
// or create has just failed. Those two use it to leave an empty object instead of a half open one.
void Shapefile::closeEverything() {
  editing_ = false;
  files_.close();
  filesChanged();
  table_.reset();
  dropShapes();
  type_ = 0;
  bounds_ = format::Extents{};
  shpName_.clear();
  shxName_.clear();
  dbfName_.clear();
}

// The .shx and .dbf names replace the last three characters; names of
// three characters or fewer have none.
bool Shapefile::setNames(std::u16string_view shp) {
  shpName_ = std::u16string(shp);
  shxName_.clear();
  dbfName_.clear();
  // shpName_ is already set at this point, so doCreateNew, which doesn't look at the result, keeps
  // a short name that applyNewShapefile refuses later.
  if (shp.size() <= 3) return false;
  // The stem keeps its dot: roads.shp gives "roads." and from it roads.shx and roads.dbf.
  const std::u16string stem(shp.substr(0, shp.size() - 3));
  shxName_ = stem + u"shx";
  dbfName_ = stem + u"dbf";
  return true;
}

// table_ is assigned last, so on failure it keeps its former value. The table gets this object's
// global callback, so both report to the same client.
bool Shapefile::createTable() {
  ComPtr<IgvTable> table;
  if (FAILED(gv::platform::createInstance(CLSID_gvTable, table)) || !table) {
    common_.recordError(kUnableToRetrieveComObject);
    return false;
  }
  ComPtr<IgvCallback> global;
  common_.getGlobalCallback(global.put());
  table->put_GlobalCallback(global.get());
  table_ = table;
  return true;
}

// Uses storeError where this object's own failures use recordError, because the table has reported
// the error itself. With no table the stored code is 0.
void Shapefile::copyTableError() {
  LONG code = 0;
  if (table_) table_->get_LastErrorCode(&code);
  common_.storeError(code);
}

bool Shapefile::requireTable() {
  if (table_) return true;
  common_.recordError(kFileNotOpen);
  return false;
}

// Goes through a DiskSource of its own, so a record is read here just as it is for the writer; the
// extents are worked out and dropped.
long Shapefile::readRecord(long i, format::ShapeRecord& record) const {
  DiskSource source(files_, type_);
  format::Extents unused;
  return source.shape(i, record, unused);
}

// One of the library's own shapes takes the record over in one move. Another implementation is
// built by Create, then the parts, then the points, and a failure at any step gives null, which
// the caller has to turn into an error.
ComPtr<IgvShape> Shapefile::shapeFrom(format::ShapeRecord&& record) {
  ComPtr<IgvShape> shape;
  if (FAILED(gv::platform::createInstance(CLSID_gvShape, shape)) || !shape) return nullptr;
  ComPtr<IgvCallback> global;
  common_.getGlobalCallback(global.put());
  if (global) shape->put_GlobalCallback(global.get());
  if (Shape* ours = Shape::of(shape.get())) {
    ours->load(std::move(record));
    return shape;
  }
  // Another implementation behind the class identifier: built point by point.
  VARIANT_BOOL ok = 0;
  shape->Create(static_cast<gvShpfileType>(record.type), &ok);
  if (!ok) return nullptr;
  for (std::size_t p = 0; p < record.parts.size(); ++p) {
    // p equals the number of parts inserted so far, so each one goes to the end and the order is
    // kept.
    LONG at = static_cast<LONG>(p);
    shape->InsertPart(record.parts[p], &at, &ok);
    if (!ok) return nullptr;
  }
  for (const format::Vertex& v : record.points) {
    ComPtr<IgvPoint> point = newPoint(v.x, v.y, v.z, v.m, global.get());
    if (!point) return nullptr;
    // The full count is at or past the end at every step, and an InsertPoint that clamps as Shape
    // does then appends: of five points, the third asks for 5 and lands at 2.
    LONG at = static_cast<LONG>(record.points.size());
    shape->InsertPoint(point.get(), &at, &ok);
    if (!ok) return nullptr;
  }
  return shape;
}

// Every shape in memory must be null or of the shapefile's type (213); a
// shape without points becomes a null shape.
long Shapefile::preWriteCheck() {
  for (const ComPtr<IgvShape>& shape : shapes_) {
    gvShpfileType type = gvSHP_NULLSHAPE;
    shape->get_ShapeType(&type);
    if (type != 0 && type != type_) return kIncompatibleShapeType;
    LONG points = 0;
    shape->get_NumPoints(&points);
    // This changes the shape object itself, not a copy, so a client that still holds it sees the
    // null type too.
    if (points <= 0 && type != 0) shape->put_ShapeType(gvSHP_NULLSHAPE);
  }
  return 0;
}

// The header bounds from every point of every shape in memory.
void Shapefile::refreshBounds() {
  // writeFiles passes bounds_ to the writer, so this has to run before the writing. The vertices
  // of all shapes are gathered in one list, which means memory grows with the total number of
  // points.
  std::vector<format::Vertex> all;
  EditSource source(shapes_);
  format::ShapeRecord record;
  format::Extents unused;
  for (long i = 0; i < source.count(); ++i) {
    source.shape(i, record, unused);
    all.insert(all.end(), record.points.begin(), record.points.end());
  }
  bounds_ = format::extentsOf(all.data(), all.size());
}

// Writes both files from the shapes (memory while editing, else the old
// files): 0 or the failure's code, the old files untouched on failure.
long Shapefile::writeFiles(const std::string& shp, const std::string& shx, format::WrittenFiles& written) {
  ObjectProgress progress(common_, "Writing .shp file");
  int phase = 0;
  // The writer gives a phase number with its counts; when the number changes, the progress text is
  // switched before the first count of the new phase is shown.
  const format::WriteProgress report = [&](int p, long done, long total) {
    if (p != phase) {
      phase = p;
      progress.phase("Writing .shx file");
    }
    progress.update(done, total);
  };
  EditSource edits(shapes_);
  DiskSource disk(files_, type_);
  // editing_ must still be set while edits are being saved. Cleared earlier, it would make the
  // writer copy the old records from disk.
  format::ShapeSource& source = editing_ ? static_cast<format::ShapeSource&>(edits) : disk;
  return format::writeShapefile(shp, shx, type_, bounds_, source, report, written);
}

// The files just written become this object's.
long Shapefile::adoptWritten(const format::WrittenFiles& written) {
  filesChanged();
  if (const long code = files_.adopt(written.mainFd, written.indexFd)) return code;
  // Type and bounds are read back from the adopted files, so the object describes what is now on
  // disk.
  type_ = files_.type();
  bounds_ = files_.bounds();
  return 0;
}

long Shapefile::writeAndAdopt(const std::string& shp, const std::string& shx) {
  format::WrittenFiles written;
  if (const long code = writeFiles(shp, shx, written)) return code;
  return adoptWritten(written);
}

// The table is opened even if the main or index file could not be, but the code of those files is
// reported first. Every failure after the names are accepted passes through closeEverything, so
// the object ends up empty and not half open.
void Shapefile::doOpen(BSTR ShapefileName, VARIANT_BOOL& retval) {
  if (refusedWhileRunning()) return;
  const Running running(running_);
  if (!closeIfAllowed()) return;
  if (!setNames(gv::platform::bstrView(ShapefileName))) return common_.recordError(kInvalidFilename);
  // A save of the three files that a kill cut off between its renames is
  // completed first, so the files opened are one set.
  gv::platform::completeInterruptedSaves(fileName(shpName_));
  const long fileCode = files_.open(fileName(shpName_), fileName(shxName_));
  if (!createTable()) return closeEverything();
  VARIANT_BOOL tableOpened = 0;
  Bstr dbf(dbfName_.c_str());
  table_->Open(dbf.get(), common_.callbackInEffect(), &tableOpened);
  if (fileCode != 0) {
    closeEverything();
    return common_.recordError(fileCode);
  }
  if (!tableOpened) {
    copyTableError();
    // closeEverything lets go of the table, so the code is read before it and stored again after
    // it.
    const long code = common_.peekError();
    closeEverything();
    return common_.storeError(code);
  }
  if (const long code = files_.readIndex()) {
    closeEverything();
    return common_.recordError(code);
  }
  if (!format::isShapefileType(files_.type())) {
    closeEverything();
    return common_.recordError(kUnsupportedShapefileType);
  }
  type_ = files_.type();
  bounds_ = files_.bounds();
  retval = result(true);
}

// Creates the table but no .shp or .shx. The object goes straight into edit mode with no files
// open, and doStopEditingShapes tells a new shapefile by just that.
void Shapefile::doCreateNew(BSTR ShapefileName, gvShpfileType ShapefileType, VARIANT_BOOL& retval) {
  if (refusedWhileRunning()) return;
  const Running running(running_);
  if (!closeIfAllowed()) return;
  if (!format::isShapefileType(ShapefileType)) return common_.recordError(kUnsupportedShapefileType);
  setNames(gv::platform::bstrView(ShapefileName));
  if (!createTable()) return closeEverything();
  VARIANT_BOOL created = 0;
  Bstr dbf(dbfName_.c_str());
  table_->CreateNew(dbf.get(), &created);
  if (!created) {
    copyTableError();
    const long code = common_.peekError();
    closeEverything();
    return common_.storeError(code);
  }
  type_ = ShapefileType;
  editing_ = true;
  retval = result(true);
}

// The shared gate of opening, creating and closing: it refuses while the shapes or the table are
// in edit mode, so none of the three drops edits in progress. An object with nothing open passes,
// so closing twice succeeds.
bool Shapefile::closeIfAllowed() {
  if (editing_) {
    common_.recordError(kShapefileInEditMode);
    return false;
  }
  if (table_) {
    VARIANT_BOOL tableEditing = 0;
    table_->get_EditingTable(&tableEditing);
    if (tableEditing) {
      common_.recordError(kDbfInEditMode);
      return false;
    }
  }
  closeEverything();
  return true;
}

void Shapefile::doClose(VARIANT_BOOL& retval) {
  if (refusedWhileRunning()) return;
  const Running running(running_);
  retval = result(closeIfAllowed());
}

// Shapes are read into a local list that replaces shapes_ once all of them are there. A failure
// halfway therefore leaves the object out of edit mode, still reading from its files.
void Shapefile::doStartEditingShapes(VARIANT_BOOL& retval) {
  if (refusedWhileRunning()) return;
  const Running running(running_);
  if (!opened()) return common_.recordError(kFileNotOpen);
  if (editing_) return common_.recordError(kShapefileInEditMode);
  common_.storeError(0);
  ObjectProgress progress(common_, "Reading shapes into memory");
  const long count = files_.count();
  std::vector<ComPtr<IgvShape>> loaded;
  loaded.reserve(static_cast<std::size_t>(count));
  format::ShapeRecord record;
  for (long i = 0; i < count; ++i) {
    if (const long code = readRecord(i, record)) return common_.recordError(code);
    ComPtr<IgvShape> shape = shapeFrom(std::move(record));
    if (!shape) return common_.recordError(kUnableToRetrieveComObject);
    loaded.push_back(std::move(shape));
    progress.update(i, count);
  }
  shapes_ = std::move(loaded);
  editing_ = true;
  retval = result(true);
}

// The first save of a shapefile made by doCreateNew. The names are tested before anything is
// written, so a .shp or .shx already there stops the save.
bool Shapefile::applyNewShapefile() {
  if (shpName_.size() <= 3) {
    common_.recordError(kInvalidFilename);
    return false;
  }
  const std::string shp = fileName(shpName_), shx = fileName(shxName_);
  if (exists(shp)) {
    common_.recordError(kShpExists);
    return false;
  }
  if (exists(shx)) {
    common_.recordError(kShxExists);
    return false;
  }
  if (const long code = preWriteCheck()) {
    common_.recordError(code);
    return false;
  }
  refreshBounds();
  if (const long code = writeAndAdopt(shp, shx)) {
    common_.recordError(code);
    return false;
  }
  return true;
}

// Writes over the files the object already has open, hence no test for existing names.
bool Shapefile::applyOpenedShapefile() {
  if (const long code = preWriteCheck()) {
    common_.recordError(code);
    return false;
  }
  refreshBounds();
  if (const long code = writeAndAdopt(fileName(shpName_), fileName(shxName_))) {
    common_.recordError(code);
    return false;
  }
  return true;
}

// Ends the edit mode of the shapes. Applying doesn't touch the table, whose edits have their own
// StopEditingTable.
void Shapefile::doStopEditingShapes(VARIANT_BOOL ApplyChanges, VARIANT_BOOL& retval) {
  if (refusedWhileRunning()) return;
  const Running running(running_);
  if (!table_) return common_.recordError(kFileNotOpen);
  if (!editing_) return common_.recordError(kShapefileNotInEditMode);
  const bool isNew = !files_.isOpen();
  if (ApplyChanges) {
    // On failure editing_ and shapes_ stay as they are, so the client can correct the shapes and
    // apply again.
    if (!(isNew ? applyNewShapefile() : applyOpenedShapefile())) return;
    dropShapes();
    editing_ = false;
    retval = result(true);
    return;
  }
  // A new shapefile has no files to go back to, so discarding empties the table as well. That
  // needs the table in edit mode, which is tested before anything is dropped.
  if (isNew) {
    VARIANT_BOOL tableEditing = 0;
    table_->get_EditingTable(&tableEditing);
    if (!tableEditing) return common_.recordError(kDbfNotInEditMode);
    editing_ = false;
    dropShapes();
    VARIANT_BOOL cleared = 0;
    table_->EditClear(&cleared);
    retval = result(true);
    return;
  }
  editing_ = false;
  dropShapes();
  filesChanged();
  // Reading the index again gives the count and offsets of the files.
  if (const long code = files_.readIndex()) return common_.recordError(code);
  type_ = files_.type();
  bounds_ = files_.bounds();
  retval = result(true);
}

// Saves the shapes in memory while editing, else the records of the open files, and then carries
// on as the new shapefile. The three target names must all be free, which is tested before any
// file is written.
void Shapefile::doSaveAs(BSTR ShapefileName, VARIANT_BOOL& retval) {
  if (refusedWhileRunning()) return;
  const Running running(running_);
  if (!opened() && !editing_) return common_.recordError(kFileNotOpen);
  const std::u16string_view name = gv::platform::bstrView(ShapefileName);
  if (name.size() <= 3) return common_.recordError(kInvalidFilename);
  const std::u16string stem(name.substr(0, name.size() - 3));
  const std::u16string newShp(name), newShx = stem + u"shx", newDbf = stem + u"dbf";
  const std::string shp = fileName(newShp), shx = fileName(newShx), dbf = fileName(newDbf);
  if (exists(shp)) return common_.recordError(kShpExists);
  if (exists(shx)) return common_.recordError(kShxExists);
  if (exists(dbf)) return common_.recordError(kDbfExists);
  // Outside edit mode neither step is needed: bounds_ then still holds what the open files gave.
  if (editing_) {
    if (const long code = preWriteCheck()) return common_.recordError(code);
    refreshBounds();
  }
  // The files are written complete in a scratch directory beside the new
  // names and then renamed there as one set, so a kill never leaves a main
  // and index file without their table. The old files stay this
  // object's until then.
  gv::platform::ScratchDirectory scratch(shp);
  if (scratch.path().empty()) return common_.recordError(kCouldntCreateShp);
  const std::string scratchShp = scratch.file("set.shp"), scratchShx = scratch.file("set.shx"),
                    scratchDbf = scratch.file("set.dbf");
  format::WrittenFiles written;
  if (const long code = writeFiles(scratchShp, scratchShx, written)) return common_.recordError(code);
  // From here until adoptWritten the two open descriptors belong to this method, so each early
  // return in between has to close them.
  const auto closeWritten = [&] {
    ::close(written.mainFd);
    ::close(written.indexFd);
  };
  VARIANT_BOOL saved = 0;
  table_->SaveAs(Bstr(scratchDbf).get(), common_.callbackInEffect(), &saved);
  if (!saved) {
    copyTableError();
    return closeWritten();
  }
  std::vector<gv::platform::FileReplacement> set = {{scratchShp, shp}, {scratchShx, shx}, {scratchDbf, dbf}};
  // The table writes its code page file beside it when it has one.
  const std::string scratchCpg = scratch.file("set.cpg");
  if (exists(scratchCpg)) set.push_back({scratchCpg, fileName(stem + u"cpg")});
  if (!gv::platform::replaceTogether(set)) {
    closeWritten();
    return common_.recordError(kCouldntCreateShp);
  }
  // The table saved under the scratch name: it opens the file at its name.
  VARIANT_BOOL reopened = 0;
  table_->Open(Bstr(newDbf.c_str()).get(), common_.callbackInEffect(), &reopened);
  if (!reopened) copyTableError();
  // The descriptors were opened before the renames and still refer to the same files under their
  // new names, so the main and index files need no reopening.
  if (const long code = adoptWritten(written)) return common_.recordError(code);
  // The names change after the files are adopted, and edit mode ends last, as writeFiles needed
  // editing_ to choose its source.
  shpName_ = newShp;
  shxName_ = newShx;
  dbfName_ = newDbf;
  if (editing_) {
    dropShapes();
    editing_ = false;
  }
  retval = result(true);
}

// Each shape has a row in the table at the same index, so adding or removing one needs both sides
// in edit mode. The first test to fail decides the code: no table, then the shapes, then the
// table.
bool Shapefile::requireShapeEditing() {
  if (!requireTable()) return false;
  if (!editing_) {
    common_.recordError(kShapefileNotInEditMode);
    return false;
  }
  VARIANT_BOOL tableEditing = 0;
  table_->get_EditingTable(&tableEditing);
  if (!tableEditing) {
    common_.recordError(kDbfNotInEditMode);
    return false;
  }
  return true;
}

void Shapefile::doEditClear(VARIANT_BOOL& retval) {
  if (refusedWhileRunning()) return;
  const Running running(running_);
  if (!requireShapeEditing()) return;
  VARIANT_BOOL cleared = 0;
  // The table goes first: if it refuses, the shapes are still there and match its rows.
  table_->EditClear(&cleared);
  if (!cleared) return copyTableError();
  dropShapes();
  retval = result(true);
}

void Shapefile::doEditInsertShape(IgvShape* Shape, LONG& ShapeIndex, VARIANT_BOOL& retval) {
  if (refusedWhileRunning()) return;
  const Running running(running_);
  if (!requireShapeEditing()) return;
  if (!Shape) return common_.recordError(kParameterWasNull);
  gvShpfileType type = gvSHP_NULLSHAPE;
  Shape->get_ShapeType(&type);
  // preWriteCheck tests the type once more at saving, because the client keeps the same object and
  // can change its type after this call.
  if (type != 0 && type != type_) return common_.recordError(kIncompatibleShapefileType);
  const LONG count = static_cast<LONG>(shapes_.size());
  // Any index is accepted and the position used is handed back: with three shapes, 10 becomes 3
  // and -1 becomes 0.
  if (ShapeIndex < 0) ShapeIndex = 0;
  if (ShapeIndex > count) ShapeIndex = count;
  // A copy for the table to write to, so that the shape goes in at the clamped index whatever
  // comes back. The row is inserted before the shape, and a refusal leaves both lists unchanged.
  LONG row = ShapeIndex;
  VARIANT_BOOL inserted = 0;
  table_->EditInsertRow(&row, &inserted);
  if (!inserted) return copyTableError();
  shapes_.insert(shapes_.begin() + ShapeIndex, ComPtr<IgvShape>(Shape));
  retval = result(true);
}

// An index outside the list is refused here, not clamped as for insertion. The row is deleted
// first, so if the table fails the shape stays beside its row.
void Shapefile::doEditDeleteShape(LONG ShapeIndex, VARIANT_BOOL& retval) {
  if (refusedWhileRunning()) return;
  const Running running(running_);
  if (!requireShapeEditing()) return;
  if (ShapeIndex < 0 || ShapeIndex >= static_cast<LONG>(shapes_.size()))
    return common_.recordError(kIndexOutOfBounds);
  VARIANT_BOOL deleted = 0;
  table_->EditDeleteRow(ShapeIndex, &deleted);
  if (!deleted) return copyTableError();
  shapes_.erase(shapes_.begin() + ShapeIndex);
  retval = result(true);
}

HRESULT createShapefile(REFIID riid, void** object) { return gv::frame::createObject<Shapefile>(riid, object); }

}  // namespace gv::feature::objects
