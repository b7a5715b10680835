// SDTS DEM transfers for the tests, written with the tests' ISO 8211
// writer: every module a DEM reader looks at, with the values a test sets.
#pragma once

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "iso8211_writer.h"

namespace gv::test {

// Writes an SDTS DEM transfer as one ISO 8211 file per module. A test adjusts a DemTransfer and
// passes it to writeTransfer, which skips the modules named in omit and writes the rest, with
// LDEF, RSDF and CEL0 going through functions of their own. In each module the values given to
// units() must follow the order of the labels in its field description. Nothing checks that the
// counts, corners, resolution and cells agree, so a test that changes the grid's size has to
// change them together.
struct DemTransfer {
  std::string base = "1234";    // files are base + "CEL0.DDF", base + "LDEF.DDF", ...
  bool lowerCaseNames = false;  // write 1234ldef.ddf and so on
  // The defaults fit each other: the corners span 660090 - 660000 = 90 in x and 90 in y, which at
  // a resolution of 30 makes 3 columns and 3 rows.
  long columns = 3, rows = 3;
  std::string xResolution = "30.0", yResolution = "30.0";
  // SPDM corner points x1 y1 x2 y2 x3 y3 x4 y4 (lower left first, as USGS
  // writes them: SW, NW, NE, SE).
  std::vector<double> corners = {660000.0, 5000010.0, 660000.0, 5000100.0,
                                 660090.0, 5000100.0, 660090.0, 5000010.0};
  std::string unit = "METERS";  // ADMU of the elevation records
  std::string nodata = "-32767", secondMarker = "-32766";
  bool floatCells = false;      // B(32) floats instead of B(16) integers
  // Empty by default although rows is 3, so CEL0 gets no cell records until a test fills this.
  std::vector<std::vector<double>> cells;  // one row per record, top row first
  std::vector<std::string> omit;           // module names not written ("LDEF", ...)
  // SPDM points as big-endian 32-bit integers in internal units (with
  // IREF's SFAX, SFAY, XORG, YORG) instead of decimal text.
  bool binaryCorners = false;
  // IREF carries these in both modes, but only binary corners are converted with them. They are
  // then parsed by std::stod, and sfax and sfay are divisors, so they must not be zero.
  std::string sfax = "1.0", sfay = "1.0", xorg = "0.0", yorg = "0.0";

