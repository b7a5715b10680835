// The gvImage object as a client drives it: the pixel layout and index
// rules, georeference and world files, file types by name, failures and
// their codes, progress receivers and re-entrant callbacks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>

#include "gv/platform/message_box.h"
#include "image_test_support.h"

namespace gv::test {
namespace {

// Drives images through their COM members and checks what a client sees: pixels, sizes, files on
// disk, error codes and recorded progress. A test makes an image with newImage, gives it pixels
// with create or open, and often reads a saved file back into a second image so that state left in
// the first cannot hide a loss. The wrapped calls for pixels, creation, opening and saving must
// return S_OK even when they refuse, so failure shows in the result flag or in lastError, read
// right after the call concerned.
TEST_F(ImageTest, NewImageIsWhiteAndOnlyTheLinearIndexIsChecked) {
  auto image = newImage();
  ASSERT_TRUE(create(image.get(), 2, 2));
  EXPECT_EQ(value(image.get(), 0, 0), 16777215);
  put(image.get(), 0, 0, 255);
  EXPECT_EQ(value(image.get(), 0, 0), 255);
  EXPECT_EQ(value(image.get(), 1, 0), 16777215) << "the bottom storage row is untouched";
  EXPECT_EQ(value(image.get(), 1, 1), 16777215);
  // Row 1, col 2 is linear index 2 * 0 + 2: the top-left pixel.
  EXPECT_EQ(value(image.get(), 1, 2), 255);
  EXPECT_EQ(lastError(image.get()), 0);
  // The index is width * (height - 1 - row) + col and must lie in 0 to 3 here. The four pairs give
  // 2 + 2 = 4, 2 * 2 = 4, 2 * -1 = -2 and 0 - 1 = -1, so both ends of the range are crossed
  // through the row and through the column.
  for (auto [row, col] : {std::pair{0, 2}, {-1, 0}, {2, 0}, {1, -1}}) {
    EXPECT_EQ(value(image.get(), row, col), -1) << row << "," << col;
    EXPECT_EQ(lastError(image.get()), 1);
  }
  // A refused write has no result value, so the code is the one sign of it. Index 4 is one past
  // the last pixel.
  put(image.get(), 0, 2, 0);
  EXPECT_EQ(lastError(image.get()), 1);
  // The top byte of a colour is ignored on write and 0 on read.
  put(image.get(), 1, 1, static_cast<LONG>(0xFF123456));
  EXPECT_EQ(value(image.get(), 1, 1), 0x123456);
}

TEST_F(ImageTest, CreateNewRefusesEmptySizesAndKeepsTheImage) {
  auto image = newImage();
  ASSERT_TRUE(create(image.get(), 3, 2));
  // A marked pixel shows that a refusal leaves the old pixel buffer in place, not just the old
  // size.
  put(image.get(), 0, 0, 42);
  // Zero is tried in each dimension and a negative in one, always beside a valid partner, so
  // neither dimension can be left unchecked.
  for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 3}}) {
    EXPECT_FALSE(create(image.get(), w, h));
    EXPECT_EQ(lastError(image.get()), 602);
  }
  EXPECT_EQ(width(image.get()), 3);
  EXPECT_EQ(value(image.get(), 0, 0), 42);
}

TEST_F(ImageTest, CellSizesMustBePositive) {
  auto image = newImage();
  image->put_dX(2.5);
  image->put_dY(4.0);
  // NaN compares false with everything, so a setter that tested for value <= 0 would let it in;
  // the rule has to be "greater than zero, or refuse".
  for (double bad : {0.0, -1.0, std::nan("")}) {
    image->put_dX(bad);
    EXPECT_EQ(lastError(image.get()), 604);
    image->put_dY(bad);
    EXPECT_EQ(lastError(image.get()), 603);
  }
  // The refused values must not have been stored on the way to the error: the last good ones are
  // still there.
  double dx = 0, dy = 0;
  image->get_dX(&dx);
  image->get_dY(&dy);
  EXPECT_EQ(dx, 2.5);
  EXPECT_EQ(dy, 4.0);
}

