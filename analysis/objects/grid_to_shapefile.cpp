#include "objects/grid_to_shapefile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "d8/d8_code.h"
#include "gv/frame/errors.h"
#include "gv/frame/object_progress.h"
#include "gv/frame/variant_values.h"
#include "gv/platform/bstr.h"
#include "gv/platform/variant.h"

namespace gv::analysis::objects {
namespace {

using gv::platform::ComPtr;
namespace d8 = gv::analysis::d8;

// The marks of the working grid as they are stored there.
constexpr double kBorderValue = -2225, kDoubleBorderValue = -2226, kJunctionValue = -2227,
                 kCurrentBorderValue = -2228, kCurrentRegionValue = -2229;

// The working grid is held here as codes: each distinct cell value has one
// code, values of 0 or more codes of 0 or more, the no-data value and the
// marks fixed negative codes, other negative values codes below them. The
// rules only compare values for equality and ask whether one is 0 or more,
// so the codes give the very results the values would.
using Code = std::int32_t;
constexpr Code kNodata = -1, kBorder = -2, kDoubleBorder = -3, kJunction = -4, kCurrentBorder = -5,
               kCurrentRegion = -6, kFirstNegative = -7;

bool companionWanted() {
  const char* setting = std::getenv("GV_CELL_BY_CELL");
  return !(setting && setting[0] == '1');
}

double numberOf(const VARIANT& value) {
  double out = 0.0;
  return gv::frame::variantToDouble(value, out) ? out : 0.0;
}

class Codes {
 public:
  explicit Codes(double nodata) : nodata_(nodata) {}
  Code of(double v) {
    if (v == nodata_) return kNodata;
    if (v == kBorderValue) return kBorder;
    if (v == kDoubleBorderValue) return kDoubleBorder;
    if (v == kJunctionValue) return kJunction;
    if (v == kCurrentBorderValue) return kCurrentBorder;
    if (v == kCurrentRegionValue) return kCurrentRegion;
    if (std::isnan(v)) v = std::numeric_limits<double>::quiet_NaN();
    auto found = known_.find(v);
    if (found != known_.end()) return found->second;
    Code code;
    if (v >= 0) {
      code = static_cast<Code>(values_.size());
      values_.push_back(v);
    } else {
      code = kFirstNegative - static_cast<Code>(negatives_++);
    }
    known_.emplace(v, code);
    return code;
  }
  double valueOf(Code code) const { return values_[static_cast<std::size_t>(code)]; }

 private:
  double nodata_;
  std::unordered_map<double, Code> known_;
  std::vector<double> values_;
  long negatives_ = 0;
};

struct XY {
  long x, y;
};

class Polygonizer {
 public:
  Polygonizer(gv::frame::CommonState& state, IgvGrid& grid, IgvGrid* connection, long cols, long rows,
              double nodata)
      : state_(state), grid_(grid), connection_(connection), cols_(cols), rows_(rows), codes_(nodata),
        width_(2 * cols + 1), height_(2 * rows + 1) {}

  bool readInput() {
    input_.assign(static_cast<std::size_t>(cols_ * rows_), kNodata);
    ComPtr<IgvGridRows> companion;
    if (companionWanted()) grid_.QueryInterface(IID_IgvGridRows, reinterpret_cast<void**>(companion.put()));
    std::vector<double> row(static_cast<std::size_t>(cols_));
    for (long r = 0; r < rows_; ++r) {
      if (companion) {
        companion->GetRowValues(static_cast<LONG>(r), 0, static_cast<LONG>(cols_), row.data());
      } else {
        for (long c = 0; c < cols_; ++c) {
          gv::platform::Variant v;
          grid_.get_Value(static_cast<LONG>(c), static_cast<LONG>(r), v.get());
          row[static_cast<std::size_t>(c)] = numberOf(*v.get());
        }
      }
      for (long c = 0; c < cols_; ++c) input_[static_cast<std::size_t>(r * cols_ + c)] = codes_.of(row[static_cast<std::size_t>(c)]);
    }
    work_.assign(static_cast<std::size_t>(width_ * height_), kNodata);
    return true;
  }

  void expand() {
    gv::frame::ObjectProgress progress(state_, "Polygon Creation: Expanding Grid");
    for (long r = rows_ - 1; r >= 0; --r) {
      for (long c = 0; c < cols_; ++c) {
        const Code v = inputAt(c, r);
        const long X = 2 * c + 1, Y = 2 * r + 1;
        Code& centre = at(X, Y);
        if (centre == kNodata) centre = v;
        edgeRule(X + 1, Y, v);
        cornerRule(X + 1, Y + 1, v);
        edgeRule(X, Y + 1, v);
        cornerRule(X - 1, Y + 1, v);
        edgeRule(X - 1, Y, v);
        cornerRule(X - 1, Y - 1, v);
        edgeRule(X, Y - 1, v);
        cornerRule(X + 1, Y - 1, v);
      }
      progress.announce(static_cast<int>(100 * (rows_ - 1 - r) / rows_));
    }
  }

