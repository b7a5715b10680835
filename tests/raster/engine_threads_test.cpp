// Grid reads on worker threads against the one-thread reader, which stays
// the reference: the same cells bit for bit, the same statistics (the
// per-cell rule of the one-thread ASCII reader), the same failures and the
// same progress reports, wherever the chunks are cut.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ascii_parallel.h"
#include "token_count.h"
#include "engine_test_support.h"
#include "gv/raster/typed_grid.h"
#include "test_support.h"

namespace gv::raster {
namespace {

using Reports = std::vector<std::pair<int, std::string>>;

// GV_THREADS for one scope.
class ThreadsSetting {
 public:
  explicit ThreadsSetting(const char* threads) { ::setenv("GV_THREADS", threads, 1); }
  ~ThreadsSetting() { ::unsetenv("GV_THREADS"); }
};

template <typename V>
bool sameBits(V a, V b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// An in-memory grid of cols x rows cells, every one fill.
template <typename Grid>
void initializeInMemory(Grid& g, int cols, int rows, typename Grid::cell_type fill,
                        typename Grid::cell_type nodata = -9999) {
  typename Grid::header_type h;
  h.setNumberCols(cols);
  h.setNumberRows(rows);
  h.setNodataValue(nodata);
  ASSERT_TRUE(g.initialize("", h, fill, true, ASCII_GRID));
}

// Percentages strictly rising, 100 exactly once and last, all with message.
void expectRisingTo100(const Reports& reports, const std::string& message) {
  ASSERT_FALSE(reports.empty()) << message;
  int last = -1;
  int hundreds = 0;
  for (const auto& [percent, text] : reports) {
    if (text != message) continue;
    EXPECT_GT(percent, last) << message;
    last = percent;
    hundreds += percent == 100;
  }
  EXPECT_EQ(hundreds, 1) << message;
  EXPECT_EQ(last, 100) << message;
}

// ---------------------------------------------------------------- fills

// A new or cleared in-memory grid of any size is filled on the threads by
// huge pages: every cell holds the value, the last partial page included,
// and the statistics are the value's.
template <typename Grid>
void expectFilledWith(const char* threads, int cols, int rows, typename Grid::cell_type value) {
  ThreadsSetting setting(threads);
  Grid g;
  initializeInMemory(g, cols, rows, value);
  for (int pass = 0; pass < 2; ++pass) {
    int wrong = 0;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) wrong += !sameBits(g.getValue(c, r), value);
    EXPECT_EQ(wrong, 0) << threads << " threads, " << cols << " x " << rows << ", pass " << pass;
    EXPECT_EQ(g.minimum(), value);
    EXPECT_EQ(g.maximum(), value);
    g.setValue(cols - 1, rows - 1, static_cast<typename Grid::cell_type>(value + 1));
    g.clear(value);
  }
}

TEST(ThreadsFill, NewAndClearedGridsHoldTheValueInEveryCell) {
  for (const char* threads : {"1", "3", "8"}) {
    expectFilledWith<dGrid>(threads, 1024, 1024, -2.5);  // 8 MB: four whole huge pages
    expectFilledWith<dGrid>(threads, 1001, 777, 7.25);   // a partial page at the end
    expectFilledWith<fGrid>(threads, 2049, 1025, 3.5f);
    expectFilledWith<lGrid>(threads, 1500, 1500, -7);
    expectFilledWith<sGrid>(threads, 3000, 1000, 12345);
  }
}

// ---------------------------------------------------------------- ASCII chunks

// The text of the cells is cut into every number of chunks it can have, so
// the nominal cuts fall inside tokens, between the CR and LF of a pair and
// on lines of only blanks; each cut must give what one thread reads.
TEST(ThreadsAsciiChunks, EveryCutReadsWhatOneThreadReads) {
  struct Case {
    const char* what;
    int cols, rows;
    std::string body;
    bool readable;
  } cases[] = {
      {"long tokens across cuts", 3, 2, "123456.75 -0.000125 98765.5\n-1e-7 2.5e+10 -0\n", true},
      {"CRLF pairs", 2, 3, "1 2\r\n3 4\r\n-9999 6\r\n", true},
      {"lines of only blanks", 2, 2, "7 \n      \n \t  \n8\n   \n9 -0 \n", true},
      {"one row", 5, 1, "  5 4 3 2 1", true},
      {"signed zeros, first +0", 4, 1, "0 -0 -9999 -0", true},
      {"nan seed", 3, 1, "-9999 nan 5", true},
      {"too few cells", 3, 2, "1 2 3\r\n4 5\r\n", false},
      {"a bad token first", 2, 2, "x1 2\n3 4\n", false},
      {"a bad token last", 2, 2, "1 2\n3 4q\n", false},
  };
  for (const Case& c : cases) {
    gv::test::TempDir dir;
    const std::string head = "NCOLS " + std::to_string(c.cols) + "\nNROWS " + std::to_string(c.rows) +
                             "\nNODATA_VALUE -9999\n";
    const std::string path = dir.file("one.asc");
    gv::test::writeFile(path, head + c.body);
    dGrid one;
    bool oneRead;
    {
      ThreadsSetting setting("1");
      oneRead = one.open(path.c_str(), true, ASCII_GRID, nullptr);
    }
    ASSERT_EQ(oneRead, c.readable) << c.what;
    const std::int64_t total = std::int64_t{c.cols} * c.rows;
    // Pieces of 12 bytes and more cut tokens, CRLF pairs and runs of
    // blanks anywhere too.
    for (const std::size_t piece : {std::size_t{12}, std::size_t{13}, std::size_t{31}, detail::kAsciiPieceBytes}) {
      for (const unsigned threads : {1u, 3u}) {
        for (std::size_t chunks = 1; chunks <= c.body.size(); ++chunks) {
          std::vector<double> cells(static_cast<std::size_t>(total), 12345.0);
          detail::ReadExtremes<double> extremes;
          std::size_t end = 0;
          gv::test::progressReports().clear();
          detail::ProgressCounter progress(gv::test::recordProgress, "Reading Ascii Grid", total);
          const bool ok = detail::parseCellsInParallel(detail::MemoryText{c.body.data()}, c.body.size(), cells.data(),
                                                       total, -9999.0, threads, chunks, progress, nullptr, extremes,
                                                       end, nullptr, piece);
          const std::string where = std::string(c.what) + ", " + std::to_string(chunks) + " chunks, " +
                                    std::to_string(threads) + " threads, pieces of " + std::to_string(piece);
          ASSERT_EQ(ok, c.readable) << where;
          if (!ok) continue;
          EXPECT_EQ(std::memcmp(cells.data(), one.getArrayPtr()[0], cells.size() * sizeof(double)), 0) << where;
          ASSERT_TRUE(extremes.seeded) << where;
          EXPECT_TRUE(sameBits(extremes.minimum, one.minimum())) << where << ": " << extremes.minimum;
          EXPECT_TRUE(sameBits(extremes.maximum, one.maximum())) << where << ": " << extremes.maximum;
          EXPECT_EQ(c.body.find_first_not_of(" \t\r\n", end), std::string::npos) << where;
          expectRisingTo100(gv::test::progressReports(), "Reading Ascii Grid");
        }
      }
    }
  }
}

// A cell's token longer than the longest cell text is no number whatever
// the threads; one just within it reads the same on one thread and on many
// (the grids are large enough for the threads).
TEST(ThreadsAsciiChunks, OverlongTokensFailOnEveryThreadCount) {
  gv::test::TempDir dir;
  for (const std::size_t zeros : {detail::kLongestCellText - 8, detail::kLongestCellText + 1, 3 * detail::kLongestCellText}) {
    std::string text = "NCOLS 1024\nNROWS 300\nNODATA_VALUE -9999\n";
    for (int i = 0; i < 1024 * 300; ++i) text += i == 1024 * 150 + 7 ? std::string(zeros, '0') + "2.5 " : "1.25 ";
    const std::string path = dir.file("long.asc");
    gv::test::writeFile(path, text);
    const bool within = zeros + 3 <= detail::kLongestCellText;
    for (const char* threads : {"1", "4"}) {
      SCOPED_TRACE(std::to_string(zeros) + " zeros, " + threads + " threads");
      ThreadsSetting setting(threads);
      dGrid grid;
      ASSERT_EQ(grid.open(path.c_str(), true, ASCII_GRID, nullptr), within);
      if (within) {
        EXPECT_EQ(grid.getValue(7, 150), 2.5);
      }
    }
  }
}

// The text comes from the file piece by piece: a file shorter than the text
// the read was told of (cut while it is read) fails the read instead of
// ending the process, and a token longer than a piece is no number.
TEST(ThreadsAsciiChunks, AFileCutShortOrATokenTooLongFails) {
  gv::test::TempDir dir;
  const std::string path = dir.file("cells.txt");
  std::string body;
  for (int i = 0; i < 4000; ++i) body += "12.5 ";
  gv::test::writeFile(path, body);
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const auto parse = [&](std::size_t size, std::int64_t total, std::size_t piece) {
    std::vector<float> cells(static_cast<std::size_t>(total));
    detail::ReadExtremes<float> extremes;
    std::size_t end = 0;
    detail::ProgressCounter progress(nullptr, "Reading Ascii Grid", total);
    return detail::parseCellsInParallel(detail::FileText{fd, 0}, size, cells.data(), total, -9999.0f, 3, 12, progress,
                                        nullptr, extremes, end, nullptr, piece);
  };
  EXPECT_TRUE(parse(body.size(), 4000, 64));
  EXPECT_FALSE(parse(body.size() * 2, 4000, 64));  // the last chunks are not there
  ::close(fd);
  const std::string longToken = std::string(100, '0') + "1 2";
  gv::test::writeFile(path, longToken);
  const int again = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(again, 0);
  std::vector<float> cells(2);
  detail::ReadExtremes<float> extremes;
  std::size_t end = 0;
  detail::ProgressCounter progress(nullptr, "Reading Ascii Grid", 2);
  EXPECT_TRUE(detail::parseCellsInParallel(detail::FileText{again, 0}, longToken.size(), cells.data(), 2, -9999.0f, 2,
                                           1, progress, nullptr, extremes, end, nullptr, 128));
  EXPECT_EQ(cells[0], 1.0f);
  EXPECT_FALSE(detail::parseCellsInParallel(detail::FileText{again, 0}, longToken.size(), cells.data(), 2, -9999.0f,
                                            2, 1, progress, nullptr, extremes, end, nullptr, 16));
  ::close(again);
}

// The sixteen-byte token count against a byte-at-a-time one, on text with
// every separator (runs of them crossing the blocks) and every start and
// length, after a separator or inside a token.
TEST(ThreadsAsciiChunks, TokenCountMatchesAByteAtATimeCount) {
  std::string text;
  std::uint32_t seed = 12345;
  const char alphabet[] = {' ', '\t', '\n', '\r', '\v', '\f', '1', '-', '.', 'e', 'x', '\0', '\x80', '\x89', '\xA0', '\x1f'};
  for (int i = 0; i < 300; ++i) {
    seed = seed * 1103515245u + 12345u;
    text += alphabet[(seed >> 16) % sizeof alphabet];
  }
  text += std::string(40, '7') + std::string(33, ' ');
  for (std::size_t first = 0; first < 40; ++first) {
    for (std::size_t size = 0; first + size <= text.size(); size += 1 + size / 8) {
      for (bool afterSpace : {true, false}) {
        std::int64_t expected = 0;
        bool previousSpace = afterSpace;
        for (std::size_t p = first; p < first + size; ++p) {
          const bool space = detail::isTextSpace(text[p]);
          expected += !space && previousSpace;
          previousSpace = space;
        }
        EXPECT_EQ(detail::countTokens(text.data() + first, size, afterSpace), expected)
            << "from " << first << ", " << size << " bytes, after a separator " << afterSpace;
      }
    }
  }
}

// ---------------------------------------------------------------- binary reads

// Float grids of 1024 x 1024 cells (two read chunks of two megabytes, each
// read in pieces of 256 KB, so the threads share them), with the extremes,
// signed zeros, NaN and no-data cells placed in different chunks and pieces.
TEST(ThreadsBinary, ReadsWhatOneThreadReadsWithTheStatisticsOfThePerCellRule) {
  constexpr int kSide = 1024;
  constexpr std::size_t kChunk = 262144;  // cells of one megabyte, four pieces
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float nodata;
    float fill;
    std::vector<std::pair<std::size_t, float>> cells;
  } cases[] = {
      {"extremes in the last chunk", -9999.0f, 500.0f, {{3 * kChunk + 7, -3.5f}, {4 * kChunk - 1, 9000.0f}}},
      {"minimum +0 before -0 in a later chunk", -9999.0f, 5.0f, {{kChunk - 1, 0.0f}, {2 * kChunk, -0.0f}}},
      // Equal values in lanes of a vector pass (16 wide) whose order differs
      // from the order of reading.
      {"minimum -0 before +0 in the same chunk", -9999.0f, 5.0f, {{13, -0.0f}, {1602, 0.0f}}},
      {"maximum +0 before -0 in the same chunk", -9999.0f, -5.0f, {{kChunk + 29, 0.0f}, {kChunk + 34, -0.0f}}},
      {"maximum -0 first", -9999.0f, -5.0f, {{kChunk + 1, -0.0f}, {3 * kChunk, 0.0f}}},
      {"no-data up to a NaN seed", -9999.0f, -9999.0f, {{kChunk + 5, nan}, {2 * kChunk, 1.0f}, {3 * kChunk, -1.0f}}},
      {"NaN no-data, data in one chunk", nan, nan, {{2 * kChunk + 9, 2.0f}, {3 * kChunk - 1, -2.0f}}},
      {"no data at all", -9999.0f, -9999.0f, {}},
  };
  for (const Case& c : cases) {
    gv::test::TempDir dir;
    fGrid source;
    initializeInMemory(source, kSide, kSide, c.fill, c.nodata);
    float* cells = source.getArrayPtr()[0];
    for (const auto& [index, value] : c.cells) cells[index] = value;
    const std::string binary = dir.file("g.bgd");
    const std::string ascii = dir.file("g.asc");
    ASSERT_TRUE(source.save(binary.c_str(), BINARY_GRID, nullptr));
    ASSERT_TRUE(source.save(ascii.c_str(), ASCII_GRID, nullptr));

    fGrid reference;  // the per-cell rule, on one thread
    {
      ThreadsSetting setting("1");
      ASSERT_TRUE(reference.open(ascii.c_str(), true, ASCII_GRID, nullptr)) << c.what;
    }
    Reports reports[2];
    for (int i = 0; i < 2; ++i) {
      ThreadsSetting setting(i == 0 ? "1" : "5");
      fGrid g;
      gv::test::progressReports().clear();
      ASSERT_TRUE(g.open(binary.c_str(), true, BINARY_GRID, gv::test::recordProgress)) << c.what;
      reports[i] = gv::test::progressReports();
      EXPECT_EQ(std::memcmp(g.getArrayPtr()[0], reference.getArrayPtr()[0], sizeof(float) * kSide * kSide), 0)
          << c.what;
      EXPECT_TRUE(sameBits(g.minimum(), reference.minimum())) << c.what << ": " << g.minimum();
      EXPECT_TRUE(sameBits(g.maximum(), reference.maximum())) << c.what << ": " << g.maximum();
    }
    EXPECT_EQ(reports[0], reports[1]) << c.what;
    expectRisingTo100(reports[1], "Reading Binary Grid");
    EXPECT_EQ(reports[1].size(), 100u) << c.what;
  }
}

// A file cut short fails on any number of threads without a code, leaving
// no cells; a progress handler that closes the grid stops the read.
TEST(ThreadsBinary, ShortFilesAndClosingHandlersFailAsOnOneThread) {
  gv::test::TempDir dir;
  fGrid source;
  initializeInMemory(source, 1024, 1024, 1.0f);
  const std::string path = dir.file("g.bgd");
  ASSERT_TRUE(source.save(path.c_str(), BINARY_GRID, nullptr));
  std::string bytes = gv::test::readFile(path);
  gv::test::writeFile(dir.file("short.bgd"), bytes.substr(0, bytes.size() - 4));
  for (const char* threads : {"1", "6"}) {
    ThreadsSetting setting(threads);
    fGrid g;
    EXPECT_FALSE(g.open(dir.file("short.bgd").c_str(), true, BINARY_GRID, nullptr)) << threads;
    EXPECT_EQ(g.LastErrorCode(), 0) << threads;
    EXPECT_EQ(g.getArrayPtr(), nullptr) << threads;

    static fGrid* closing = nullptr;
    fGrid victim;
    closing = &victim;
    gv::test::progressReports().clear();
    EXPECT_FALSE(victim.open(path.c_str(), true, BINARY_GRID, +[](int percent, const char* message) {
      gv::test::recordProgress(percent, message);
      if (percent == 30) closing->close();
    })) << threads;
    EXPECT_EQ(gv::test::progressReports().back().first, 30) << threads;
    EXPECT_EQ(victim.getArrayPtr(), nullptr) << threads;
  }
}

// The ASCII writer and reader on many threads report what one thread
// reports: each percentage once, rising, 100 last.
TEST(ThreadsAscii, ReportsRiseTo100OnceOnAnyNumberOfThreads) {
  gv::test::TempDir dir;
  dGrid source;
  initializeInMemory(source, 700, 400, 0.0);
  for (int r = 0; r < 400; ++r)
    for (int c = 0; c < 700; ++c) source.setValue(c, r, r * 0.25 - c);
  for (const char* threads : {"1", "4"}) {
    ThreadsSetting setting(threads);
    const std::string path = dir.file(std::string("t") + threads + ".asc");
    gv::test::progressReports().clear();
    ASSERT_TRUE(source.save(path.c_str(), ASCII_GRID, gv::test::recordProgress));
    expectRisingTo100(gv::test::progressReports(), "Writing Ascii Grid");
    dGrid back;
    gv::test::progressReports().clear();
    ASSERT_TRUE(back.open(path.c_str(), true, ASCII_GRID, gv::test::recordProgress));
    expectRisingTo100(gv::test::progressReports(), "Reading Ascii Grid");
    EXPECT_EQ(gv::test::progressReports().front(), (std::pair<int, std::string>{0, "Allocating and Initializing Memory"}));
  }
}

}  // namespace
}  // namespace gv::raster
