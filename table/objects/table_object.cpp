// gvTable: one dBase table. In read mode it holds only the open file and
// reads counts, fields and cells from it on each call; in edit mode (after
// StartEditingTable, or CreateNew) it holds every field object and every
// cell, and writes a complete new file when the edits are applied.
//
// The generated member base carries what every member repeats (pointer
// checks, default outputs, cBack in effect, a reference for the call, the
// guard); the bodies below hold the table's own logic.
//
// Callbacks (Progress, Error) run inside the members and may call back into
// the table. Every change of the table's state counts in changes_; a long
// operation (loading, saving) that sees the count move under a callback
// stops and fails, and nothing it built is kept.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "dbase/dbf_builder.h"
#include "dbase/dbf_file.h"
#include "dbase/table_names.h"
#include "gv/frame/object_progress.h"
#include "gv/frame/server.h"
#include "gv/frame/variant_values.h"
#include "gv/platform/replacing_files.h"
#include "gv/typelib/gvtable_bases.h"
#include "table_cells.h"

namespace gv::table::objects {
namespace {

using gv::frame::result;
using gv::platform::Bstr;
using gv::platform::ComPtr;
using gv::table::dbase::DbfBuilder;
using gv::table::dbase::DbfFile;
using gv::table::dbase::FieldKind;
using gv::table::dbase::TextStorage;

using Row = std::vector<Cell>;

constexpr std::u16string_view kFilter = u"dBase Files (*.dbf)|*.dbf";
constexpr const char* kLoadMessage = "Reading table into memory";
constexpr const char* kSaveMessage = "Writing .dbf";

LONG countOf(std::size_t n) {
  return static_cast<LONG>(std::min<std::size_t>(n, static_cast<std::size_t>(std::numeric_limits<LONG>::max())));
}

// A new table's text: UTF-8, said by its .cpg (no language byte names UTF-8).
TextStorage newTableStorage() {
  TextStorage storage;
  storage.languageByte = 0;
  storage.hasCodePageFile = true;
  storage.codePageText = "UTF-8";
  return storage;
}

// What a column is written with, read from its field object once per save.
struct ColumnPlan {
  std::string name;
  LONG type = gvSTRING;
  LONG width = 0;
  LONG precision = 0;
};

class Table final : public gv::frame::ObjectBase<IgvTable> {
 protected:
  void getNumRows(LONG& pVal) override {
    if (editing_) {
      pVal = countOf(rows_.size());
    } else if (dbf_) {
      pVal = dbf_->recordCount();
    } else {
      common_.recordError(gv::frame::kFileNotOpen);
    }
  }

  void getNumFields(LONG& pVal) override {
    if (editing_) {
      pVal = countOf(fields_.size());
    } else if (dbf_) {
      pVal = dbf_->fieldCount();
    } else {
      common_.recordError(gv::frame::kFileNotOpen);
    }
  }

  void getField(LONG FieldIndex, IgvField*& pVal) override {
    if (editing_) {
      if (FieldIndex < 0 || static_cast<std::size_t>(FieldIndex) >= fields_.size())
        return common_.recordError(gv::frame::kIndexOutOfBounds);
      ComPtr<IgvField> field = fields_[static_cast<std::size_t>(FieldIndex)];
      pVal = field.detach();
    } else if (dbf_) {
      if (FieldIndex < 0 || FieldIndex >= dbf_->fieldCount()) return common_.recordError(gv::frame::kIndexOutOfBounds);
      std::shared_ptr<DbfFile> file = dbf_;
      pVal = fieldOfColumn(file->column(FieldIndex)).detach();
    } else {
      common_.recordError(gv::frame::kFileNotOpen);
    }
  }

  // An absent cell leaves the result as the member base made it: VT_EMPTY.
  void getCellValue(LONG FieldIndex, LONG RowIndex, VARIANT& pVal) override {
    if (editing_) {
      if (!cellInRange(FieldIndex, RowIndex)) return common_.recordError(gv::frame::kIndexOutOfBounds);
      const Cell& cell = rows_[static_cast<std::size_t>(RowIndex)][static_cast<std::size_t>(FieldIndex)];
      if (cell.present() && FAILED(VariantCopy(&pVal, &cell.value()))) throw std::bad_alloc();
    } else if (dbf_) {
      if (FieldIndex < 0 || FieldIndex >= dbf_->fieldCount() || RowIndex < 0 || RowIndex >= dbf_->recordCount())
        return common_.recordError(gv::frame::kIndexOutOfBounds);
      if (!readCell(*dbf_, RowIndex, FieldIndex, pVal)) common_.recordError(gv::frame::kCouldntOpenDbf);
    } else {
      common_.recordError(gv::frame::kFileNotOpen);
    }
  }

