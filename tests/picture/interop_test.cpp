// Interoperability with independent readers and writers: ImageMagick,
// netpbm and GDAL read every file we write with the same pixels, and we
// read BMP, GIF and PPM files they write as they read them. A tool that is
// not installed skips its cases.
#include <fcntl.h>

#include "codecs/codecs.h"
#include "image_test_support.h"

namespace gv::test {
namespace {

using gv::picture::Pixels;

// Runs outside image tools through the shell and compares their view of a file with ours, pixel by
// pixel. A foreign reading is turned into a PPM in the temporary directory, parsed by readPpm and
// flattened by colorsOf into the top-down order that pixelsOf uses, so the two lists compare
// directly. In one direction we write and the tools read; in the other the tools write and both
// sides read. Looking a tool up first lets a missing one drop its comparison without failing the
// test.
bool have(const std::string& tool) { return runCommand("command -v " + tool + " >/dev/null 2>&1") == 0; }

// Single quotes keep the shell from splitting or expanding a path; the path itself must not
// contain one.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Adds the foreign readers to the image fixture. Their checks are non-fatal, so a failed command
// still returns a Pixels value and the caller's comparison fails as well, with its own label.
class InteropTest : public ImageTest {
 protected:
  // Runs a command whose output is a PPM at out, and reads it.
  Pixels viaPpm(const std::string& command, const std::string& out) {
    Pixels p;
    // The parentheses make the redirection cover the whole command, including both sides of a pipe
    // or of "||".
    EXPECT_EQ(runCommand("(" + command + ") 2>/dev/null"), 0) << command;
    EXPECT_EQ(gv::picture::readPpm(out, p), 0) << command;
    return p;
  }
  // How each tool reads a file: as a PPM of its pixels.
  Pixels imageMagickReads(const std::string& path) {
    const std::string out = dir_.file("im.ppm");
    // "[0]" picks the first frame, the one our reader shows for a GIF of several, and the depth of
    // 8 gives one byte for each channel.
    return viaPpm("convert " + quoted(path + "[0]") + " -depth 8 ppm:" + quoted(out), out);
  }
  Pixels netpbmReads(const std::string& path, const std::string& tool) {
    const std::string out = dir_.file("netpbm.ppm");
    // The tool text goes in front of the path as it stands, so it may end in "<" for a program
    // that reads its standard input. The status that comes back is that of pamtopnm, the last
    // program in the pipe.
    return viaPpm(tool + " " + quoted(path) + " | pamtopnm > " + quoted(out), out);
  }
  Pixels gdalReads(const std::string& path) {
    const std::string out = dir_.file("gdal.ppm");
    // Removed first so that the result of an earlier call cannot be read as this one's if both
    // attempts fail.
    std::remove(out.c_str());
    // Expanding to RGB works only for files with a colour table. For true-colour ones the first
    // command fails and the plain translation after "||" does the work.
    return viaPpm("gdal_translate -q -of PNM -expand rgb " + quoted(path) + " " + quoted(out) +
                      " || gdal_translate -q -of PNM " + quoted(path) + " " + quoted(out),
                  out);
  }
  // A 37 x 23 picture (rows of BMP need padding) written through the object.
  ComPtr<IgvImage> written(const std::string& name) {
    auto image = newImage();
    // A row of 37 pixels is 111 bytes and is stored as 112. Unequal odd sides also expose a
    // swapped width and height.
    EXPECT_TRUE(create(image.get(), 37, 23));
    paint(image.get());
    EXPECT_TRUE(save(image.get(), dir_.file(name)));
    // The caller gets the image that was painted, not one read back, so it can serve as the
    // reference for lossless formats.
    return image;
  }
  std::vector<LONG> ourReading(const std::string& path) {
    // A new image for each reading keeps pixels or a georeference of an earlier file out of the
    // result.
    auto image = newImage();
    EXPECT_TRUE(open(image.get(), path));
    return pixelsOf(image.get());
  }
};

TEST_F(InteropTest, EveryFileWeWriteReadsAlikeElsewhere) {
  for (const char* name : {"w.bmp", "w.gif", "w.ppm"}) {
    SCOPED_TRACE(name);
    auto image = written(name);
    const std::string path = dir_.file(name);
    // What the file holds: the picture itself, or for a GIF its 256 colours
    // (as we read them back, checked against the quantizer elsewhere).
    const std::vector<LONG> expected =
        std::string(name) == "w.gif" ? ourReading(path) : pixelsOf(image.get());
    const std::string extension = std::string(name).substr(2);
    if (have("convert")) {
      EXPECT_EQ(colorsOf(imageMagickReads(path)), expected) << "ImageMagick";
    }
    // The PPM entry is a command with its redirection and not a program name, which is why the
    // lookup below names ppmtoppm by itself.
    const char* netpbm = extension == "bmp" ? "bmptopnm" : extension == "gif" ? "giftopnm" : "ppmtoppm <";
    if (have(extension == "ppm" ? "ppmtoppm" : netpbm)) {
      EXPECT_EQ(colorsOf(netpbmReads(path, netpbm)), expected) << "netpbm";
    }
    if (have("gdal_translate")) {
      EXPECT_EQ(colorsOf(gdalReads(path)), expected) << "GDAL";
    }
    if (have("identify")) {
      std::string size;
      runCommand("identify -format '%w %h' " + quoted(path), &size);
      // Checked apart from the pixels because the flat lists carry no width: 37 x 23 and 23 x 37
      // have the same number of entries.
      EXPECT_EQ(size, "37 23");
    }
  }
}

TEST_F(InteropTest, BmpsOfEveryDepthFromOtherWritersReadAsTheyReadThem) {
  const std::string source = dir_.file("src.ppm");
  written("src.ppm");
  // The tool is named separately from the command because a pipe may begin with another program,
  // such as pnmquant before ppmtobmp.
  struct Made {
    const char* what;
    std::string command;
    const char* tool;
  };
  const std::string out = dir_.file("made.bmp");
  // At 37 pixels a row takes 111, 37, 19 or 5 bytes for 24, 8, 4 or 1 bits and is padded to 112,
  // 40, 20 or 8, so each of these depths has padding to skip.
  const Made made[] = {
      {"ImageMagick 24 bits (124-byte header)", "convert " + quoted(source) + " " + quoted(out), "convert"},
      {"ImageMagick 24 bits (40-byte header)", "convert " + quoted(source) + " BMP3:" + quoted(out), "convert"},
      {"ImageMagick 8 bits", "convert " + quoted(source) + " -colors 200 -type Palette " + quoted(out), "convert"},
      {"ImageMagick 4 bits", "convert " + quoted(source) + " -colors 12 -type Palette " + quoted(out), "convert"},
      {"ImageMagick 1 bit", "convert " + quoted(source) + " -monochrome " + quoted(out), "convert"},
      {"ImageMagick RLE8", "convert " + quoted(source) + " -colors 200 -type Palette -compress RLE BMP3:" + quoted(out),
       "convert"},
      {"netpbm 24 bits", "ppmtobmp -bpp 24 " + quoted(source) + " > " + quoted(out), "ppmtobmp"},
      {"netpbm 8 bits", "pnmquant 256 " + quoted(source) + " | ppmtobmp -bpp 8 > " + quoted(out), "ppmtobmp"},
      {"netpbm 4 bits", "pnmquant 16 " + quoted(source) + " | ppmtobmp -bpp 4 > " + quoted(out), "ppmtobmp"},
      {"netpbm 1 bit", "pnmquant 2 " + quoted(source) + " | ppmtobmp -bpp 1 > " + quoted(out), "ppmtobmp"},
      {"GDAL", "gdal_translate -q -of BMP " + quoted(source) + " " + quoted(out), "gdal_translate"},
  };
  if (!have("convert")) GTEST_SKIP() << "ImageMagick reads the reference pixels";
  for (const Made& m : made) {
    SCOPED_TRACE(m.what);
    // Moves on to the next writer; a skip here would end the test and lose the cases that remain.
    if (!have(m.tool)) continue;
    // The cases share one output name, so the previous bitmap must be gone before the next command
    // runs.
    std::remove(out.c_str());
    ASSERT_EQ(runCommand("(" + m.command + ") 2>/dev/null"), 0);
    // The reference is the made file as ImageMagick reads it, not the source: reducing to 200, 12
    // or 2 colours has already changed the pixels.
    EXPECT_EQ(ourReading(out), colorsOf(imageMagickReads(out)));
    // Disk-based access reads the same pixels (run-length files only in memory).
    auto disk = newImage();
    // A refusal is accepted without a failure, which leaves room for the run-length case; whatever
    // does open must show the same pixels.
    if (open(disk.get(), out, gvBITMAP, false)) {
      EXPECT_EQ(pixelsOf(disk.get()), colorsOf(imageMagickReads(out)));
    }
  }
}

TEST_F(InteropTest, GifsOfOtherWritersReadAsTheyReadThem) {
  if (!have("convert")) GTEST_SKIP() << "ImageMagick writes and reads these";
  written("src.ppm");
  const std::string source = quoted(dir_.file("src.ppm"));
  const std::string other = dir_.file("other.ppm");
  // The negated picture becomes the second frame. It differs clearly from the first, so showing
  // the wrong frame or a mixture would be noticed.
  ASSERT_EQ(runCommand("convert " + source + " -negate " + quoted(other)), 0);
  const std::string out = dir_.file("made.gif");
  struct Made {
    const char* what;
    std::string command;
  };
  const Made made[] = {
      {"plain", "convert " + source + " " + quoted(out)},
      {"interlaced", "convert " + source + " -interlace GIF " + quoted(out)},
      {"several frames", "convert " + source + " " + quoted(other) + " " + quoted(out)},
      {"few colours", "convert " + source + " -colors 5 " + quoted(out)},
      {"netpbm", "pnmquant 256 " + source + " | pamtogif > " + quoted(out)},
      {"netpbm interlaced", "pnmquant 256 " + source + " | pamtogif -interlace > " + quoted(out)},
  };
  for (const Made& m : made) {
    SCOPED_TRACE(m.what);
    std::remove(out.c_str());
    ASSERT_EQ(runCommand("(" + m.command + ") 2>/dev/null"), 0);
    EXPECT_EQ(ourReading(out), colorsOf(imageMagickReads(out)));
  }

  // A transparent colour: the object reports it; the pixels keep their colour.
  ASSERT_EQ(runCommand("convert " + source + " -colors 64 -transparent '" + [&] {
                         std::string c;
                         // The corner's colour is asked for after the same reduction to 64
                         // colours, since the reduction may have shifted it and the transparent
                         // colour has to match one that is in the file.
                         runCommand("convert " + source + " -colors 64 -format '%[pixel:p{0,0}]' info:", &c);
                         return c;
                       }() + "' " + quoted(out)),
            0);
  auto image = newImage();
  ASSERT_TRUE(open(image.get(), out));
  VARIANT_BOOL use = 0;
  OLE_COLOR color = 0;
  image->get_UseTransparencyColor(&use);
  image->get_TransparencyColor(&color);
  EXPECT_EQ(use, 1);
  // Both values come from our object: the colour named as transparent must still be found at the
  // corner, neither blanked nor replaced.
  EXPECT_EQ(static_cast<LONG>(color), value(image.get(), 0, 0)) << "the corner's colour was made transparent";

  // A first image with its own (local) colour table instead of the global one.
  auto ours = written("ours.gif");
  std::string b = readFile(dir_.file("ours.gif"));
  // A GIF begins with a 6-byte signature and a 7-byte screen descriptor, 13 bytes together. The
  // global table of 256 * 3 = 768 bytes comes next.
  const std::string table = b.substr(13, 768);
  // Bit 7 of this byte announces the global table; 0x77 leaves it clear.
  b[10] = 0x77;                                    // no global table
  // After the table stand an 8-byte graphic control extension and the 10-byte image descriptor.
  // They are joined straight to the header, so the table drops out.
  std::string local = b.substr(0, 13) + b.substr(13 + 768, 8 + 10);
  // The last byte of the descriptor. Bit 7 announces a local table, and the low bits, 7, give its
  // size as 2 to the power 7 + 1 = 256 entries.
  local[13 + 8 + 9] = static_cast<char>(0x87);     // image descriptor: local table of 256
  // A local table belongs directly behind the descriptor and before the compressed data, which is
  // copied unchanged.
  local += table + b.substr(13 + 768 + 8 + 10);
  writeFile(out, local);
  EXPECT_EQ(ourReading(out), colorsOf(imageMagickReads(out)));
  // Moving the table changes no colour, so our reading must also equal that of the file it was
  // built from.
  EXPECT_EQ(ourReading(out), ourReading(dir_.file("ours.gif")));
}

TEST_F(InteropTest, PpmsOfOtherWritersRead) {
  auto image = written("src.bmp");
  // The painted picture itself is the reference, because going from a 24-bit BMP to PPM loses
  // nothing in any of these tools.
  const std::vector<LONG> expected = pixelsOf(image.get());
  const std::string source = quoted(dir_.file("src.bmp"));
  const std::string out = dir_.file("made.ppm");
  struct Made {
    const char* tool;
    std::string command;
  };
  const Made made[] = {
      {"convert", "convert " + source + " " + quoted(out)},
      {"bmptopnm", "bmptopnm " + source + " > " + quoted(out)},
      {"gdal_translate", "gdal_translate -q -of PNM " + source + " " + quoted(out)},
  };
  for (const Made& m : made) {
    SCOPED_TRACE(m.tool);
    // With no tool installed the loop compares nothing and the test passes.
    if (!have(m.tool)) continue;
    std::remove(out.c_str());
    ASSERT_EQ(runCommand("(" + m.command + ") 2>/dev/null"), 0);
    EXPECT_EQ(ourReading(out), expected);
  }
}

}  // namespace
}  // namespace gv::test