  // False (1004 recorded) for a junction without a usable connection value.
  bool markBorders() {
    gv::frame::ObjectProgress progress(state_, "Polygon Creation: Marking Borders");
    for (long y = 0; y < height_; ++y) {
      for (long x = 0; x < width_; ++x) {
        Code& v = at(x, y);
        if (v == kNodata) continue;
        if (x == 0 || y == 0 || x == width_ - 1 || y == height_ - 1) {
          v = kBorder;
        } else if (v == kDoubleBorder) {
          v = kBorder;
        } else if (v == kJunction) {
          if (!connection_ || connectionValue((x - 1) / 2, (y - 1) / 2) == connectionNodata()) {
            state_.recordError(gv::frame::kConcaveNeedsConnectionGrid);
            return false;
          }
        } else if (touchesNodata(x, y)) {
          v = (x % 2 == 0 && y % 2 == 0 && diagonalTest(x, y)) ? kJunction : kBorder;
        }
      }
      progress.announce(static_cast<int>(100 * y / height_));
    }
    return true;
  }

  // False with the code recorded when an object cannot be made.
  bool createPolygons(IgvGrid& working, IgvShapefile& out) {
    gv::frame::ObjectProgress progress(state_, "Polygon Creation: Creating Polygons");
    for (long r = rows_ - 1; r >= 0; --r) {
      for (long c = 0; c < cols_; ++c) {
        const long X = 2 * c + 1, Y = 2 * r + 1;
        const Code v = at(X, Y);
        if (v < 0) continue;
        markBorder(v, {X, Y + 1});
        markRegion(v, {X, Y});
        trace({X, Y + 1});
        erase();
        if (ring_.size() > 3 && !writePolygon(working, out, codes_.valueOf(v))) return false;
      }
      progress.announce(static_cast<int>(100 * (rows_ - 1 - r) / rows_));
    }
    return true;
  }

 private:
  Code& at(long x, long y) { return work_[static_cast<std::size_t>(y * width_ + x)]; }
  // Reads outside the working grid give its no-data value, as Value does.
  Code get(long x, long y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return kNodata;
    return work_[static_cast<std::size_t>(y * width_ + x)];
  }
  Code inputAt(long c, long r) const {
    if (c < 0 || r < 0 || c >= cols_ || r >= rows_) return kNodata;
    return input_[static_cast<std::size_t>(r * cols_ + c)];
  }

  void edgeRule(long x, long y, Code v) {
    Code& e = at(x, y);
    if (e == kNodata || e == v) e = v;
    else if (e >= 0) e = kBorder;
  }
  void cornerRule(long x, long y, Code v) {
    Code& e = at(x, y);
    if (e == kNodata || e == v) e = v;
    else if (e >= 0) e = kBorder;
    else if (e == kBorder) e = kDoubleBorder;
    else if (e == kDoubleBorder) e = diagonalTest(x, y) ? kJunction : kBorder;
  }
  bool diagonalTest(long x, long y) const {
    const Code a = get(x - 1, y - 1), b = get(x + 1, y + 1), c = get(x + 1, y - 1), d = get(x - 1, y + 1);
    return (a == b && c != a && d != a) || (c == d && a != c && b != c);
  }
  bool touchesNodata(long x, long y) const {
    for (long dy = -1; dy <= 1; ++dy)
      for (long dx = -1; dx <= 1; ++dx)
        if ((dx || dy) && get(x + dx, y + dy) == kNodata) return true;
    return false;
  }
  bool touches(long x, long y, Code v) const {
    for (long dy = -1; dy <= 1; ++dy)
      for (long dx = -1; dx <= 1; ++dx)
        if ((dx || dy) && get(x + dx, y + dy) == v) return true;
    return false;
  }

  double connectionNodata() {
    if (!connectionNodataRead_) {
      ComPtr<IgvHeader> header;
      connection_->get_Header(header.put());
      if (header) {
        gv::platform::Variant v;
        header->get_NodataValue(v.get());
        connectionNodata_ = numberOf(*v.get());
      }
      connectionNodataRead_ = true;
    }
    return connectionNodata_;
  }
  double connectionValue(long c, long r) {
    gv::platform::Variant v;
    connection_->get_Value(static_cast<LONG>(c), static_cast<LONG>(r), v.get());
    return numberOf(*v.get());
  }