  void getEditingTable(VARIANT_BOOL& pVal) override { pVal = result(editing_); }

  void getCdlgFilter(BSTR& pVal) override {
    pVal = SysAllocStringLen(kFilter.data(), static_cast<UINT>(kFilter.size()));
    if (!pVal) throw std::bad_alloc();
  }

  void doOpen(BSTR dbfFilename, VARIANT_BOOL& retval) override {
    retval = result(openTable(gv::platform::bstrToUtf8(dbfFilename)));
  }

  void doCreateNew(BSTR dbfFilename, VARIANT_BOOL& retval) override {
    if (!closeTable()) return;
    const std::string name = gv::platform::bstrToUtf8(dbfFilename);
    if (dbase::pathExists(name) || dbase::pathExists(dbase::tableFileOf(name)))
      return common_.recordError(gv::frame::kDbfExists);
    discardEditCopy();
    editing_ = true;
    fileName_ = name;
    storage_ = newTableStorage();
    retval = result(true);
  }

  void doSaveAs(BSTR dbfFilename, VARIANT_BOOL& retval) override {
    retval = result(saveAs(gv::platform::bstrToUtf8(dbfFilename)));
  }

  void doClose(VARIANT_BOOL& retval) override { retval = result(closeTable()); }

  void doEditClear(VARIANT_BOOL& retval) override { retval = result(editClear()); }

  void doEditInsertField(IgvField* Field, LONG& FieldIndex, VARIANT_BOOL& retval) override {
    gv::frame::GlobalCallbackScope cBackNotUsed(common_);
    if (!requireEditing()) return;
    if (!Field) return common_.recordError(gv::frame::kParameterWasNull);
    const std::size_t at = static_cast<std::size_t>(std::clamp<LONG>(FieldIndex, 0, countOf(fields_.size())));
    // Room first, so that nothing below can fail half-way.
    fields_.reserve(fields_.size() + 1);
    for (Row& row : rows_) row.reserve(row.size() + 1);
    for (Row& row : rows_) row.insert(row.begin() + static_cast<std::ptrdiff_t>(at), Cell());
    fields_.insert(fields_.begin() + static_cast<std::ptrdiff_t>(at), ComPtr<IgvField>(Field));
    ++changes_;
    FieldIndex = static_cast<LONG>(at);
    retval = result(true);
  }

  void doEditReplaceField(LONG FieldIndex, IgvField* newField, VARIANT_BOOL& retval) override {
    if (!requireEditing()) return;
    if (FieldIndex < 0 || static_cast<std::size_t>(FieldIndex) >= fields_.size())
      return common_.recordError(gv::frame::kIndexOutOfBounds);
    if (!newField) return common_.recordError(gv::frame::kParameterWasNull);
    ComPtr<IgvField> old = std::move(fields_[static_cast<std::size_t>(FieldIndex)]);
    fields_[static_cast<std::size_t>(FieldIndex)] = ComPtr<IgvField>(newField);
    ++changes_;
    retval = result(true);  // old is released on the way out, the table consistent again
  }

  void doEditDeleteField(LONG FieldIndex, VARIANT_BOOL& retval) override {
    gv::frame::GlobalCallbackScope cBackNotUsed(common_);
    if (!requireEditing()) return;
    if (FieldIndex < 0 || static_cast<std::size_t>(FieldIndex) >= fields_.size())
      return common_.recordError(gv::frame::kIndexOutOfBounds);
    const auto at = static_cast<std::ptrdiff_t>(FieldIndex);
    for (Row& row : rows_) row.erase(row.begin() + at);
    ComPtr<IgvField> old = std::move(fields_[static_cast<std::size_t>(FieldIndex)]);
    fields_.erase(fields_.begin() + at);
    ++changes_;
    retval = result(true);
  }

  void doEditInsertRow(LONG& RowIndex, VARIANT_BOOL& retval) override {
    if (!requireEditing()) return;
    const std::size_t at = static_cast<std::size_t>(std::clamp<LONG>(RowIndex, 0, countOf(rows_.size())));
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), Row(fields_.size()));
    ++changes_;
    RowIndex = static_cast<LONG>(at);
    retval = result(true);
  }

