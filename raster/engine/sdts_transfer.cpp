#include "sdts_transfer.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "gv/frame/leading_numbers.h"
#include "gv/platform/file_io.h"

namespace gv::raster::detail {
namespace {

constexpr std::size_t kModuleSuffixLength = 8;  // "CEL0.DDF"

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool labelIs(std::string_view label, std::string_view wanted) {
  // Vector labels may come joined by '!' ("!X").
  return label == wanted || (label.size() == wanted.size() + 1 && label.front() == '!' &&
                             label.substr(1) == wanted);
}

long integerOf(const iso8211::Subfield& sf) { return gv::frame::parseLeadingLong(sf.text()); }
double realOf(const iso8211::Subfield& sf) { return gv::frame::parseLeadingDouble(sf.text()); }

// A spatial address: decimal text, or (as SDTS allows) a big-endian 32-bit
// integer in internal units, scaled by IREF's factor and origin. Reading the
// binary bytes as text would give a corner of 0 or worse.
double coordinateOf(const iso8211::Subfield& sf, double scale, double origin) {
  if (sf.isBinary()) {
    if (sf.length != 4) return 0;
    const std::uint32_t bits = (std::uint32_t{sf.data[0]} << 24) | (std::uint32_t{sf.data[1]} << 16) |
                               (std::uint32_t{sf.data[2]} << 8) | std::uint32_t{sf.data[3]};
    return static_cast<std::int32_t>(bits) * scale + origin;
  }
  return realOf(sf);
}

}  // namespace

void sdtsDiagnostic(const char* format, const std::string& name) {
  std::printf(format, name.c_str());
  std::fflush(stdout);
}

namespace {

// path itself when it names a regular file; else the file of its directory
// whose name equals path's without regard to case (transfers are written in
// either case: abcdldef.ddf beside ABCDCEL0.DDF); else path.
std::string findIgnoringCase(const std::string& path) {
  if (isRegularFile(path)) return path;
  const std::size_t sep = path.find_last_of('/');
  const std::string directory = sep == std::string::npos ? "." : path.substr(0, sep);
  const std::string own = sep == std::string::npos ? path : path.substr(sep + 1);
  DIR* dir = ::opendir(directory.empty() ? "/" : directory.c_str());
  if (dir == nullptr) return path;
  std::string found = path;
  while (const dirent* entry = ::readdir(dir)) {
    if (::strcasecmp(entry->d_name, own.c_str()) != 0) continue;
    const std::string candidate =
        sep == std::string::npos ? std::string(entry->d_name) : path.substr(0, sep + 1) + entry->d_name;
    if (isRegularFile(candidate)) {
      found = candidate;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace

std::string SdtsTransfer::modulePath(const char* name) const {
  return findIgnoringCase(base_ + name);
}

bool SdtsTransfer::baseAndId() {
  if (cellModule_.size() < kModuleSuffixLength) return false;
  base_ = cellModule_.substr(0, cellModule_.size() - kModuleSuffixLength);
  return true;
}

bool SdtsTransfer::dem_head() {
  return readModule("IDEN.DDF", "\nERROR OPENING FILE %s",
                    "\nERROR READING DATA RECORD SUBFIELD (IDEN MODULE)", false,
                    [](const iso8211::Subfield&) {});
}

bool SdtsTransfer::cell_range(SdtsHeader& h) {
  long record = 0;
  return readModule("DDOM.DDF", "\nERROR OPENING FILE %s",
                    "\nERROR READING DATA RECORD SUBFIELD (AHDR MODULE)", false,
                    [&](const iso8211::Subfield& sf) {
                      if (sf.tag != "DDOM") return;
                      if (labelIs(sf.label, "RCID")) {
                        record = integerOf(sf);
                      } else if (labelIs(sf.label, "DVAL")) {
                        if (record == 1) h.nodata = integerOf(sf);
                        if (record == 2) h.secondMarker = integerOf(sf);
                      }
                    });
}

bool SdtsTransfer::get_iref(SdtsHeader& h) {
  return readModule("IREF.DDF", "\nERROR OPENING FILE %s",
                    "\nERROR READING DATA RECORD SUBFIELD (IDEN MODULE)", false,
                    [&](const iso8211::Subfield& sf) {
                      if (sf.tag != "IREF") return;
                      if (labelIs(sf.label, "SFAX")) h.sfax = realOf(sf);
                      else if (labelIs(sf.label, "SFAY")) h.sfay = realOf(sf);
                      else if (labelIs(sf.label, "XORG")) h.xorg = realOf(sf);
                      else if (labelIs(sf.label, "YORG")) h.yorg = realOf(sf);
                      else if (labelIs(sf.label, "XHRS")) h.xResolution = realOf(sf);
                      else if (labelIs(sf.label, "YHRS")) h.yResolution = realOf(sf);
                    });
}

bool SdtsTransfer::get_xref(SdtsHeader& h) {
  return readModule("XREF.DDF", "\nERROR OPENING FILE %s",
                    "\nERROR READING DATA RECORD SUBFIELD (IDEN MODULE)", false,
                    [&](const iso8211::Subfield& sf) {
                      if (sf.tag == "XREF" && labelIs(sf.label, "RSNM")) {
                        h.referenceSystem = std::string(sf.text());
                      }
                    });
}

bool SdtsTransfer::dem_mbr(SdtsHeader& h) {
  // Points of the first record only: an X then a Y make a point; points
  // after the fourth are ignored.
  int records = 0;
  bool haveX = false;
  double x = 0;
  return readModule("SPDM.DDF", "\nCAN'T OPEN 'dem' SPDM FILE %s",
                    "\nERROR READING DATA RECORD SUBFIELD", true,
                    [&](const iso8211::Subfield& sf) {
                      if (records > 0) return;
                      if (sf.tag == "DMSA") {
                        if (labelIs(sf.label, "X")) {
                          x = coordinateOf(sf, h.sfax, h.xorg);
                          haveX = true;
                        } else if (labelIs(sf.label, "Y") && haveX) {
                          if (h.cornerCount < 4) {
                            h.corners[2 * h.cornerCount] = x;
                            h.corners[2 * h.cornerCount + 1] = coordinateOf(sf, h.sfay, h.yorg);
                            ++h.cornerCount;
                          }
                          haveX = false;
                        }
                      }
                      if (sf.status == iso8211::kEndOfRecord) ++records;
                    });
}

bool SdtsTransfer::dem_rc(SdtsHeader& h) {
  return readModule("LDEF.DDF", "\nCAN'T OPEN 'dem' LDEF FILE %s",
                    "\nERROR READING DATA RECORD SUBFIELD", true,
                    [&](const iso8211::Subfield& sf) {
                      if (sf.tag != "LDEF") return;
                      if (labelIs(sf.label, "NCOL")) h.columns = integerOf(sf);
                      else if (labelIs(sf.label, "NROW")) h.rows = integerOf(sf);
                    });
}

bool SdtsTransfer::get_nw_corner() {
  return readModule("RSDF.DDF", "\nERROR OPENING FILE %s",
                    "\nERROR READING DATA RECORD SUBFIELD (IDEN MODULE)", false,
                    [](const iso8211::Subfield&) {});
}

char SdtsTransfer::FeetOrMeters() {
  const std::string path = modulePath("DDOM.DDF");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  char text[999];
  struct stat st {};
  std::size_t got = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    got = gv::platform::preadFull(fd, text, sizeof text, 0);
  }
  ::close(fd);
  const std::string_view bytes(text, got);
  if (bytes.find("meter") != std::string_view::npos || bytes.find("METER") != std::string_view::npos) {
    return 'm';
  }
  if (bytes.find("feet") != std::string_view::npos || bytes.find("FEET") != std::string_view::npos) {
    return 'f';
  }
  return 0;
}

bool SdtsTransfer::read_sdts_header(SdtsHeader& h) {
  h = SdtsHeader();
  if (!baseAndId()) {
    sdtsDiagnostic("\nERROR OPENING FILE %s", cellModule_);
    return false;
  }
  cellModule_ = findIgnoringCase(cellModule_);
  {
    // The cell module must be there and be an ISO 8211 file.
    iso8211::Reader cells;
    if (!cells.openFile(cellModule_)) {
      sdtsDiagnostic("\nERROR OPENING FILE %s", cellModule_);
      return false;
    }
    h.cellModuleBytes = static_cast<std::int64_t>(cells.bytes().size());
    cellBytes_ = cells.takeBytes();
  }
  if (!dem_head() || !cell_range(h) || !get_iref(h) || !get_xref(h) || !dem_mbr(h) ||
      !dem_rc(h) || !get_nw_corner()) {
    return false;
  }
  const double xmin = std::min(h.corners[0], h.corners[2]);
  const double ymin = std::min(h.corners[1], h.corners[7]);
  // Up to the next whole multiple of the resolution; a corner within
  // 0.00001 of a multiple stays at it. floor, not a truncation toward zero,
  // so that a negative corner rounds up too (-44 at 30 m to -30, not 0);
  // for the positive corners of UTM transfers the two are the same.
  h.xllCenter = h.xResolution * std::floor(std::trunc(xmin) / h.xResolution + 0.99999);
  h.yllCenter = h.yResolution * std::floor(std::trunc(ymin) / h.yResolution + 0.99999);

  // A header that describes no grid is refused rather than read as an empty
  // or unplaced one (no corners); so is one promising more cells than the cell module
  // has bytes (each value takes at least one), before any allocation.
  if (h.columns <= 0 || h.rows <= 0) return false;
  if (!(h.xResolution > 0) || !(h.yResolution > 0) || !std::isfinite(h.xResolution) ||
      !std::isfinite(h.yResolution)) {
    return false;
  }
  if (!std::isfinite(h.xllCenter) || !std::isfinite(h.yllCenter)) return false;
  // The lower-left corner comes from points 1, 2 and 4: an SPDM record cut
  // before them would place the grid at 0, 0.
  if (h.cornerCount < 4) return false;
  if (static_cast<__int128>(h.columns) * h.rows > h.cellModuleBytes) return false;
  return true;
}

}  // namespace gv::raster::detail
