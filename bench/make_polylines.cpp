// gv_bench_make_polylines DIR [COUNT]: writes DIR/polylines.shp, .shx and
// .dbf with shapelib (an independent writer): COUNT (100,000) polylines of
// 8 to 16 vertices wandering over a 100 km square, two parts for every
// tenth, and an integer and a text attribute per shape.
#include <shapefil.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gv_bench_make_polylines DIR [COUNT]\n");
    return 2;
  }
  const std::string base = std::string(argv[1]) + "/polylines";
  const int count = argc > 2 ? std::atoi(argv[2]) : 100000;
  SHPHandle shp = SHPCreate(base.c_str(), SHPT_ARC);
  DBFHandle dbf = DBFCreate(base.c_str());
  if (!shp || !dbf) {
    std::fprintf(stderr, "cannot create %s\n", base.c_str());
    return 1;
  }
  DBFAddField(dbf, "ID", FTInteger, 9, 0);
  DBFAddField(dbf, "NAME", FTString, 16, 0);
  std::mt19937 random(20261221);
  std::uniform_real_distribution<double> where(0, 100000), step(-150, 150);
  std::uniform_int_distribution<int> vertices(8, 16);
  std::vector<double> xs, ys;
  for (int i = 0; i < count; ++i) {
    const int n = vertices(random);
    xs.resize(n);
    ys.resize(n);
    xs[0] = where(random);
    ys[0] = where(random);
    for (int j = 1; j < n; ++j) {
      xs[j] = xs[j - 1] + step(random);
      ys[j] = ys[j - 1] + step(random);
    }
    const int starts[2] = {0, n / 2};
    SHPObject* object =
        SHPCreateObject(SHPT_ARC, -1, i % 10 == 0 ? 2 : 1, starts, nullptr, n, xs.data(), ys.data(), nullptr, nullptr);
    SHPWriteObject(shp, -1, object);
    SHPDestroyObject(object);
    DBFWriteIntegerAttribute(dbf, i, 0, i);
    DBFWriteStringAttribute(dbf, i, 1, ("line " + std::to_string(i)).c_str());
  }
  SHPClose(shp);
  DBFClose(dbf);
  return 0;
}
