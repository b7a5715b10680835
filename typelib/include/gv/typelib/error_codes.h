// The error vocabulary of the system: every numeric code, its name and its
// text, in one table. Objects record these codes (LastErrorCode) and answer
// ErrorMsg with these texts; clients compare codes and may print the texts.
// The header is self-contained (no library to link), so clients include it
// as they include the interfaces; the frame takes its names from it.
//
// Texts are part of the interface (clients compare them), so they stay
// exactly as they are, misspellings included.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

// X(name, code, text) for every entry, sorted by code.
#define GV_ERROR_CODES(X) \
  X(kNoError,                         0, "No Error") \
  X(kIndexOutOfBounds,                1, "Index Out of Bounds") \
  X(kParameterWasNull,                2, "Parameter was NULL") \
  X(kInvalidFileExtension,            3, "Invalid File Extension") \
  X(kInvalidFilename,                 4, "Invalid Filename") \
  X(kUnrecoverableError,              5, "Unrecoverable Error") \
  X(kFileNotOpen,                     6, "File Not Open") \
  X(kZeroLengthString,                7, "Zero Length String") \
  X(kIncorrectVariantType,            8, "Incorrect Variant Type") \
  X(kInvalidParameterValue,           9, "Invalid Parameter Value") \
  X(kInterfaceNotSupported,          10, "Interface Not Supported") \
  X(kRequiresDataInMemory,           11, "Desired procedure requires data to be in memory") \
  X(kCouldntOpenFile,                12, "Couldn't open file.") \
  X(kUnsupportedFileExtension,       13, "Unsupported file extension") \
  X(kCouldntCreateFile,              14, "Couldn't create file") \
  X(kInvalidFile,                    15, "Invalid File") \
  X(kInvalidVariantType,             16, "Invalid VARIANT type") \
  X(kValueOutOfRange0To1,            17, "Value was out of range (0 to 1)") \
  X(kUnableToRetrieveComObject,      18, "Unable to retreive COM object from dll") \
  \
  X(kUnsupportedShapefileType,      201, "Unsupported Shapefile Type") \
  X(kIncompatibleShapefileType,     202, "Incompatible Shapefile Type") \
  X(kCouldntOpenShp,                203, "Couldn't open .shp file") \
  X(kCouldntOpenShx,                204, "Couldn't open .shx file") \
  X(kInvalidShp,                    205, "Invalid .shp file") \
  X(kInvalidShx,                    206, "Invalid .shx file") \
  X(kShapefileInEditMode,           207, "Shapefile Funcion cannot execute in edit mode") \
  X(kShapefileNotInEditMode,        208, "Shapefile Function cannot execute unless in edit mode") \
  X(kCouldntCreateShp,              209, "Couldn't create .shp file") \
  X(kCouldntCreateShx,              210, "Couldn't create .shx file") \
  X(kShpExists,                     211, ".shp file already exists") \
  X(kShxExists,                     212, ".shx file already exists") \
  X(kIncompatibleShapeType,         213, "Shape type is incompatible with the Shapefile type") \
  \
  X(kGridNotInitialized,            401, "Grid is not initialized") \
  X(kInvalidDataType,               402, "Invalid Data Type") \
  X(kInvalidGridFileType,           403, "Invalid GridFile Type") \
  X(kRowsOrColumnsZero,             404, "Rows or Columns is zero") \
  X(kIncompatibleDataType,          405, "Incompatible DataType") \
  X(kEsriDllNotInitialized,         406, "ESRI dll not Initialized") \
  X(kEsriReadBoundsFailed,          407, "ESRI ReadBounds Failed") \
  X(kEsriAccessWindowSetFailed,     408, "ESRI AccessWindowSet Failed") \
  X(kCouldntAllocateMemory,         409, "Couldn't allocate memory") \
  X(kEsriLayerOpenFailed,           410, "ESRI LayerOpen Failed") \
  X(kEsriLayerCreateFailed,         411, "ESRI LayerCreate Failed") \
  X(kEsriDeleteLayerFailed,         412, "ESRI DeleteLayer Failed") \
  X(kSdtsBadFileHeader,             413, "SDTS bad file header") \
  \
  X(kCouldntWriteWorldFile,         601, "Couldn't write the world file.") \
  X(kWidthHeightNotPositive,        602, "Width and Height must be greater than zero.") \
  X(kDyNotPositive,                 603, "dY must be greater than zero.") \
  X(kDxNotPositive,                 604, "dX must be greater than zero.") \
  \
  X(kCouldntOpenDbf,                801, "Couldn't open .dbf file") \
  X(kDbfInEditMode,                 802, "DBF Funcion cannot execute in edit mode") \
  X(kDbfNotInEditMode,              803, "DBF Function cannot execute unless in edit mode") \
  X(kDbfExists,                     804, ".dbf file already exists") \
  X(kDbfMissing,                    805, ".dbf file does not exist") \
  X(kCouldntCreateDbf,              806, "Couldn't create .dbf file") \
  \
  X(kValueOutOfRange0To180,        1001, "Value was out of range (0 to 180)") \
  X(kValueOutOfRangeMinus360To360, 1002, "Value was out of range (-360 to 360)") \
  X(kGridSmallerThanShapefile,     1003, "The extents of the grid are smaller than the shapefile's extents") \
  X(kConcaveNeedsConnectionGrid,   1004, "Concave polygons require a valid Connection Grid") \
  X(kIncompatibleDx,               1005, "The dX of the Grids is incompatible") \
  X(kIncompatibleDy,               1006, "The dY of the Grids is incompatible") \
  X(kBadFinalPointIndex,           1007, "The FinalPointIndex must be 0 or number of points - 1") \
  X(kToleranceTooLarge,            1008, "The Tolerance is larger than the length of a shape") \
  X(kShapeCountNotNetworkSize,     1009, "The number of shapes is different than the network size") \
  X(kInvalidCurrentNode,           1010, "The current node is invalid") \
  X(kCurrentNodeIsOutlet,          1011, "The current node is the outlet") \
  X(kNetworkMissing,               1012, "The network does not exist") \
  X(kOutletParentFixed,            1013, "The outlet's parent cannot be changed") \
  X(kLoopInNetwork,                1014, "A loop exists or would be created by this action") \
  X(kMissingDbfField,              1015, "A necessary field is missing from the dbf") \
  X(kInvalidDbfField,              1016, "A necessary field is invalid") \
  X(kInvalidDbfFieldValue,         1017, "A necessary field value is invalid") \
  \
  X(kInvalidLayerHandle,           1201, "Invalid LayerHandle") \
  X(kInvalidDrawHandle,            1202, "Invalid DrawHandle") \
  X(kWindowLocked,                 1203, "Window Locked") \
  X(kInvalidLayerPosition,         1204, "Invalid Layer Position") \
  X(kInitInvalidDc,                1205, "Cannot Initialize: Invalid DC") \
  X(kInitSetupPixelFormat,         1206, "Cannot Initialize: Setup Pixel Format") \
  X(kInitCreateContext,            1207, "Cannot Initialize: Create Context") \
  X(kInitMakeCurrent,              1208, "Cannot Initialize: Make Current") \
  X(kUnexpectedLayerType,          1209, "Unexpected Layer Type") \
  X(kMapNotInitialized,            1210, "Map isn't initialized") \
  X(kInvalidMapState,              1211, "MapState string is Invalid") \
  X(kMapStateLayerLoadFailed,      1212, "Layer specified in MapState string failed to load") \
  \
  X(kValueMustBePowerOfTwo,        1401, "The value must be 2^n") \
  X(kViewerNotInitialized,         1402, "The viewer is not initialized") \
  /* end of the table */