TEST_F(ImageTest, WorldFileRoundTripsForEveryFormat) {
  for (const char* name : {"geo.bmp", "geo.gif", "geo.ppm"}) {
    SCOPED_TRACE(name);
    auto image = newImage();
    ASSERT_TRUE(create(image.get(), 4, 3));
    image->put_dX(0.5);
    image->put_dY(0.25);
    // These values and the cell sizes are exact in binary and need few decimals, so the text form
    // loses nothing and the comparisons below can ask for equality.
    image->put_XllCenter(512345.125);
    image->put_YllCenter(4123456.75);
    ASSERT_TRUE(save(image.get(), dir_.file(name), true));

    // A new image has none of the values set above, so they can come only from the world file.
    auto back = newImage();
    ASSERT_TRUE(open(back.get(), dir_.file(name)));
    double dx = 0, dy = 0, x = 0, y = 0;
    back->get_dX(&dx);
    back->get_dY(&dy);
    back->get_XllCenter(&x);
    back->get_YllCenter(&y);
    EXPECT_EQ(dx, 0.5);
    EXPECT_EQ(dy, 0.25);
    EXPECT_EQ(x, 512345.125);
    EXPECT_EQ(y, 4123456.75);
  }
  // The text written: "%.14f" lines, the top-left centre, the image's name.
  const std::string path = dir_.file("geo.bmp");
  // The file holds the top-left centre while the object holds the lower-left one. With 3 rows the
  // centres are 2 rows apart: 4123456.75 + 2 * 0.25 = 4123457.25. The row step is written negative
  // because y falls from row to row.
  EXPECT_EQ(readFile(dir_.file("geo.bpw")),
            "0.50000000000000\n0.00000000000000\n0.00000000000000\n-0.25000000000000\n"
            "512345.12500000000000\n4123457.25000000000000\n[gvImageCom]\nImageFile " +
                path + "\n");
  // GIF and PPM world files are written under these names; the gfw name is exercised separately as
  // one that Open reads.
  EXPECT_NE(readFile(dir_.file("geo.gpw")), "");
  EXPECT_NE(readFile(dir_.file("geo.ppw")), "");
}

TEST_F(ImageTest, WorldFileNumbersAreReadWhole) {
  // Fixed-point text of large coordinates runs past 64 characters; reading
  // only the first ones made 1e60 a thousand-fold smaller number.
  auto image = newImage();
  ASSERT_TRUE(create(image.get(), 2, 3));
  ASSERT_TRUE(save(image.get(), dir_.file("far.bmp")));
  // The world file is put beside the saved picture under the matching base name, which is how Open
  // finds it.
  writeFile(dir_.file("far.bpw"), readFile(dataFile("world-long-numbers.bpw")));
  ASSERT_TRUE(open(image.get(), dir_.file("far.bmp")));
  double dx = 0, x = 0;
  image->get_dX(&dx);
  image->get_XllCenter(&x);
  EXPECT_EQ(dx, 1e60);
  EXPECT_EQ(x, -1e70);
  // What Save writes for such a georeference reads back the same.
  ASSERT_TRUE(save(image.get(), dir_.file("again.bmp"), true));
  // A second image is needed because the first still holds -1e70 and would keep it if no world
  // file were read. Printed with "%.14f" that number takes a sign, 71 digits, a point and 14
  // decimals, 87 characters in all.
  auto back = newImage();
  ASSERT_TRUE(open(back.get(), dir_.file("again.bmp")));
  back->get_XllCenter(&x);
  EXPECT_EQ(x, -1e70);
}

TEST_F(ImageTest, WorldFilesOfTheReadingNamesAreRead) {
  auto image = newImage();
  ASSERT_TRUE(create(image.get(), 2, 5));
  // Saved without a world file, so the one written next is the only one beside the picture.
  ASSERT_TRUE(save(image.get(), dir_.file("a.gif")));
  // dX 2, dY 3, top-left centre (100, 200): the lower-left centre is 12 lower.
  writeFile(dir_.file("a.gfw"), "2\n0\n0\n-3\n100\n200\n");
  auto back = newImage();
  ASSERT_TRUE(open(back.get(), dir_.file("a.gif")));
  double dy = 0, y = 0;
  back->get_dY(&dy);
  back->get_YllCenter(&y);
  // The file's -3 becomes a positive cell height. The centre moves down by the 4 steps between 5
  // rows: 200 - 4 * 3 = 188.
  EXPECT_EQ(dy, 3.0);
  EXPECT_EQ(y, 188.0);
}

