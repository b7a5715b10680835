// The text file of triangulated surfaces, read from memory: every count and
// index checked against what the text holds.
#include <gtest/gtest.h>

#include <string>

#include "tin/surface_file.h"

namespace gv::test {
namespace {

using gv::analysis::tin::parseSurface;
using gv::analysis::tin::Surface;

TEST(TinFileTest, AcceptedTexts) {
  const struct Case {
    const char* what;
    const char* text;
    size_t vertices, triangles;
  } cases[] = {
      {"empty surface", "GVTIN 1\nVERTICES 0\nTRIANGLES 0\n", 0, 0},
      {"comments, blank lines, tabs and CRLF", "# made by hand\r\nGVTIN 1\r\n\r\nVERTICES 3\r\n0\t0 0\r\n1 0 0\r\n"
       "  0 1 -2.5e3\r\n# triangles\nTRIANGLES 1\r\n0 1 2 0\r\n\n", 3, 1},
      {"no line feed at the end", "GVTIN 1\nVERTICES 3\n0 0 0\n1 0 0\n0 1 0\nTRIANGLES 1\n2 1 0", 3, 1},
  };
  // A new Surface for each text keeps the counts of one case from hiding a failure in the next.
  for (const Case& c : cases) {
    Surface s;
    ASSERT_TRUE(parseSurface(c.text, s)) << c.what;
    EXPECT_EQ(s.vertices.size(), c.vertices) << c.what;
    EXPECT_EQ(s.triangles.size(), c.triangles) << c.what;
  }
  Surface s;
  // The fourth field of a triangle is optional and sets coversNoData when it is 1. Corners are
  // stored in the order written, so a is 2. The z of 0.1 must be the same double as the literal,
  // which rules out a detour through float.
  ASSERT_TRUE(parseSurface("GVTIN 1\nVERTICES 3\n0 0 0.1\n1 0 0\n0 1 0\nTRIANGLES 1\n2 1 0 1\n", s));
  EXPECT_EQ(s.vertices[0].z, 0.1);
  EXPECT_EQ(s.triangles[0].a, 2);
  EXPECT_TRUE(s.triangles[0].coversNoData);
}

TEST(TinFileTest, RefusedTexts) {
  // A valid vertex section, so that the cases built on it can fail in the triangle part alone. Its
  // three vertices allow the indexes 0 to 2, which makes 3 the first one refused.
  const std::string three = "VERTICES 3\n0 0 0\n1 0 0\n0 1 0\n";
  // Counts are held against the records in both directions: 4 with three vertices runs into the
  // TRIANGLES line, and 2 leaves a vertex where that line should stand. The twenty-digit count
  // does not fit 64 bits either, so the number conversion itself must notice the overflow.
  const struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"other magic", "GVTEN 1\nVERTICES 0\nTRIANGLES 0\n"},
      {"other version", "GVTIN 2\nVERTICES 0\nTRIANGLES 0\n"},
      {"count beyond the records", "GVTIN 1\nVERTICES 4\n0 0 0\n1 0 0\n0 1 0\nTRIANGLES 0\n"},
      {"count below the records", "GVTIN 1\nVERTICES 2\n0 0 0\n1 0 0\n0 1 0\nTRIANGLES 0\n"},
      {"count larger than the text could hold", "GVTIN 1\nVERTICES 2000000000\n0 0 0\n"},
      {"count beyond 32 bits", "GVTIN 1\nVERTICES 99999999999999999999\n"},
      {"negative count", "GVTIN 1\nVERTICES -1\nTRIANGLES 0\n"},
      {"no triangle section", "GVTIN 1\n" + three},
      {"index beyond the vertices", "GVTIN 1\n" + three + "TRIANGLES 1\n0 1 3\n"},
      {"negative index", "GVTIN 1\n" + three + "TRIANGLES 1\n0 -1 2\n"},
      {"index that is no whole number", "GVTIN 1\n" + three + "TRIANGLES 1\n0 1.0 2\n"},
      {"two corners only", "GVTIN 1\n" + three + "TRIANGLES 1\n0 1\n"},
      {"flag other than 0 or 1", "GVTIN 1\n" + three + "TRIANGLES 1\n0 1 2 2\n"},
      {"a field too many", "GVTIN 1\n" + three + "TRIANGLES 1\n0 1 2 0 0\n"},
      {"coordinate that is not finite", "GVTIN 1\nVERTICES 1\n0 nan 0\nTRIANGLES 0\n"},
      {"infinite coordinate", "GVTIN 1\nVERTICES 1\n0 0 inf\nTRIANGLES 0\n"},
      {"coordinate with trailing text", "GVTIN 1\nVERTICES 1\n0 0 1m\nTRIANGLES 0\n"},
      {"a coordinate missing", "GVTIN 1\nVERTICES 1\n0 0\nTRIANGLES 0\n"},
      {"records after the last", "GVTIN 1\nVERTICES 0\nTRIANGLES 0\n1 2 3\n"},
  };
  for (const Case& c : cases) {
    Surface s;
    // Seven vertices stand for a surface already held. An empty one could not show whether a
    // failed parse had cleared it, and no text here has seven vertices.
    s.vertices.resize(7);
    EXPECT_FALSE(parseSurface(c.text, s)) << c.what;
    // Some texts break a rule only after all vertices were read, so the result may be handed over
    // only once the whole text has passed.
    EXPECT_EQ(s.vertices.size(), 7u) << c.what << ": the surface was changed";
  }
}

}  // namespace
}  // namespace gv::test