  void doEditCellValue(LONG FieldIndex, LONG RowIndex, const VARIANT& newVal, VARIANT_BOOL& retval) override {
    if (!requireEditing()) return;
    if (!cellInRange(FieldIndex, RowIndex)) return common_.recordError(gv::frame::kIndexOutOfBounds);
    VARIANT value;
    if (!normaliseCellValue(newVal, value)) return common_.recordError(gv::frame::kIncorrectVariantType);
    gv::platform::Variant owned = gv::platform::Variant::attach(value);
    VARIANT stored;
    VariantInit(&stored);
    if (FAILED(VariantCopy(&stored, owned.get()))) throw std::bad_alloc();
    rows_[static_cast<std::size_t>(RowIndex)][static_cast<std::size_t>(FieldIndex)].take(stored);
    ++changes_;
    widen(fields_[static_cast<std::size_t>(FieldIndex)], *owned.get());
    retval = result(true);
  }

  void doStartEditingTable(VARIANT_BOOL& retval) override {
    if (!dbf_) {
      gv::frame::GlobalCallbackScope globalOnly(common_);
      return common_.recordError(gv::frame::kFileNotOpen);
    }
    if (editing_) return common_.recordError(gv::frame::kDbfInEditMode);
    retval = result(loadEditCopy());
  }

  void doStopEditingTable(VARIANT_BOOL ApplyChanges, VARIANT_BOOL& retval) override {
    const bool apply = ApplyChanges != 0;
    if (!dbf_) {
      if (!editing_) return common_.recordError(gv::frame::kFileNotOpen);
      // A new table is written under its name, or emptied.
      retval = result(apply ? saveAs(fileName_) : editClear());
      return;
    }
    if (!editing_) return common_.recordError(gv::frame::kDbfNotInEditMode);
    if (!apply) {
      discardEditCopy();
      editing_ = false;
      retval = result(true);
      return;
    }
    retval = result(applyEdits());
  }