TEST_F(ImageTest, AnImageWithoutWorldFileKeepsThePreviousGeoreference) {
  auto image = newImage();
  ASSERT_TRUE(create(image.get(), 2, 2));
  ASSERT_TRUE(save(image.get(), dir_.file("plain.bmp")));
  // Set after the save and different from anything a file supplies, so finding them again after
  // Open proves they were left alone.
  image->put_dX(7.0);
  image->put_XllCenter(-33.0);
  ASSERT_TRUE(open(image.get(), dir_.file("plain.bmp")));
  double dx = 0, x = 0;
  image->get_dX(&dx);
  image->get_XllCenter(&x);
  EXPECT_EQ(dx, 7.0);
  EXPECT_EQ(x, -33.0);
  // A world file of fewer than six numbers or of non-finite values is no world file.
  for (const char* text : {"1 0 0 -1 5\n", "nan 0 0 -1 5 6\n"}) {
    // The first text stops after five numbers; the second has six, but its first is not finite.
    // Both must be dropped as a whole, even though some of their numbers are usable.
    writeFile(dir_.file("plain.bpw"), text);
    ASSERT_TRUE(open(image.get(), dir_.file("plain.bmp")));
    image->get_dX(&dx);
    EXPECT_EQ(dx, 7.0) << text;
  }
  // Finite numbers whose lower-left centre, two rows down, is beyond a
  // double: the YllCenter would become infinite.
  writeFile(dir_.file("plain.bpw"), readFile(dataFile("world-yll-overflow.bpw")));
  ASSERT_TRUE(open(image.get(), dir_.file("plain.bmp")));
  double y = 0;
  image->get_dX(&dx);
  image->get_YllCenter(&y);
  // dX itself was readable in that file. Its staying at 7 shows that the six numbers are taken
  // together or not at all, so a georeference is never half replaced.
  EXPECT_EQ(dx, 7.0);
  EXPECT_TRUE(std::isfinite(y)) << y;
}

TEST_F(ImageTest, TypesByNameAndTheirFailures) {
  auto image = newImage();
  RecordingCallback callback;
  image->put_GlobalCallback(&callback);
  writeFile(dir_.file("x.tif"), "II*\0");
  EXPECT_FALSE(open(image.get(), dir_.file("x.tif")));
  // The exact list, not just its last entry, is compared: a second report of the same failure from
  // an outer call would show here.
  EXPECT_EQ(callback.errorCodes(), std::vector<long>{13}) << "13, reported once";
  EXPECT_EQ(lastError(image.get()), 13);
  EXPECT_FALSE(open(image.get(), dir_.file("noextension")));
  EXPECT_EQ(lastError(image.get()), 0) << "a name without '.' fails without a code";
  // A '.' in a directory is not an extension.
  EXPECT_FALSE(open(image.get(), dir_.path() + "/dir.v2/image"));
  // The last '.' of that path stands before the last '/', so looking for a dot in the full path
  // would find "v2/image" as an extension.
  EXPECT_EQ(lastError(image.get()), 0);
  // A file that is missing, or no file of its format, is 12.
  EXPECT_FALSE(open(image.get(), dir_.file("missing.bmp")));
  EXPECT_EQ(lastError(image.get()), 12);
  writeFile(dir_.file("text.gif"), "not a picture");
  EXPECT_FALSE(open(image.get(), dir_.file("text.gif")));
  EXPECT_EQ(lastError(image.get()), 12);
  // A directory can carry a picture's name and exist, so a check for existence alone would not be
  // enough to give 12.
  ASSERT_EQ(::mkdir(dir_.file("folder.bmp").c_str(), 0700), 0);
  EXPECT_FALSE(open(image.get(), dir_.file("folder.bmp")));
  EXPECT_EQ(lastError(image.get()), 12);
  // Other FileType values fail without a code.
  ASSERT_TRUE(create(image.get(), 1, 1));
  // The explicit type decides here, not the name: "x.bmp" would be a valid target if the extension
  // were consulted.
  EXPECT_FALSE(save(image.get(), dir_.file("x.bmp"), false, static_cast<gvImageType>(5)));
  EXPECT_EQ(lastError(image.get()), 0);
  // The receiver is declared after the image and is destroyed before it, so the image must let go
  // of it while it still exists.
  image->put_GlobalCallback(nullptr);
}

TEST_F(ImageTest, FilterTextIsExact) {
  auto image = newImage();
  Bstr filter;
  image->get_CdlgFilter(filter.out());
  // The text is compared with its spaces, its separators and the ';' that ends the first pattern
  // list, since a client splits it at the '|' signs.
  EXPECT_EQ(filter.utf8(),
            "All Supported Image Types |*.bmp;*.gif;| Bitmap Images (*.bmp) |*.bmp| GIF Images (*.gif) |*.gif| "
            "PPM Images (*.ppm) |*.ppm");
}

