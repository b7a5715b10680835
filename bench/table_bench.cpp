// Speed of dBase tables through the table objects, as a client uses them:
// building and saving a 100000 x 8 table (text, integer and double
// columns), loading it for editing, applying edits, copying it with SaveAs
// from read mode, and reading every cell in read mode. The objects are made
// through a throwaway registry holding libgvtable.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "gv/platform/com.h"
#include "gv/platform/variant.h"
#include "gv/typelib/gvtable.h"

namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;

constexpr LONG kRows = 100000;
constexpr LONG kFields = 8;

// The files live in $GV_BENCH_DATA when it is set (and stay there, for the
// outside tools bench/run times on the same table), else in a temporary
// directory removed at the end.
struct Setup {
  std::string dir;
  std::string table;
  // Set only for the directory made here by mkdtemp, so the destructor leaves a directory supplied
  // through GV_BENCH_DATA alone.
  bool own = false;
  Setup() {
    if (const char* data = getenv("GV_BENCH_DATA"); data && *data) {
      dir = data;
    } else {
      // mkdtemp replaces the X characters in place, so afterwards pattern holds the real directory
      // name.
      std::string pattern = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/gv-table-bench.XXXXXX";
      if (!mkdtemp(pattern.data())) std::abort();
      dir = pattern;
      own = true;
    }
    // This has to come before the registration below, which is meant for this run's own registry.
    // The final 1 replaces a value inherited from the environment.
    setenv("GV_REGISTRY", (dir + "/bench.registry").c_str(), 1);
    void* library = dlopen(GV_TABLE_LIBRARY, RTLD_NOW);
    // A library that did not load and a missing entry point both end as a null pointer, so one
    // test covers them. The library is never closed, since the objects' code lives in it.
    auto registerServer = library ? reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer")) : nullptr;
    if (!registerServer || FAILED(registerServer())) std::abort();
    table = dir + "/bench.dbf";
  }
  ~Setup() {
    if (own && std::system(("rm -rf '" + dir + "'").c_str()) != 0) std::perror("rm");
  }
};

// Built on first use and destroyed at program exit. Each benchmark calls this before it creates an
// object, because newTable() depends on the registration done in the constructor.
Setup& setup() {
  static Setup s;
  return s;
}

ComPtr<IgvTable> newTable() {
  ComPtr<IgvTable> t;
  if (FAILED(gv::platform::createInstance("Gvtable.gvTable", t))) std::abort();
  return t;
}

// 100000 rows: a name, three integers, four doubles.
void buildTable(const std::string& path) {
  // Clears the result of an earlier build. A file that does not exist is no error here.
  std::remove(path.c_str());
  auto t = newTable();
  VARIANT_BOOL ok = 0;
  t->CreateNew(Bstr(path).get(), &ok);
  for (LONG f = 0; f < kFields; ++f) {
    ComPtr<IgvField> field;
    gv::platform::createInstance("Gvtable.gvField", field);
    char name[16];
    std::snprintf(name, sizeof name, "F%d", static_cast<int>(f));
    field->put_Name(Bstr(name).get());
    // Field 0 is text, 1 to 3 are integers and 4 to 7 are doubles. The value loop below splits at
    // the same indexes, so both must change together.
    field->put_Type(f == 0 ? gvSTRING : (f < 4 ? gvINTEGER : gvDOUBLE));
    field->put_Width(f == 0 ? 16 : 12);
    field->put_Precision(f < 4 ? 0 : 4);
    // The position is passed by address, so a copy keeps the loop counter out of the callee's
    // reach. The row insertion does the same.
    LONG at = f;
    t->EditInsertField(field.get(), &at, nullptr, &ok);
  }
  for (LONG r = 0; r < kRows; ++r) {
    LONG at = r;
    t->EditInsertRow(&at, &ok);
    for (LONG f = 0; f < kFields; ++f) {
      VARIANT v;
      VariantInit(&v);
      if (f == 0) {
        char text[32];
        std::snprintf(text, sizeof text, "row %ld", static_cast<long>(r));
        v.vt = VT_BSTR;
        // The variant owns this string, and VariantClear at the end of the round frees it.
        v.bstrVal = gv::platform::bstrFromUtf8(text);
      } else if (f < 4) {
        v.vt = VT_I4;
        // The largest product is 99999 * 3 = 299997, which fits the field width of 12.
        v.lVal = r * static_cast<LONG>(f);
      } else {
        v.vt = VT_R8;
        v.dblVal = r / 7.0 + f;
      }
      t->EditCellValue(f, r, v, &ok);
      VariantClear(&v);
    }
  }
  // Each call overwrites ok, so the test below judges this final save and not the individual
  // edits.
  t->StopEditingTable(-1, nullptr, &ok);
  if (!ok) std::abort();
}

