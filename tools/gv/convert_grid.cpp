// gv convert for grids: IN is any grid, OUT's format follows its name.
//
// Same cell type: the input grid is opened and saved under the new name;
// the objects write every cell. Another cell type (--type): a new grid of
// that type is created with the input's header and the cells are copied row
// by row through Value.
//
// Without --type a binary output is written in the smallest cell type that
// holds every value: the grid is opened in that type through IgvGridExact.
//
// --disk opens a binary input disk-based: the objects then hold three rows
// of it, not the grid, and a binary output is created disk-based as well,
// so grids larger than memory convert in bounded memory. An ASCII grid is
// always held in memory (the objects read an ASCII output back once it is
// written), and a disk-based grid writes each cell through to its file, so
// a type change on disk is bounded but slow.
#include <algorithm>
#include <string>
#include <vector>

#include "argument_checks.h"
#include "cli.h"
#include "file_kinds.h"
#include "grid_client.h"

namespace gv::cli {
namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;

// Progress of the cell copy under the toolkit's rule: the integer percentage
// of rows done, reported only when it grows.
class CopyProgress {
 public:
  CopyProgress(Reporter& reporter, long total) : reporter_(reporter), total_(total) {}
  void rowsDone(long done) {
    if (total_ <= 0) return;
    const long percent = static_cast<long>(static_cast<long long>(done) * 100 / total_);
    if (percent > last_) {
      last_ = percent;
      reporter_.onProgress("", percent, "Copying cells");
    }
  }

 private:
  Reporter& reporter_;
  long total_;
  long last_ = 0;
};

// Copies every cell of in into out (both grids of the same size) row by
// row from the top: whole rows through the row companions, each cell as
// Value reads and writes it, else cell by cell through Value.
void copyCells(IgvGrid* in, IgvGrid* out, LONG cols, LONG rows, Reporter& reporter) {
  CopyProgress progress(reporter, rows);
  const auto from = ComPtr<IgvGrid>(in).as<IgvGridRows>();
  const auto to = ComPtr<IgvGrid>(out).as<IgvGridRows>();
  if (from && to) {
    std::vector<double> row(static_cast<std::size_t>(std::max<LONG>(cols, 0)));
    for (LONG r = 0; r < rows; ++r) {
      from->GetRowValues(r, 0, cols, row.data());
      to->PutRowValues(r, 0, cols, row.data());
      progress.rowsDone(r + 1);
    }
    return;
  }
  VARIANT value;
  VariantInit(&value);
  for (LONG row = 0; row < rows; ++row) {
    for (LONG col = 0; col < cols; ++col) {
      in->get_Value(col, row, &value);
      out->put_Value(col, row, value);
      VariantClear(&value);
    }
    progress.rowsDone(row + 1);
  }
}

int convertType(IgvGrid* in, const std::string& outPath, gvDataType type, bool disk, Reporter& reporter) {
  ComPtr<IgvHeader> header;
  in->get_Header(header.put());
  if (!header) {
    reporter.finishBar();
    return failFrom(in);
  }
  LONG cols = 0, rows = 0;
  header->get_NumberCols(&cols);
  header->get_NumberRows(&rows);
  gv::platform::Variant nodata;
  header->get_NodataValue(nodata.get());

  ComPtr<IgvGrid> out = newGrid();
  if (!out) return kExitFailure;
  // Only binary grids can be created disk-based.
  const bool outOnDisk = disk && gridFormatOfName(outPath) == "binary";
  Bstr name(outPath);
  VARIANT_BOOL ok = 0;
  // Every cell is overwritten by the copy; no-data is the natural start.
  out->CreateNew(name.get(), header.get(), type, *nodata.get(), outOnDisk ? 0 : -1, gvUseExtension, &reporter, &ok);
  if (!ok) {
    reporter.finishBar();
    return failFrom(out.get());
  }

  copyCells(in, out.get(), cols, rows, reporter);

  // No name: a disk-based grid flushes its header in place, an in-memory one
  // is written to the file it was created as.
  Bstr sameFile(u"");
  out->Save(sameFile.get(), gvUseExtension, &reporter, &ok);
  reporter.finishBar();
  if (!ok) return failFrom(out.get());
  out->Close(&ok);
  return kExitOk;
}

}  // namespace

int convertGrid(const ConvertJob& job) {
  const Command& self = commandNamed("convert");
  Args rest = job.options;
  const bool disk = takeFlag(rest, "--disk");
  std::string typeName;
  bool typeGiven = false;
  std::string problem = takeValueOption(rest, "--type", typeName, typeGiven);
  gvDataType wanted = gvUnknown;
  if (problem.empty() && typeGiven && !dataTypeFromName(typeName, wanted))
    problem = notAChoice("--type", "short, long, float or double", typeName);
  if (problem.empty()) problem = unknownOption(rest);
  if (!problem.empty()) return usage(self, problem);
  // The arguments are checked before the input is looked at.
  if (const int status = checkInput(job.in)) return status;
  const std::string& inPath = job.in;
  const std::string& outPath = job.out;

  ComPtr<IgvGrid> in = newGrid();
  if (!in) return kExitFailure;

  Reporter reporter(job.progressLines);
  Bstr inName(inPath);
  VARIANT_BOOL ok = 0;
  // Without --type a binary output takes the smallest cell type that holds
  // every value exactly (an ASCII grid of whole numbers becomes a short
  // grid, not one of doubles). In memory the grid opens in that type at
  // once; disk-based it is opened in its own and its rows are checked. An
  // ASCII output writes the same text in any type that holds the values, so
  // it keeps the input's.
  const bool smallestType = !typeGiven && gridFormatOfName(outPath) == "binary";
  const auto exact = smallestType && !disk ? in.as<IgvGridExact>() : ComPtr<IgvGridExact>();
  if (exact) {
    exact->OpenExact(inName.get(), gvUseExtension, &reporter, &ok);
  } else {
    in->Open(inName.get(), gvUnknown, disk ? 0 : -1, gvUseExtension, &reporter, &ok);
  }
  if (!ok) {
    reporter.finishBar();
    return failOpen(in.get(), inPath);
  }

  gvDataType current = gvUnknown;
  in->get_DataType(&current);
  if (smallestType && !exact) wanted = smallestExactType(in.get(), current);
  int status = kExitOk;
  if (wanted == gvUnknown || wanted == current) {
    Bstr outName(outPath);
    in->Save(outName.get(), gvUseExtension, &reporter, &ok);
    reporter.finishBar();
    if (!ok) status = failFrom(in.get());
  } else {
    status = convertType(in.get(), outPath, wanted, disk, reporter);
  }
  in->Close(&ok);
  return status;
}

}  // namespace gv::cli