TEST_F(ImageTest, PixelAccessAfterCloseFailsWithFileNotOpen) {
  auto image = newImage();
  ASSERT_TRUE(create(image.get(), 3, 2));
  EXPECT_TRUE(close(image.get()));
  // The size therefore says nothing about whether there are pixels. Members that reach for them
  // have to test for the pixels themselves.
  EXPECT_EQ(width(image.get()), 3) << "Close keeps the size";
  EXPECT_EQ(value(image.get(), 0, 0), -1);
  EXPECT_EQ(lastError(image.get()), 6);
  put(image.get(), 0, 0, 1);
  EXPECT_EQ(lastError(image.get()), 6);
  SAFEARRAY* row = nullptr;
  // -7 is neither true nor false, so a member that returned without setting its result would be
  // noticed.
  VARIANT_BOOL ok = -7;
  image->GetRow(0, &row, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lastError(image.get()), 6);
  // Whatever array the call left behind belongs to the caller, even after a failure.
  if (row) SafeArrayDestroy(row);
  image->Clear(0, nullptr, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lastError(image.get()), 6);
  EXPECT_FALSE(save(image.get(), dir_.file("closed.ppm")));
  EXPECT_EQ(lastError(image.get()), 6);
  // The refusal has to come before the target is created; otherwise an existing picture of that
  // name could be lost to a failed save.
  EXPECT_FALSE(std::ifstream(dir_.file("closed.ppm")).good());
}

TEST_F(ImageTest, ClearAndGetRow) {
  auto image = newImage();
  ASSERT_TRUE(create(image.get(), 3, 2));
  VARIANT_BOOL ok = 0;
  image->Clear(0x00FF00, nullptr, &ok);
  ASSERT_EQ(ok, 1);
  put(image.get(), 1, 2, 7);
  // A missing array is made, a short one grows to Width values.
  SAFEARRAY* row = SafeArrayCreateVector(VT_I4, 0, 1);
  // The array is passed by address because the call may make or enlarge it. The one element given
  // here has to become three.
  image->GetRow(1, &row, &ok);
  ASSERT_EQ(ok, 1);
  // The length is asserted before values[2] is read, which would lie outside an array that had not
  // grown.
  ASSERT_EQ(row->rgsabound[0].cElements, 3u);
  const LONG* values = static_cast<const LONG*>(row->pvData);
  EXPECT_EQ(values[0], 0x00FF00);
  EXPECT_EQ(values[2], 7);
  SafeArrayDestroy(row);
  image->GetRow(2, &row, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lastError(image.get()), 1);
  // It already has three elements, so its length gives no reason to refuse it and the element type
  // is what is being tested.
  SAFEARRAY* doubles = SafeArrayCreateVector(VT_R8, 0, 3);
  image->GetRow(0, &doubles, &ok);
  EXPECT_EQ(ok, 0) << "an array of another element type is refused";
  EXPECT_EQ(lastError(image.get()), 9);
  SafeArrayDestroy(doubles);
}

TEST_F(ImageTest, BmpRoundTripInMemoryAndDiskBased) {
  auto image = newImage();
  ASSERT_TRUE(create(image.get(), 5, 3));
  paint(image.get());
  // The comparison is with pixels read from the object, so it covers the file format and not the
  // arithmetic of paint.
  const auto expected = pixelsOf(image.get());
  ASSERT_TRUE(save(image.get(), dir_.file("p.bmp")));
  EXPECT_EQ(filename(image.get()), dir_.file("p.bmp"));

  for (bool inRam : {true, false}) {
    auto back = newImage();
    ASSERT_TRUE(open(back.get(), dir_.file("p.bmp"), gvUSE_FILE_EXTENSION, inRam));
    VARIANT_BOOL inMemory = -7;
    back->get_IsInRam(&inMemory);
    // Truth is reported as 1 here, not as the -1 that the wrappers pass in for a true argument.
    EXPECT_EQ(inMemory, inRam ? 1 : 0);
    EXPECT_EQ(pixelsOf(back.get()), expected) << (inRam ? "in memory" : "disk-based");
    OLE_COLOR transparency = 1;
    back->get_TransparencyColor(&transparency);
    // The file names no transparent colour. The expected value is the pattern at row 0, column 0:
    // red 0, green 7, blue 3, which makes 0x030700.
    EXPECT_EQ(static_cast<LONG>(transparency), expected[0]) << "the top-left pixel";
  }
}

