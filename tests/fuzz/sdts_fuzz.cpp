// Fuzz target for the ISO 8211 reader and the SDTS open. The input is up to
// eight modules separated by "@@@@": the cell module, then LDEF, DDOM,
// IREF, SPDM, IDEN, XREF and RSDF. Each piece is read subfield by subfield
// on its own; then a transfer is written with the pieces in place of the
// modules (a valid 3 x 3 transfer supplies those the input lacks, and an
// empty piece leaves its module out) and opened as a double and a short grid.
// Nothing may crash, read outside a buffer, hang or allocate more than the
// input can justify; a successful open must leave a grid whose cells can all
// be read.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "../raster/sdts_test_transfer.h"
#include "engine/iso8211_reader.h"
#include "fuzz_files.h"
#include "gv/raster/typed_grid.h"

namespace {

const char* const kModules[] = {"CEL0", "LDEF", "DDOM", "IREF", "SPDM", "IDEN", "XREF", "RSDF"};

std::string readWhole(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
  }
  return out;
}

void writeWhole(const std::string& path, std::string_view bytes) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

// The modules of a small valid transfer, read back from files once.
const std::vector<std::string>& defaultModules() {
  static const std::vector<std::string> modules = [] {
    const std::string dir = gv::fuzz::makeScratchDirectory();
    gv::test::DemTransfer t;
    t.cells = {{1, 32767, 3}, {4, 5, -32767}, {7, 8, 9}};
    gv::test::writeTransfer(dir, t);
    std::vector<std::string> out;
    for (const char* m : kModules) {
      const std::string path = dir + "/" + t.name(m);
      out.push_back(readWhole(path));
      ::unlink(path.c_str());
    }
    ::rmdir(dir.c_str());
    return out;
  }();
  return modules;
}

void readEverySubfield(std::string_view piece) {
  gv::raster::iso8211::Reader reader;
  if (!reader.open(std::vector<unsigned char>(piece.begin(), piece.end()))) return;
  if (!reader.readDescriptiveRecord()) return;
  gv::raster::iso8211::Subfield sf;
  std::size_t sum = 0;
  for (int i = 0; i < 1 << 20; ++i) {
    const auto status = reader.next(sf);
    if (status == gv::raster::iso8211::kFailure || status == gv::raster::iso8211::kEndOfFile) break;
    for (std::size_t k = 0; k < sf.length; ++k) sum += sf.data[k];
    sum += sf.label.size() + sf.format.size() + sf.tag.size();
  }
  volatile std::size_t sink = sum;
  (void)sink;
}

const std::string* transferDirectory = nullptr;

template <typename Grid>
void exercise(const std::string& cellModule) {
  Grid g;
  if (!g.open(cellModule.c_str(), true, gv::raster::SDTS_GRID, nullptr)) return;
  const auto h = g.getHeader();
  for (long r = 0; r < h.getNumberRows(); ++r) {
    for (long c = 0; c < h.getNumberCols(); ++c) {
      volatile auto v = g(static_cast<int>(c), static_cast<int>(r));
      (void)v;
    }
  }
  volatile auto hi = g.maximum();
  (void)hi;
}

// The transfer's files go when the run ends (they sit in memory).
void removeTransfer(const std::string& dir) {
  for (const char* m : kModules) ::unlink((dir + "/1234" + m + ".DDF").c_str());
  ::rmdir(dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed, so the exit handler can still use it.
  static const std::string& dir = [] () -> const std::string& {
    transferDirectory = new std::string(gv::fuzz::makeScratchDirectory());
    std::atexit([] { removeTransfer(*transferDirectory); });
    return *transferDirectory;
  }();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0; pieces.size() < 8;) {
    const std::size_t sep = input.find("@@@@", at);
    pieces.push_back(input.substr(at, sep == std::string_view::npos ? std::string_view::npos : sep - at));
    if (sep == std::string_view::npos) break;
    at = sep + 4;
  }
  for (std::string_view piece : pieces) readEverySubfield(piece);

  const auto& defaults = defaultModules();
  for (std::size_t i = 0; i < 8; ++i) {
    const std::string path = dir + "/1234" + kModules[i] + ".DDF";
    if (i < pieces.size() && pieces[i].empty()) {
      ::unlink(path.c_str());
    } else {
      writeWhole(path, i < pieces.size() ? pieces[i] : std::string_view(defaults[i]));
    }
  }
  const std::string cells = dir + "/1234CEL0.DDF";
  using namespace gv::raster;
  // The cell types differ only in the last conversion of a value: a double
  // and a short grid cover them.
  exercise<dGrid>(cells);
  exercise<sGrid>(cells);
  return 0;
}