namespace gv::typelib {

// The underlying type is fixed to long, the type Entry::code and errorText use, so an ErrorCode
// converts to their type without a cast or a loss. Names and numbers come from GV_ERROR_CODES, so
// a new error is added there as one row and appears here and in the lookup table together.
enum ErrorCode : long {
// Keeps the first two columns of a row and drops the text: the row for 15 becomes "kInvalidFile =
// 15,". The macro is undefined again right after use so that it does not spread to files that
// include this header.
#define GV_ERROR_CODE_ENUM(name, code, text) name = code,
  GV_ERROR_CODES(GV_ERROR_CODE_ENUM)
#undef GV_ERROR_CODE_ENUM
};

namespace error_table_detail {
// One row as errorText searches it. The text views a string literal, which lives as long as the
// program, so a returned view may be kept without copying.
struct Entry {
  long code;
  std::string_view text;
};
// Built from the same rows as the enum and in the same order, which is the order the binary search
// in errorText depends on. Being inline, it is one array shared by every source file that includes
// the header.
inline constexpr Entry kEntries[] = {
#define GV_ERROR_CODE_ENTRY(name, code, text) {code, text},
    GV_ERROR_CODES(GV_ERROR_CODE_ENTRY)
#undef GV_ERROR_CODE_ENTRY
};
// Compares each entry with the one before it, which is enough to prove the whole order. Using >=
// also rejects equal neighbours: 18 followed by 201 passes, while 18 followed by 18 or 201
// followed by 19 returns false.
constexpr bool sortedAndUnique() {
  for (std::size_t i = 1; i < std::size(kEntries); ++i)
    if (kEntries[i - 1].code >= kEntries[i].code) return false;
  return true;
}
// Stops the build when a row is added out of place or a code is used twice; without it errorText
// could miss an entry that is in the table.
static_assert(sortedAndUnique(), "the error table is sorted by code, each code once");
}  // namespace error_table_detail

// Also serves as the mark of a failed lookup in isKnownErrorCode, so no row of the table may use
// this same text, or its code would count as unknown.
inline constexpr std::string_view kUnknownErrorText = "Invalid Error Code";

// The table's text for code; "Invalid Error Code" for any code not in it.
constexpr std::string_view errorText(long code) {
  // A reference keeps the array type, so std::size still works on it below.
  const auto& entries = error_table_detail::kEntries;
  // The answer is sought in the half-open range from lo up to but not including hi. The loop ends
  // with lo at the first entry whose code is not below the wanted one, or at the table's size when
  // every code is smaller.
  std::size_t lo = 0, hi = std::size(entries);
  while (lo < hi) {
    // Always below hi, so the index is valid. For code 203 in the 86 entries, mid goes 43, 21, 10,
    // 16, 19, 20, and lo ends at 21, the entry for 203.
    const std::size_t mid = lo + (hi - lo) / 2;
    // Everything up to and including mid is too small, so the search can go on after it.
    if (entries[mid].code < code) {
      lo = mid + 1;
    } else {
      // The entry at mid may be the match, so it is kept as the end position rather than skipped;
      // the range still shrinks because mid was below hi.
      hi = mid;
    }
  }
  // The bounds test has to come first: for 1403 lo equals the table's size and there is no entry
  // to read. A code in a gap stops at its larger neighbour, as 19 stops at 201, and the equality
  // test then turns it into the unknown text.
  return lo < std::size(entries) && entries[lo].code == code ? entries[lo].text : kUnknownErrorText;
}

// Compares the characters of the two texts, not their addresses. Known does not mean failed: 0 is
// in the table, so kNoError gives true, while 19 gives false.
constexpr bool isKnownErrorCode(long code) { return errorText(code) != kUnknownErrorText; }

}  // namespace gv::typelib