TEST_F(ImageTest, DiskBasedWritesGoThroughAndOnlyInto24BitFiles) {
  auto image = newImage();
  ASSERT_TRUE(create(image.get(), 4, 3));
  ASSERT_TRUE(save(image.get(), dir_.file("d.bmp")));
  auto disk = newImage();
  ASSERT_TRUE(open(disk.get(), dir_.file("d.bmp"), gvBITMAP, false));
  put(disk.get(), 0, 1, 0x010203);
  EXPECT_EQ(value(disk.get(), 0, 1), 0x010203);
  // A column outside the row is refused on disk (it would leave the row).
  EXPECT_EQ(value(disk.get(), 1, 4), -1);
  // In memory the same pair would be accepted: 4 * (3 - 1 - 1) + 4 = 8 is the linear index of row
  // 0, column 0. On disk the column is checked by itself.
  EXPECT_EQ(lastError(disk.get()), 1);
  put(disk.get(), 1, 4, 0);
  EXPECT_EQ(lastError(disk.get()), 1);
  // The disk-based image is still open at this point, so the new value must have reached the file
  // without waiting for Close.
  auto again = newImage();
  ASSERT_TRUE(open(again.get(), dir_.file("d.bmp")));
  EXPECT_EQ(value(again.get(), 0, 1), 0x010203) << "written into the file at once";

  // The descriptor handed out is the caller's own.
  LONG fd = -1;
  disk->get_FileHandle(&fd);
  ASSERT_GE(fd, 0);
  struct stat st;
  EXPECT_EQ(::fstat(fd, &st), 0);
  // The headers take 14 + 40 = 54 bytes. A row of 4 pixels is 12 bytes, already a multiple of
  // four, so the 3 rows carry no padding.
  EXPECT_EQ(st.st_size, 54 + 3 * 12);
  ::close(fd);
  LONG none = 0;
  // An image held in memory has no open file to hand out, and -1 must replace the 0 put in
  // beforehand, since 0 is a valid descriptor.
  again->get_FileHandle(&none);
  EXPECT_EQ(none, -1);
}

TEST_F(ImageTest, SavingADiskBasedBmpShowsTheMessageAndWritesNothing) {
  auto image = newImage();
  ASSERT_TRUE(create(image.get(), 2, 2));
  ASSERT_TRUE(save(image.get(), dir_.file("src.bmp")));
  auto disk = newImage();
  ASSERT_TRUE(open(disk.get(), dir_.file("src.bmp"), gvBITMAP, false));

  struct Seen {
    std::vector<std::string> texts;
  } seen;
  void* previousContext = nullptr;
  // The handler is process-wide and is a plain function with a context pointer, so the lambda
  // captures nothing and reaches seen through that pointer. The previous pair is kept for putting
  // back.
  auto previous = gv::platform::setMessageBoxHandler(
      [](void* context, const std::string& text, const std::string&, UINT) {
        static_cast<Seen*>(context)->texts.push_back(text);
        return IDOK;
      },
      &seen, &previousContext);
  const bool saved = save(disk.get(), dir_.file("copy.bmp"), true);
  // Restored before any check is made: seen is a local, and a handler left installed would write
  // to it after the test has ended.
  gv::platform::setMessageBoxHandler(previous, previousContext);

  EXPECT_TRUE(saved);
  EXPECT_EQ(seen.texts, std::vector<std::string>{"Save function not enabled for disk based images"});
  EXPECT_FALSE(std::ifstream(dir_.file("copy.bmp")).good());
  EXPECT_FALSE(std::ifstream(dir_.file("copy.bpw")).good());
  // The object takes the new name although nothing was written, and the save counts as successful.
  EXPECT_EQ(filename(disk.get()), dir_.file("copy.bmp"));
  // As GIF or PPM the pixels are read from the file and written.
  ASSERT_TRUE(save(disk.get(), dir_.file("copy.ppm")));
  // Four pixels of 3 bytes follow a header of 40 bytes.
  EXPECT_EQ(readFile(dir_.file("copy.ppm")).size(), 40u + 12u);
}