// Deleting the previous file and filling the rows are timed together with the save.
void BM_TableBuildAndSave(benchmark::State& state) {
  const std::string path = setup().dir + "/built.dbf";
  for (auto _ : state) buildTable(path);
  state.SetItemsProcessed(state.iterations() * kRows * kFields);
}

// The source table is built before timing starts. Each iteration takes a new object, so opening is
// measured too, and the session ends with 0 where the saving benchmarks pass -1.
void BM_TableStartEditing(benchmark::State& state) {
  buildTable(setup().table);
  for (auto _ : state) {
    auto t = newTable();
    VARIANT_BOOL ok = 0;
    t->Open(Bstr(setup().table).get(), nullptr, &ok);
    t->StartEditingTable(nullptr, &ok);
    if (!ok) std::abort();
    t->StopEditingTable(0, nullptr, &ok);
  }
  state.SetItemsProcessed(state.iterations() * kRows * kFields);
}

// One table object serves all iterations. Loading for editing happens with the clock paused, and
// no cell is changed in between, so the time is that of ending an edit session with saving.
void BM_TableApplyEdits(benchmark::State& state) {
  buildTable(setup().table);
  auto t = newTable();
  VARIANT_BOOL ok = 0;
  t->Open(Bstr(setup().table).get(), nullptr, &ok);
  for (auto _ : state) {
    state.PauseTiming();
    t->StartEditingTable(nullptr, &ok);
    state.ResumeTiming();
    t->StopEditingTable(-1, nullptr, &ok);
    if (!ok) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * kRows * kFields);
}

// The table is never put into edit mode. Removing the old copy and opening the source count
// towards the time.
void BM_TableSaveAsFromReadMode(benchmark::State& state) {
  buildTable(setup().table);
  const std::string copy = setup().dir + "/copy.dbf";
  for (auto _ : state) {
    std::remove(copy.c_str());
    auto t = newTable();
    VARIANT_BOOL ok = 0;
    t->Open(Bstr(setup().table).get(), nullptr, &ok);
    t->SaveAs(Bstr(copy).get(), nullptr, &ok);
    if (!ok) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * kRows * kFields);
}

// Building and opening stay outside the loop, so only cell reads are timed, including the release
// of each returned value.
void BM_TableReadModeCells(benchmark::State& state) {
  buildTable(setup().table);
  auto t = newTable();
  VARIANT_BOOL ok = 0;
  t->Open(Bstr(setup().table).get(), nullptr, &ok);
  for (auto _ : state) {
    for (LONG r = 0; r < kRows; ++r) {
      for (LONG f = 0; f < kFields; ++f) {
        VARIANT v;
        VariantInit(&v);
        t->get_CellValue(f, r, &v);
        // Text cells return an allocated string, which would leak 100000 times per pass without
        // this.
        VariantClear(&v);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows * kFields);
}

BENCHMARK(BM_TableBuildAndSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableStartEditing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableApplyEdits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableSaveAsFromReadMode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableReadModeCells)->Unit(benchmark::kMillisecond);

}  // namespace
