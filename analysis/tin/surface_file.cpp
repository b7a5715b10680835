/*
 * Reads and writes the text form of a surface. Reading loads the file whole, then Lines hands out
 * one record at a time and Fields splits it into words, all as views into that one text. A record
 * that breaks a rule ends the parse at once, and the caller's surface is replaced only after the
 * last check. Writing sends one record after another to a replacing file, whose commit decides the
 * outcome.
 */
#include "tin/surface_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "gv/platform/file_io.h"

namespace gv::analysis::tin {
namespace {

// The shortest record of each kind: "0 0 0" and a line feed.
constexpr std::size_t kShortestRecord = 6;

// A carriage return counts as blank, so lines that end in CR LF parse like those that end in LF.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Lines of a text, without their line feeds; blank and comment lines are
// skipped.
class Lines {
 public:
  // Only a view is kept, so the text must outlive this object and the lines it hands out.
  explicit Lines(std::string_view text) : rest_(text) {}

  bool next(std::string_view& line) {
    while (!rest_.empty()) {
      const std::size_t end = rest_.find('\n');
      line = rest_.substr(0, end);
      // A last line without a line feed is still handed out, and then nothing is left.
      rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
      std::size_t first = 0;
      while (first < line.size() && isBlank(line[first])) ++first;
      if (first < line.size() && line[first] != '#') {
        line.remove_prefix(first);
        return true;
      }
    }
    return false;
  }
  // Counts what follows the line last handed out; the count check and the progress both rest on
  // it.
  std::size_t bytesLeft() const { return rest_.size(); }

 private:
  std::string_view rest_;
};

// The fields of one line, read left to right.
class Fields {
 public:
  explicit Fields(std::string_view line) : rest_(line) {}

  // Gives an empty word at the end of the line, which number() refuses and done() looks for.
  std::string_view word() {
    while (!rest_.empty() && isBlank(rest_.front())) rest_.remove_prefix(1);
    std::size_t n = 0;
    while (n < rest_.size() && !isBlank(rest_[n])) ++n;
    std::string_view w = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return w;
  }
  template <class T>
  bool number(T& out) {
    const std::string_view w = word();
    if (w.empty()) return false;
    const char* end = w.data() + w.size();
    const auto [stop, error] = std::from_chars(w.data(), end, out);
    // The whole word must be used up: "12x" fails, and so does "1.5" when an integer is asked for.
    return error == std::errc() && stop == end;
  }
  // std::from_chars also accepts "inf" and "nan", hence the second test.
  bool finite(double& out) { return number(out) && std::isfinite(out); }
  // Takes a word to find out, so it belongs after the last field has been read.
  bool done() { return word().empty(); }