  std::string name(const std::string& module) const {
    std::string n = base + module + ".DDF";
    if (lowerCaseNames) {
      // The cast matters because std::tolower is undefined for a negative char.
      for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return n;
  }
  std::string cellModule(const std::string& dir) const { return dir + "/" + name("CEL0"); }

  bool omitted(const std::string& module) const {
    for (const auto& m : omit) {
      // Compares with the upper-case module name, even when lowerCaseNames is set.
      if (m == module) return true;
    }
    return false;
  }
};

inline void writeLdef(const std::string& path, long rows, long columns) {
  Iso8211Writer w({{"0001", "0100;&", "DDF RECORD IDENTIFIER", "", ""},
                   {"LDEF", "1600;&", "Layer Definition",
                    "MODN!RCID!CMNM!LLBL!CODE!NROW!NCOL!SORI!SOCI!RWOO!CLOO!INTR",
                    "(A,I,3A,6I,A)"}});
  w.add({{"0001", "1"},
         {"LDEF", units({"LDEF", "1", "CEL0", "ELEVATION", "V", std::to_string(rows),
                         std::to_string(columns), "1", "1", "0", "0", "CE"})}});
  w.save(path);
}

inline void writeRsdf(const std::string& path) {
  Iso8211Writer w({{"0001", "0100;&", "DDF RECORD IDENTIFIER", "", ""},
                   {"RSDF", "1600;&", "Raster Definition", "MODN!RCID!OBRP!CSCD", "(A,I,2A)"},
                   {"SADR", "1600;&", "Spatial Address", "X!Y", "(2R)"}});
  w.add({{"0001", "1"},
         {"RSDF", units({"RSDF", "1", "G2", "GI"})},
         {"SADR", units({"0.0", "0.0"})}});
  w.save(path);
}

// A cell module of one record per row; values as 16-bit integers or floats.
inline void writeCells(const std::string& path, const std::vector<std::vector<double>>& rows,
                       bool floats) {
  // The star makes the ELEVATION label repeat, so one CVLS field holds a whole row of fixed-width
  // values.
  Iso8211Writer w({{"0001", "0100;&", "DDF RECORD IDENTIFIER", "", ""},
                   {"CELL", "1600;&", "Cell", "MODN!RCID!ROWI!COLI", "(A(4),3I(5))"},
                   {"CVLS", "2600;&", "Cell Values", "*ELEVATION", floats ? "(B(32))" : "(B(16))"}});
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::string values;
    for (double v : rows[r]) {
      // Integer cells lose their fraction: 12.7 is written as 12.
      values += floats ? bigEndianFloat(static_cast<float>(v)) : bigEndian16(static_cast<int>(v));
    }
    char cell[80];
    // Fills the fixed widths of A(4),3I(5): row 1 gives CEL0000010000100001. A row number above
    // 99999 would overrun its five digits and shift what follows.
    std::snprintf(cell, sizeof cell, "CEL0%05zu%05zu%05d", r + 1, r + 1, 1);
    w.add({{"0001", std::to_string(r + 1)}, {"CELL", cell}, {"CVLS", values}});
  }
  w.save(path);
}

inline void writeTransfer(const std::string& dir, const DemTransfer& t) {
  const auto path = [&](const char* module) { return dir + "/" + t.name(module); };
  const FieldSpec id{"0001", "0100;&", "DDF RECORD IDENTIFIER", "", ""};
  if (!t.omitted("IDEN")) {
    Iso8211Writer w({id, {"IDEN", "1600;&", "Identification", "MODN!RCID!TITL!DAST", "(A,I,2A)"}});
    w.add({{"0001", "1"}, {"IDEN", units({"IDEN", "1", "TEST DEM", "DEM"})}});
    w.save(path("IDEN"));
  }
  if (!t.omitted("DDOM")) {
    Iso8211Writer w({id,
                     {"DDOM", "1600;&", "Data Dictionary/Domain",
                      "MODN!RCID!ATLB!AUTH!ATYP!ADVF!ADMU!RAVA!DVAL!DVDF", "(A,I,6A,I,A)"}});
    // The first column is only a flag for writing the unit, the second goes to RAVA and the third
    // to DVDF. The entries of values below pair with these rows by index.
    const char* kinds[4][3] = {{"", "VALUE", "Void area"},
                               {"", "VALUE", "Fill value"},
                               {"x", "MIN", "Minimum elevation"},
                               {"x", "MAX", "Maximum elevation"}};
    // The 0 and 100 are fixed and do not follow the cells a test sets.
    const std::string values[4] = {t.nodata, t.secondMarker, "0", "100"};
    for (int r = 0; r < 4; ++r) {
      const std::string unit = kinds[r][0][0] ? t.unit : "";
      w.add({{"0001", std::to_string(r + 1)},
             {"DDOM", units({"DDOM", std::to_string(r + 1), "ELEVATION", "USGS/NMD", "INTEGER", "I",
                             unit, kinds[r][1], values[r], kinds[r][2]})}});
    }
    w.save(path("DDOM"));
  }
  if (!t.omitted("IREF")) {
    Iso8211Writer w({id,
                     {"IREF", "1600;&", "Internal Spatial Reference",
                      "MODN!RCID!SATP!XLBL!YLBL!HFMT!SFAX!SFAY!XORG!YORG!XHRS!YHRS", "(A,I,4A,6R)"}});
    // HFMT has to match the DMSA format written in SPDM, so both are chosen by binaryCorners.
    w.add({{"0001", "1"},
           {"IREF", units({"IREF", "1", "2-TUPLE", "Easting", "Northing", t.binaryCorners ? "BI32" : "R",
                           t.sfax, t.sfay, t.xorg, t.yorg, t.xResolution, t.yResolution})}});
    w.save(path("IREF"));
  }
  if (!t.omitted("XREF")) {
    Iso8211Writer w({id, {"XREF", "1600;&", "External Spatial Reference", "MODN!RCID!RSNM!ZONE",
                          "(A,I,2A)"}});
    w.add({{"0001", "1"}, {"XREF", units({"XREF", "1", "UTM", "16"})}});
    w.save(path("XREF"));
  }
  if (!t.omitted("SPDM")) {
    Iso8211Writer w({id,
                     {"SPDM", "1600;&", "Spatial Domain", "MODN!RCID!DTYP!DSTP", "(A,I,2A)"},
                     {"DMSA", "1600;&", "Domain Spatial Address", "X!Y",
                      t.binaryCorners ? "(2B(32))" : "(2R)"}});
    std::string dmsa;
    if (t.binaryCorners) {
      const double scale[2] = {std::stod(t.sfax), std::stod(t.sfay)};
      const double origin[2] = {std::stod(t.xorg), std::stod(t.yorg)};
      for (std::size_t i = 0; i < t.corners.size(); ++i) {
        // Corners alternate x and y, so i % 2 picks the scale and origin. With scale 0.01 and
        // origin 600000, x = 660000 is stored as 6000000. The result must fit a signed 32-bit
        // integer; going through int32_t gives negatives their two's complement bytes.
        const auto v = static_cast<std::uint32_t>(
            static_cast<std::int32_t>(std::llround((t.corners[i] - origin[i % 2]) / scale[i % 2])));
        dmsa += std::string{static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xff),
                            static_cast<char>((v >> 8) & 0xff), static_cast<char>(v & 0xff)};
      }
    } else {
      std::vector<std::string> points;
      // std::to_string writes six decimals, so 660000 becomes 660000.000000 and finer fractions
      // are lost.
      for (double v : t.corners) points.push_back(std::to_string(v));
      dmsa = units(points);
    }
    w.add({{"0001", "1"}, {"SPDM", units({"SPDM", "1", "RING", "EXTERNAL"})}, {"DMSA", dmsa}});
    w.save(path("SPDM"));
  }
  // The counts come from rows and columns, not from cells, so a test can make LDEF disagree with
  // CEL0.
  if (!t.omitted("LDEF")) writeLdef(path("LDEF"), t.rows, t.columns);
  if (!t.omitted("RSDF")) writeRsdf(path("RSDF"));
  if (!t.omitted("CEL0")) writeCells(path("CEL0"), t.cells, t.floatCells);
}

}  // namespace gv::test