  void markBorder(Code v, XY start) {
    stack_.clear();
    stack_.push_back(start);
    while (!stack_.empty()) {
      const XY p = stack_.back();
      stack_.pop_back();
      if (!touches(p.x, p.y, v)) continue;
      for (long dy = -1; dy <= 1; ++dy)
        for (long dx = -1; dx <= 1; ++dx)
          if ((dx || dy) && get(p.x + dx, p.y + dy) == kBorder) stack_.push_back({p.x + dx, p.y + dy});
      if (get(p.x, p.y) == kBorder) at(p.x, p.y) = kCurrentBorder;
    }
  }

  // The region's cells become current region; the flood reaches across
  // junctions (through their diagonal cells). Every cell is taken once: the
  // final marks do not depend on how often or in which order cells are taken.
  void markRegion(Code v, XY start) {
    region_.clear();
    junctions_.clear();
    others_.clear();
    stack_.clear();
    stack_.push_back(start);
    while (!stack_.empty()) {
      const XY p = stack_.back();
      stack_.pop_back();
      const Code here = get(p.x, p.y);
      if (here == kCurrentRegion) continue;  // taken before
      if (here == v) {
        at(p.x, p.y) = kCurrentRegion;
        region_.push_back(p);
      } else if (here == kJunction) {
        at(p.x, p.y) = kCurrentRegion;
        junctions_.push_back(p);
      } else if (!others_.insert(p.y * width_ + p.x).second) {
        continue;  // a cell of another value, taken before
      }
      for (long dy = -1; dy <= 1; ++dy)
        for (long dx = -1; dx <= 1; ++dx) {
          if (!dx && !dy) continue;
          const Code n = get(p.x + dx, p.y + dy);
          if (n == v || n == kJunction) stack_.push_back({p.x + dx, p.y + dy});
        }
      if (here == kJunction)
        for (long dy = -1; dy <= 1; dy += 2)
          for (long dx = -1; dx <= 1; dx += 2) stack_.push_back({p.x + dx, p.y + dy});
    }
    for (const XY& j : junctions_) at(j.x, j.y) = kJunction;
  }

  // Erasing gives every current-region cell the no-data value; the
  // junctions the region crossed are junctions again already.
  void erase() {
    for (const XY& p : region_) at(p.x, p.y) = kNodata;
  }

  bool inRing(XY p) const { return ringCells_.count(p.y * width_ + p.x) != 0; }

  void trace(XY start) {
    ring_.clear();
    ringCells_.clear();
    ring_.push_back(start);
    ringCells_.insert(start.y * width_ + start.x);
    XY cur = start;
    const XY dirs[4] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
    for (;;) {
      if (get(cur.x, cur.y) == kCurrentBorder) at(cur.x, cur.y) = kBorder;
      bool found = false;
      XY next{0, 0};
      for (const XY& d : dirs) {
        if (get(cur.x + d.x, cur.y + d.y) == kCurrentBorder) {
          next = {cur.x + d.x, cur.y + d.y};
          found = true;
          break;
        }
      }
      if (!found) {
        bool end = false;
        for (int k = 0; k < 4 && !found && !end; ++k) {
          const XY j{cur.x + dirs[k].x, cur.y + dirs[k].y};
          if (get(j.x, j.y) != kJunction) continue;
          if (!connection_) {
            end = true;
            break;
          }
          const long L = (j.x - 2) / 2, R = j.x / 2, D = (j.y - 2) / 2, U = j.y / 2;
          const double a = connectionValue(R, D), b = connectionValue(R, U), c = connectionValue(L, D),
                       d = connectionValue(L, U);
          const bool linkA = a == d8::kSouthWest || d == d8::kNorthEast;
          const bool linkB = c == d8::kSouthEast || b == d8::kNorthWest;
          const long x = cur.x, y = cur.y;
          XY choice{0, 0};
          bool linked = true;
          switch (k) {
            case 0:
              if (linkA) choice = {x + 1, y - 1};
              else if (linkB) choice = {x + 1, y + 1};
              else {
                linked = false;
                choice = get(x, y - 1) == kCurrentRegion ? XY{x + 1, y - 1} : XY{x + 1, y + 1};
              }
              break;
            case 1:
              if (linkA) choice = {x + 1, y - 1};
              else if (linkB) choice = {x - 1, y - 1};
              else {
                linked = false;
                choice = get(x - 1, y) == kCurrentRegion ? XY{x - 1, y - 1} : XY{x + 1, y - 1};
              }
              break;
            case 2:
              if (linkA) choice = {x - 1, y + 1};
              else if (linkB) choice = {x - 1, y - 1};
              else {
                linked = false;
                choice = get(x, y - 1) == kCurrentRegion ? XY{x - 1, y - 1} : XY{x - 1, y + 1};
              }
              break;
            default:
              if (linkA) choice = {x - 1, y + 1};
              else if (linkB) choice = {x + 1, y + 1};
              else {
                linked = false;
                choice = get(x - 1, y) == kCurrentRegion ? XY{x - 1, y + 1} : XY{x + 1, y + 1};
              }
              break;
          }
          if (linked && get(choice.x, choice.y) != kCurrentBorder) {
            if (k == 3) end = true;
            continue;
          }
          next = choice;
          found = true;
        }
        if (!found) return;
      }
      // A cell already in the ring ends it: the no-link choices do not look
      // at the cell they step to, and beside a junction they can bounce
      // between two cells for ever.
      if (inRing(next)) return;
      ring_.push_back(next);
      ringCells_.insert(next.y * width_ + next.x);
      cur = next;
    }
  }