 private:
  std::string_view rest_;
};

// "KEYWORD count" with a count that records of kShortestRecord bytes in
// what is left of the text could hold.
bool countLine(Lines& lines, std::string_view keyword, std::size_t& count) {
  std::string_view line;
  if (!lines.next(line)) return false;
  Fields f(line);
  std::int64_t n = -1;
  if (f.word() != keyword || !f.number(n) || !f.done()) return false;
  if (n < 0 || n > std::numeric_limits<std::int32_t>::max()) return false;
  // Bounds the count before the caller sizes a vector by it. The extra one allows for a last
  // record without a line feed: three shortest records can fill just 17 bytes, and 17 / 6 + 1 is
  // 3.
  if (static_cast<std::uint64_t>(n) > lines.bytesLeft() / kShortestRecord + 1) return false;
  count = static_cast<std::size_t>(n);
  return true;
}

}  // namespace

bool parseSurface(std::string_view text, Surface& out, const FileProgress& progress) {
  Lines lines(text);
  // Bytes consumed, told once per record; the whole (one step more than
  // the bytes) only once the text proved to be a surface.
  const std::size_t steps = text.size() + 1;
  // Holds lines by reference, so each call reports the position reached by then.
  auto told = [&] {
    if (progress) progress(text.size() - lines.bytesLeft(), steps);
  };
  std::string_view line;
  if (!lines.next(line)) return false;
  {
    Fields f(line);
    int version = 0;
    if (f.word() != "GVTIN" || !f.number(version) || version != 1 || !f.done()) return false;
  }
  Surface surface;
  std::size_t count = 0;
  if (!countLine(lines, "VERTICES", count)) return false;
  surface.vertices.resize(count);
  for (Vertex& v : surface.vertices) {
    if (!lines.next(line)) return false;
    Fields f(line);
    if (!f.finite(v.x) || !f.finite(v.y) || !f.finite(v.z) || !f.done()) return false;
    told();
  }
  if (!countLine(lines, "TRIANGLES", count)) return false;
  surface.triangles.resize(count);
  // Indices are compared as 64-bit values before they are narrowed, so a huge one is refused and
  // cannot wrap into range.
  const auto vertices = static_cast<std::int64_t>(surface.vertices.size());
  for (Triangle& t : surface.triangles) {
    if (!lines.next(line)) return false;
    Fields f(line);
    std::int64_t corner[3] = {};
    for (std::int64_t& index : corner)
      if (!f.number(index) || index < 0 || index >= vertices) return false;
    t.a = static_cast<std::int32_t>(corner[0]);
    t.b = static_cast<std::int32_t>(corner[1]);
    t.c = static_cast<std::int32_t>(corner[2]);
    // A missing flag comes back as an empty word and leaves coversNoData false, just as "0" does.
    const std::string_view flag = f.word();
    if (flag == "1") t.coversNoData = true;
    else if (!flag.empty() && flag != "0") return false;
    if (!f.done()) return false;
    told();
  }
  // One more record means that the TRIANGLES count was too small.
  if (lines.next(line)) return false;
  if (progress) progress(steps, steps);
  out = std::move(surface);
  return true;
}

ReadResult readSurfaceFile(const std::string& path, Surface& out, const FileProgress& progress) {
  const int fd = gv::platform::openRegularFile(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ReadResult::kCannotOpen;
  struct stat info {};
  std::string text;
  bool read = fstat(fd, &info) == 0 && info.st_size >= 0;
  if (read) {
    text.resize(static_cast<std::size_t>(info.st_size));
    // A short read counts as a failure to open, so a partial text never reaches the parser.
    read = gv::platform::preadFull(fd, text.data(), text.size(), 0) == text.size();
  }
  // Closed before the outcome is looked at, so both paths release the descriptor.
  close(fd);
  if (!read) return ReadResult::kCannotOpen;
  return parseSurface(text, out, progress) ? ReadResult::kRead : ReadResult::kNotASurface;
}

namespace {

// Without a precision, std::to_chars gives the shortest text that reads back as the same double;
// that takes at most 24 characters, so the buffer holds any value.
void appendNumber(std::string& text, double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.append(buffer, result.ptr);
}

}  // namespace

bool writeSurfaceFile(const std::string& path, const Surface& surface, const FileProgress& progress) {
  gv::platform::ReplacingFile file;
  if (!file.create(path)) return false;
  // Every record is a step, and the rename over path the last one.
  const std::size_t steps = surface.vertices.size() + surface.triangles.size() + 1;
  std::size_t written = 0;
  auto told = [&] {
    if (progress) progress(++written, steps);
  };
  std::string line = "GVTIN 1\nVERTICES " + std::to_string(surface.vertices.size()) + "\n";
  file.write(line);
  for (const Vertex& v : surface.vertices) {
    line.clear();
    appendNumber(line, v.x);
    line += ' ';
    appendNumber(line, v.y);
    line += ' ';
    appendNumber(line, v.z);
    line += '\n';
    file.write(line);
    told();
  }
  file.write("TRIANGLES " + std::to_string(surface.triangles.size()) + "\n");
  for (const Triangle& t : surface.triangles) {
    line = std::to_string(t.a) + ' ' + std::to_string(t.b) + ' ' + std::to_string(t.c) +
           (t.coversNoData ? " 1\n" : " 0\n");
    file.write(line);
    told();
  }
  // Returning here leaves out the last step, so a failed commit never reports done == total. With
  // 3 vertices and 1 triangle there are 5 steps: 4 from the records and the fifth after the
  // commit.
  if (!file.commit()) return false;
  told();
  return true;
}

}  // namespace gv::analysis::tin