TEST_F(ImageTest, ProgressGoesToTheReceiversOfEachOperation) {
  auto image = newImage();
  ASSERT_TRUE(create(image.get(), 50, 4));
  image->put_Key(Bstr("k1").get());
  RecordingCallback global, call;
  image->put_GlobalCallback(&global);

  ASSERT_TRUE(save(image.get(), dir_.file("p.bmp"), false, gvUSE_FILE_EXTENSION, &call));
  ASSERT_FALSE(call.events.empty());
  for (const auto& e : call.events) {
    EXPECT_EQ(e.key, "") << "BMP saves report with an empty key";
    EXPECT_EQ(e.message, "Saving Image");
  }
  // Row r of 4 stands at 25 * r percent. The first row's 0 is absent from the list, and so is 100,
  // as the report comes before the row and not after it.
  EXPECT_EQ(call.percents(), (std::vector<long>{25, 50, 75})) << "before each of 4 rows";
  ASSERT_TRUE(save(image.get(), dir_.file("p2.bmp")));
  EXPECT_TRUE(global.events.empty()) << "saves report to cBack only";

  call.events.clear();
  ASSERT_TRUE(open(image.get(), dir_.file("p.bmp"), gvUSE_FILE_EXTENSION, true, &call));
  // Asserted rather than expected because back and front below must not be called on empty lists.
  ASSERT_EQ(call.percents().size(), 100u) << "every percentage once";
  EXPECT_EQ(call.percents().back(), 100);
  EXPECT_EQ(call.events.front().key, "k1");
  EXPECT_EQ(call.events.front().message, "Opening Image");
  // A receiver given with the call replaces the global one for that call; the two are not both
  // told.
  EXPECT_TRUE(global.events.empty());
  ASSERT_TRUE(open(image.get(), dir_.file("p.bmp")));
  EXPECT_EQ(global.percents().size(), 100u) << "without cBack the GlobalCallback hears the open";

  call.events.clear();
  ASSERT_TRUE(save(image.get(), dir_.file("p.gif"), false, gvUSE_FILE_EXTENSION, &call));
  ASSERT_EQ(call.percents().size(), 100u);
  EXPECT_EQ(call.percents().back(), 100);
  EXPECT_EQ(call.events.back().key, "k1");
  EXPECT_EQ(call.events.back().message, "Compressing Image");
  image->put_GlobalCallback(nullptr);
}

TEST_F(ImageTest, CallbacksMayCloseOrReplaceTheImageMidOperation) {
  auto image = newImage();
  ASSERT_TRUE(create(image.get(), 40, 30));
  paint(image.get());
  const auto expected = pixelsOf(image.get());
  RecordingCallback closer;
  // Every report takes the pixels away and puts a 3 x 3 image in their place, so an operation that
  // went back to the object for its next row would find the wrong buffer or size.
  closer.onEachProgress = [&](const auto&) {
    VARIANT_BOOL ok;
    image->Close(&ok);
    image->CreateNew(3, 3, &ok);
  };
  for (const char* name : {"r.bmp", "r.gif"}) {
    // The callback left a 3 x 3 image behind in the previous round, so the picture is made anew
    // for each format.
    ASSERT_TRUE(create(image.get(), 40, 30));
    paint(image.get());
    EXPECT_TRUE(save(image.get(), dir_.file(name), true, gvUSE_FILE_EXTENSION, &closer)) << name;
  }
  auto back = newImage();
  ASSERT_TRUE(open(back.get(), dir_.file("r.bmp")));
  // The BMP is the file compared because a GIF holds at most 256 colours and could not return this
  // picture exactly.
  EXPECT_EQ(pixelsOf(back.get()), expected) << "the save wrote the picture it started with";

  // An open whose callback drops the client's last reference.
  IgvImage* raw = newImage().detach();
  RecordingCallback releaser;
  releaser.onEachProgress = [&](const auto&) {
    // raw is emptied before Release runs, so later reports of the same Open do not release a
    // second time.
    if (raw) std::exchange(raw, nullptr)->Release();
  };
  Bstr name(dir_.file("r.bmp"));
  VARIANT_BOOL ok = 0;
  // The call needs a pointer of its own because raw becomes null while it runs. The object has to
  // keep itself alive until Open returns, and self must not be used after that.
  IgvImage* self = raw;
  EXPECT_EQ(self->Open(name.get(), gvUSE_FILE_EXTENSION, -1, &releaser, &ok), S_OK);
  EXPECT_EQ(ok, 1);
  // Shows that the callback did run and drop the reference; without it the test would pass without
  // having tried anything.
  EXPECT_EQ(raw, nullptr);
}

}  // namespace
}  // namespace gv::test