  bool fewerThanThreeValues(long x, long y) const {
    const Code v[4] = {inputAt(x / 2, (y - 2) / 2), inputAt(x / 2, y / 2), inputAt((x - 2) / 2, (y - 2) / 2),
                       inputAt((x - 2) / 2, y / 2)};
    int distinct = 0;
    for (int i = 0; i < 4; ++i) {
      bool seen = false;
      for (int j = 0; j < i; ++j) seen = seen || v[j] == v[i];
      if (!seen) ++distinct;
    }
    return distinct < 3;
  }

  bool writePolygon(IgvGrid& working, IgvShapefile& out, double value) {
    const std::size_t n = ring_.size();
    const long ax = ring_[1].x - ring_[0].x, ay = ring_[1].y - ring_[0].y;
    const long bx = ring_[0].x - ring_[n - 1].x, by = ring_[0].y - ring_[n - 1].y;
    if (ax * by - ay * bx < 0) std::reverse(ring_.begin(), ring_.end());

    ComPtr<IgvShape> shape;
    if (FAILED(gv::platform::createInstance(CLSID_gvShape, shape)) || !shape) {
      state_.recordError(gv::frame::kUnableToRetrieveComObject);
      return false;
    }
    VARIANT_BOOL ok = 0;
    shape->Create(gvSHP_POLYGON, &ok);
    LONG part = 0;
    shape->InsertPart(0, &part, &ok);
    bool haveFirst = false;
    XY first{0, 0};
    for (std::size_t k = 0; k < n; ++k) {
      const XY p = ring_[k], before = ring_[(k + n - 1) % n], after = ring_[(k + 1) % n];
      const bool frame = p.x == 0 || p.y == 0 || p.x == width_ - 1 || p.y == height_ - 1;
      const bool diagonal = std::labs(after.x - before.x) == 1 && std::labs(after.y - before.y) == 1;
      if (!frame && diagonal && fewerThanThreeValues(p.x, p.y)) continue;
      if (!insertPoint(working, *shape.get(), p, static_cast<LONG>(k))) return false;
      if (!haveFirst) {
        haveFirst = true;
        first = p;
      }
    }
    if (haveFirst && !insertPoint(working, *shape.get(), first, static_cast<LONG>(n + 1))) return false;
    LONG index = polygons_;
    out.EditInsertShape(shape.get(), &index, &ok);
    shape.reset();
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    const double t = std::trunc(value);
    id.lVal = t >= 2147483647.0 ? 2147483647 : static_cast<LONG>(t);
    out.EditCellValue(0, index, id, &ok);
    ++polygons_;
    return true;
  }

  bool insertPoint(IgvGrid& working, IgvShape& shape, XY p, LONG index) {
    ComPtr<IgvPoint> point;
    if (FAILED(gv::platform::createInstance(CLSID_gvPoint, point)) || !point) {
      state_.recordError(gv::frame::kUnableToRetrieveComObject);
      return false;
    }
    double x = 0, y = 0;
    working.CellToProj(static_cast<LONG>(p.x), static_cast<LONG>(p.y), &x, &y);
    point->put_X(x);
    point->put_Y(y);
    VARIANT_BOOL ok = 0;
    shape.InsertPoint(point.get(), &index, &ok);
    return true;
  }

