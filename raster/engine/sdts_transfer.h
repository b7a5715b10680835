// A USGS DEM transfer in SDTS raster-profile form: a set of ISO 8211 module
// files named by a common base. The client names the cell-values module
// (????CEL0.DDF); the base is that name without its last eight characters
// and every other module is base + its name (LDEF.DDF, IREF.DDF, ...),
// matched without regard to case in the named module's directory.
//
// The descriptive modules give the header; the cell module holds one data
// record per row, top row first, each value a binary subfield: two bytes a
// big-endian signed integer, four bytes a big-endian float. Diagnostics of
// unreadable modules go to standard output; they never change the result.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "iso8211_reader.h"

namespace gv::raster::detail {

// What the descriptive modules say.
struct SdtsHeader {
  long columns = 0;          // LDEF NCOL
  long rows = 0;             // LDEF NROW
  double xResolution = 0;    // IREF XHRS
  double yResolution = 0;    // IREF YHRS
  double sfax = 1, sfay = 1, xorg = 0, yorg = 0;  // IREF, kept
  long nodata = 0;           // DDOM DVAL of record 1
  long secondMarker = 0;     // DDOM DVAL of record 2
  std::string referenceSystem;  // XREF RSNM, kept
  double corners[8] = {};    // SPDM: x1 y1 x2 y2 x3 y3 x4 y4
  int cornerCount = 0;       // points found (at most 4 kept)
  double xllCenter = 0, yllCenter = 0;
  std::int64_t cellModuleBytes = 0;
};

// Cell values as the cell module yields them, before any void filling.
enum class SdtsCell { nodata, value, voidCell };

class SdtsTransfer {
 public:
  explicit SdtsTransfer(std::string cellModule) : cellModule_(std::move(cellModule)) {}

  // Reads every descriptive module; false (the grid records 413) when the
  // cell module or a descriptive module cannot be opened, or the header
  // they give describes no grid (no cells, a resolution that is not
  // positive, a corner that is not finite, more cells than the cell module
  // has bytes).
  bool read_sdts_header(SdtsHeader& out);

  // 'm', 'f' or 0: the elevation unit named in the first 999 bytes of DDOM.
  char FeetOrMeters();

  // Decodes the cell module, calling store(column, row, kind, value) for
  // each cell inside the grid, top row first; values beyond the header's
  // rows and columns are skipped. progress(done) is called for every stored
  // elevation with the number of cells handled before it; when it returns
  // false (the grid was closed by the client's callback) decoding stops.
  // False when the module cannot be opened (the cells stay as they are) or
  // decoding was stopped.
  template <typename Store, typename Progress>
  bool cells_out(const SdtsHeader& header, Store store, Progress progress);

  // The file of a module: base + name, found without regard to case.
  std::string modulePath(const char* name) const;
  const std::string& base() const { return base_; }

 private:
  bool baseAndId();
  bool dem_head();
  bool cell_range(SdtsHeader& h);
  bool get_iref(SdtsHeader& h);
  bool get_xref(SdtsHeader& h);
  bool dem_mbr(SdtsHeader& h);
  bool dem_rc(SdtsHeader& h);
  bool get_nw_corner();

  // Opens a descriptive module and hands each subfield to visit until the
  // end of the file. False when the file cannot be opened (openMessage is
  // printed with its name); a descriptive record or subfield that cannot be
  // read prints its diagnostic and ends the module with what was found.
  template <typename Visit>
  bool readModule(const char* name, const char* openMessage, const char* readMessage,
                  bool ddrStatus, Visit visit);

  std::string cellModule_;
  std::string base_;
  std::vector<unsigned char> cellBytes_;  // the cell module, read once
};

void sdtsDiagnostic(const char* format, const std::string& name);

template <typename Visit>
bool SdtsTransfer::readModule(const char* name, const char* openMessage, const char* readMessage,
                              bool ddrStatus, Visit visit) {
  const std::string path = modulePath(name);
  iso8211::Reader reader;
  if (!reader.openFile(path)) {
    sdtsDiagnostic(openMessage, path);
    return false;
  }
  if (!reader.readDescriptiveRecord()) {
    std::fputs("\n*** ERROR READING DDR ***", stdout);
    if (ddrStatus) std::fputs(" 0", stdout);
    std::fflush(stdout);
    return true;
  }
  iso8211::Subfield sf;
  for (;;) {
    const iso8211::Status status = reader.next(sf);
    if (status == iso8211::kEndOfFile) break;
    if (status == iso8211::kFailure) {
      std::fputs(readMessage, stdout);
      std::fflush(stdout);
      break;
    }
    visit(sf);
  }
  return true;
}

template <typename Store, typename Progress>
bool SdtsTransfer::cells_out(const SdtsHeader& header, Store store, Progress progress) {
  const char unit = FeetOrMeters();
  const double factor =
      unit == 'm' && header.xResolution == 10 && header.yResolution == 10 ? 10.0 : 1.0;
  // The bytes the header read already took, else the file.
  iso8211::Reader reader;
  const bool opened = cellBytes_.empty() ? reader.openFile(cellModule_)
                                         : reader.open(std::move(cellBytes_));
  cellBytes_.clear();
  if (!opened || !reader.readDescriptiveRecord()) {
    sdtsDiagnostic("\nCAN'T OPEN CELL VALUES FILE %s...", cellModule_);
    return false;
  }
  const long columns = header.columns, rows = header.rows;
  const double nodata = static_cast<double>(header.nodata);
  long row = 0, column = 0;
  std::int64_t handled = 0;
  iso8211::Subfield sf;
  for (;;) {
    const iso8211::Status status = reader.next(sf);
    if (status == iso8211::kEndOfFile) break;
    if (status == iso8211::kFailure) {
      std::fputs("\nERROR READING DATA RECORD SUBFIELD", stdout);
      std::fflush(stdout);
      break;
    }
    if (sf.isBinary()) {
      // Values are whole numbers; a float is scaled and truncated toward
      // zero (in double, so a huge float cannot overflow a conversion).
      double value;
      if (sf.length == 2) {
        long v = 0;
        iso8211::s123tol2(reinterpret_cast<const char*>(sf.data), &v, 1);
        value = static_cast<double>(v);
      } else if (sf.length == 4) {
        const std::uint32_t bits = (std::uint32_t{sf.data[0]} << 24) |
                                   (std::uint32_t{sf.data[1]} << 16) |
                                   (std::uint32_t{sf.data[2]} << 8) | std::uint32_t{sf.data[3]};
        float f;
        std::memcpy(&f, &bits, sizeof f);
        value = std::trunc(static_cast<double>(f) * factor);
      } else {
        value = std::trunc(nodata);
      }
      if (row < rows && column < columns) {
        // NaN counts as below every bound: it is no elevation.
        if (!(value >= -1000)) value = nodata;
        if (value == nodata || value == static_cast<double>(header.secondMarker)) {
          store(column, row, SdtsCell::nodata, nodata);
        } else {
          if (unit == 'f') value = std::trunc(value * 0.30480370641307);
          if (value == 32767 || value == -32767) {
            store(column, row, SdtsCell::voidCell, -255.0);
          } else {
            store(column, row, SdtsCell::value, value);
          }
          if (!progress(handled)) return false;
        }
        ++handled;
      }
      ++column;
    }
    if (status == iso8211::kEndOfRecord) {
      ++row;
      column = 0;
    }
  }
  return true;
}

}  // namespace gv::raster::detail