  void doEditDeleteRow(LONG RowIndex, VARIANT_BOOL& retval) override {
    if (!requireEditing()) return;
    if (RowIndex < 0 || static_cast<std::size_t>(RowIndex) >= rows_.size())
      return common_.recordError(gv::frame::kIndexOutOfBounds);
    Row removed = std::move(rows_[static_cast<std::size_t>(RowIndex)]);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(RowIndex));
    ++changes_;
    retval = result(true);
  }

 private:
  bool requireEditing() {
    if (editing_) return true;
    common_.recordError(gv::frame::kDbfNotInEditMode);
    return false;
  }

  bool cellInRange(LONG field, LONG row) const {
    return field >= 0 && static_cast<std::size_t>(field) < fields_.size() && row >= 0 &&
           static_cast<std::size_t>(row) < rows_.size();
  }

  void discardEditCopy() {
    // Moved out first: releasing field objects may call back into us.
    std::vector<ComPtr<IgvField>> fields = std::move(fields_);
    std::vector<Row> rows = std::move(rows_);
    fields_.clear();
    rows_.clear();
    ++changes_;
  }

  bool closeTable() {
    if (!dbf_) return true;  // nothing open: a new table keeps its contents
    if (editing_) {
      common_.recordError(gv::frame::kDbfInEditMode);
      return false;
    }
    std::shared_ptr<DbfFile> closing = std::move(dbf_);
    dbf_.reset();
    fileName_.clear();
    ++changes_;
    return true;
  }

  bool editClear() {
    if (!requireEditing()) return false;
    discardEditCopy();
    return true;
  }

  bool openTable(std::string name) {
    if (!closeTable()) return false;
    // A table saved with its shapefile (or beside other files of a set) may
    // have been cut off by a kill between the renames of the set: that save
    // is completed first, so the table read belongs to the files beside it.
    gv::platform::completeInterruptedSaves(name);
    const std::string tableFile = dbase::tableFileOf(name);
    if (!dbase::pathExists(name) && !dbase::pathExists(tableFile)) {
      common_.recordError(gv::frame::kDbfMissing);
      return false;
    }
    DbfFile::Failure why;
    std::string detail;
    std::shared_ptr<DbfFile> file = DbfFile::open(tableFile, why, detail);
    if (!file) {
      common_.recordError(gv::frame::kCouldntOpenDbf);
      return false;
    }
    // An unsaved new table gives way to the opened one.
    discardEditCopy();
    editing_ = false;
    dbf_ = std::move(file);
    fileName_ = name;
    storage_ = dbf_->textStorage();
    ++changes_;
    return true;
  }

  // A cell of the file as its column's type says: text, a truncated
  // integer or a double.
  static bool readCell(DbfFile& file, int record, int field, VARIANT& out) {
    VariantInit(&out);
    const dbase::ColumnInfo& column = file.column(field);
    if (column.kind == FieldKind::String) {
      std::string text;
      if (!file.readText(record, field, text)) return false;
      out.vt = VT_BSTR;
      out.bstrVal = gv::platform::bstrFromUtf8(text);
      if (!out.bstrVal) throw std::bad_alloc();
      return true;
    }
    double number = 0;
    if (!file.readNumber(record, field, number)) return false;
    if (column.kind == FieldKind::Double) {
      out.vt = VT_R8;
      out.dblVal = number;
    } else {
      // Truncated toward zero. A whole number beyond the 32-bit range (a
      // wide numeric column of identifiers) stays a double, which holds it
      // exactly, rather than becoming a wrong VT_I4 that a save would write.
      const double whole = std::isnan(number) ? 0.0 : std::trunc(number);
      if (whole >= std::numeric_limits<std::int32_t>::min() && whole <= std::numeric_limits<std::int32_t>::max()) {
        out.vt = VT_I4;
        out.lVal = static_cast<LONG>(whole);
      } else {
        out.vt = VT_R8;
        out.dblVal = whole;
      }
    }
    return true;
  }

  // A new gvField (made through its class identifier, as any client makes
  // one) describing column: the table's GlobalCallback, Name, Width,
  // Precision and Type, in that order.
  ComPtr<IgvField> fieldOfColumn(const dbase::ColumnInfo& column) {
    ComPtr<IgvField> field;
    if (FAILED(gv::platform::createInstance(CLSID_gvField, field)) || !field) {
      common_.recordError(gv::frame::kUnableToRetrieveComObject);
      return ComPtr<IgvField>();
    }
    IgvCallback* global = nullptr;
    common_.getGlobalCallback(&global);
    field->put_GlobalCallback(global);
    if (global) global->Release();
    if (!column.name.empty()) field->put_Name(Bstr(column.name).get());
    field->put_Width(column.width);
    field->put_Precision(column.decimals);
    field->put_Type(static_cast<gvFieldType>(column.kind));
    return field;
  }

  bool loadEditCopy() {
    std::shared_ptr<DbfFile> file = dbf_;  // alive even if a callback closes the table
    const std::uint64_t before = changes_;
    const int fieldCount = file->fieldCount();
    const int records = file->recordCount();
    std::vector<ComPtr<IgvField>> fields;
    fields.reserve(static_cast<std::size_t>(fieldCount));
    for (int i = 0; i < fieldCount; ++i) {
      ComPtr<IgvField> field = fieldOfColumn(file->column(i));
      if (!field) return false;
      fields.push_back(std::move(field));
    }
    std::vector<Row> rows(static_cast<std::size_t>(records));
    gv::frame::ObjectProgress progress(common_, kLoadMessage);
    const std::int64_t total = static_cast<std::int64_t>(records) * fieldCount;
    for (int record = 0; record < records; ++record) {
      Row& row = rows[static_cast<std::size_t>(record)];
      row.resize(static_cast<std::size_t>(fieldCount));
      for (int i = 0; i < fieldCount; ++i) {
        VARIANT value;
        if (!readCell(*file, record, i, value)) {
          common_.recordError(gv::frame::kCouldntOpenDbf);
          return false;
        }
        row[static_cast<std::size_t>(i)].take(value);
        progress.update(static_cast<std::int64_t>(record) * fieldCount + i, total);
        if (changes_ != before) return failChanged();
      }
    }
    fields_ = std::move(fields);
    rows_ = std::move(rows);
    editing_ = true;
    ++changes_;
    return true;
  }

  // A callback changed the table under a long operation, which stops.
  bool failChanged() {
    common_.recordError(editing_ ? gv::frame::kDbfInEditMode : gv::frame::kFileNotOpen);
    return false;
  }

  // Widens the column to the value's written length.
  void widen(const ComPtr<IgvField>& slot, const VARIANT& value) {
    ComPtr<IgvField> field = slot;  // the table may change under the field's own members
    LONG width = 0, precision = 0;
    gvFieldType type = gvSTRING;
    field->get_Width(&width);
    field->get_Precision(&precision);
    field->get_Type(&type);
    const std::size_t length = displayLength(value, type, precision, storage_.encoding);
    if (length > static_cast<std::size_t>(std::max<LONG>(width, 0)))
      field->put_Width(countOf(length));
  }

  // The columns as they are written: from the field objects in edit mode,
  // from the file's columns in read mode.
  std::vector<ColumnPlan> planColumns() {
    std::vector<ColumnPlan> plan;
    if (editing_) {
      std::vector<ComPtr<IgvField>> fields = fields_;
      for (const ComPtr<IgvField>& field : fields) {
        ColumnPlan column;
        Bstr name;
        gvFieldType type = gvSTRING;
        field->get_Name(name.out());
        field->get_Type(&type);
        field->get_Width(&column.width);
        field->get_Precision(&column.precision);
        column.name = name.utf8();
        column.type = type;
        plan.push_back(std::move(column));
      }
    } else {
      for (int i = 0; i < dbf_->fieldCount(); ++i) {
        const dbase::ColumnInfo& info = dbf_->column(i);
        plan.push_back({info.name, static_cast<LONG>(info.kind), info.width, info.decimals});
      }
    }
    return plan;
  }

  // Writes the whole table as path, through a temporary file renamed over
  // it only when complete. With a descriptor the new file stays open.
  bool writeTable(const std::string& path, bool withCodePageFile, int* descriptor) {
    const std::uint64_t before = changes_;
    std::shared_ptr<DbfFile> file = dbf_;
    const std::vector<ColumnPlan> plan = planColumns();
    if (changes_ != before) return false;
    DbfBuilder builder(storage_);
    for (const ColumnPlan& column : plan) {
      const FieldKind kind = column.type == gvSTRING ? FieldKind::String : FieldKind::Integer;
      if (!builder.addField(column.name, kind, column.width, writtenDecimals(column.type, column.precision)))
        return false;
    }
    const std::int64_t fieldCount = static_cast<std::int64_t>(plan.size());
    const std::int64_t rowCount = editing_ ? static_cast<std::int64_t>(rows_.size()) : file->recordCount();
    const std::int64_t total = rowCount * fieldCount;
    gv::frame::ObjectProgress progress(common_, kSaveMessage);
    // Rows without fields are still rows (one per shape of a shapefile):
    // each becomes a record of its deletion flag alone.
    if (fieldCount == 0) builder.setBareRecords(static_cast<int>(rowCount));
    for (std::int64_t row = 0; row < rowCount; ++row) {
      for (std::int64_t i = 0; i < fieldCount; ++i) {
        const ColumnPlan& column = plan[static_cast<std::size_t>(i)];
        bool written;
        if (editing_) {
          const Cell& cell = rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(i)];
          VARIANT empty;
          VariantInit(&empty);
          written = writeCell(builder, static_cast<int>(row), static_cast<int>(i), column.type, column.precision,
                              cell.present() ? cell.value() : empty);
        } else {
          VARIANT value;
          if (!readCell(*file, static_cast<int>(row), static_cast<int>(i), value)) return false;
          gv::platform::Variant owned = gv::platform::Variant::attach(value);
          written = writeCell(builder, static_cast<int>(row), static_cast<int>(i), column.type, column.precision,
                              *owned.get());
        }
        if (!written) return false;
        progress.update(row * fieldCount + i, total);
        if (changes_ != before) return false;
      }
    }
    return builder.save(path, withCodePageFile, descriptor);
  }

  bool saveAs(std::string name) {  // a copy: the stored name changes below
    if (!dbf_ && !editing_) {
      common_.recordError(gv::frame::kFileNotOpen);
      return false;
    }
    const std::string target = dbase::tableFileOf(name);
    if (dbase::pathExists(name) || dbase::pathExists(target)) {
      common_.recordError(gv::frame::kDbfExists);
      return false;
    }
    if (!writeTable(target, true, nullptr)) {
      common_.recordError(gv::frame::kCouldntCreateDbf);
      return false;
    }
    std::shared_ptr<DbfFile> old = std::move(dbf_);
    dbf_.reset();
    fileName_.clear();
    if (editing_) {
      discardEditCopy();
      editing_ = false;
    }
    ++changes_;
    openTable(name);  // reports its own failure; the save itself succeeded
    return true;
  }

  bool applyEdits() {
    const std::string path = dbf_->path();
    int descriptor = -1;
    if (!writeTable(path, false, &descriptor)) {
      common_.recordError(gv::frame::kCouldntCreateDbf);
      return false;  // the old file is untouched and the edit copy stays
    }
    std::string detail;
    std::shared_ptr<DbfFile> reopened = DbfFile::adopt(descriptor, path, storage_, detail);
    discardEditCopy();
    editing_ = false;
    dbf_ = std::move(reopened);
    if (!dbf_) {
      fileName_.clear();
      common_.recordError(gv::frame::kCouldntOpenDbf);
    }
    return true;
  }

  bool editing_ = false;
  std::shared_ptr<DbfFile> dbf_;
  std::string fileName_;
  std::vector<ComPtr<IgvField>> fields_;
  std::vector<Row> rows_;
  TextStorage storage_ = newTableStorage();
  std::uint64_t changes_ = 0;
};

}  // namespace

HRESULT createTable(REFIID riid, void** object) { return gv::frame::createObject<Table>(riid, object); }

}  // namespace gv::table::objects