  gv::frame::CommonState& state_;
  IgvGrid& grid_;
  IgvGrid* connection_;
  long cols_, rows_;
  Codes codes_;
  long width_, height_;
  std::vector<Code> input_, work_;
  std::vector<XY> stack_, region_, junctions_, ring_;
  std::unordered_set<long> others_, ringCells_;
  bool connectionNodataRead_ = false;
  double connectionNodata_ = 0;
  long polygons_ = 0;
};

}  // namespace

IgvShapefile* gridToShapefile(gv::frame::CommonState& state, IgvGrid* grid, IgvGrid* connection) {
  if (!grid) {
    state.recordError(gv::frame::kParameterWasNull);
    return nullptr;
  }
  LONG cols = 0, rows = 0;
  double dX = 0, dY = 0, xll = 0, yll = 0;
  gv::platform::Variant nodata;
  gvDataType type = gvUnknown;
  {
    ComPtr<IgvHeader> header;
    grid->get_Header(header.put());
    if (header) {
      header->get_NumberCols(&cols);
      header->get_NumberRows(&rows);
    }
    grid->get_DataType(&type);
    if (header) {
      header->get_NodataValue(nodata.get());
      header->get_dX(&dX);
      header->get_dY(&dY);
      header->get_XllCenter(&xll);
      header->get_YllCenter(&yll);
    }
  }
  if (cols <= 0 || rows <= 0) {
    state.recordError(gv::frame::kRowsOrColumnsZero);
    return nullptr;
  }
  // A no-data value of 0 or more would be taken for a class (and the region
  // pass would never end on it): refused before any work.
  double N = 0;
  if (!gv::frame::variantToDouble(*nodata.get(), N) || !(N < 0)) {
    state.recordError(gv::frame::kInvalidParameterValue);
    return nullptr;
  }

  ComPtr<IgvGrid> working;
  ComPtr<IgvHeader> workingHeader;
  if (FAILED(gv::platform::createInstance(CLSID_gvGrid, working)) || !working ||
      FAILED(gv::platform::createInstance(CLSID_gvHeader, workingHeader)) || !workingHeader) {
    state.recordError(gv::frame::kUnableToRetrieveComObject);
    return nullptr;
  }
  workingHeader->put_dX(dX / 2);
  workingHeader->put_dY(dY / 2);
  workingHeader->put_XllCenter(xll - dX / 2);
  workingHeader->put_YllCenter(yll - dY / 2);
  workingHeader->put_NodataValue(*nodata.get());
  workingHeader->put_NumberCols(2 * cols + 1);
  workingHeader->put_NumberRows(2 * rows + 1);
  VARIANT_BOOL ok = 0;
  gv::platform::Bstr noName(u"");
  working->CreateNew(noName.get(), workingHeader.get(), type, *nodata.get(), -1, gvUseExtension,
                     state.callbackInEffect(), &ok);
  workingHeader.reset();
  if (!ok) {
    LONG code = 0;
    working->get_LastErrorCode(&code);
    state.recordError(code != 0 ? static_cast<long>(code) : static_cast<long>(gv::frame::kCouldntAllocateMemory));
    return nullptr;
  }
  struct Closer {
    IgvGrid* grid;
    ~Closer() {
      VARIANT_BOOL closed = 0;
      grid->Close(&closed);
    }
  } closer{working.get()};

  Polygonizer polygonizer(state, *grid, connection, cols, rows, N);
  polygonizer.readInput();
  polygonizer.expand();
  if (!polygonizer.markBorders()) return nullptr;

  ComPtr<IgvShapefile> out;
  ComPtr<IgvField> field;
  if (FAILED(gv::platform::createInstance(CLSID_gvShapefile, out)) || !out ||
      FAILED(gv::platform::createInstance(CLSID_gvField, field)) || !field) {
    state.recordError(gv::frame::kUnableToRetrieveComObject);
    return nullptr;
  }
  out->CreateNew(noName.get(), gvSHP_POLYGON, &ok);
  if (!ok) {
    LONG code = 0;
    out->get_LastErrorCode(&code);
    state.recordError(code != 0 ? static_cast<long>(code) : static_cast<long>(gv::frame::kUnrecoverableError));
    return nullptr;
  }
  gv::platform::Bstr name(u"PolygonID");
  field->put_Name(name.get());
  field->put_Type(gvINTEGER);
  field->put_Width(10);
  LONG fieldIndex = 0;
  out->EditInsertField(field.get(), &fieldIndex, state.callbackInEffect(), &ok);
  field.reset();
  if (!polygonizer.createPolygons(*working.get(), *out.get())) return nullptr;
  return out.detach();
}

}  // namespace gv::analysis::objects
