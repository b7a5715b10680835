// The error vocabulary shared by every library: numeric codes and their
// texts. Every library carries this table; the texts are returned exactly as
// written here.
#pragma once

#include <string_view>

namespace gv::frame {

// Named codes for the places that record them. The table in errors.cpp is
// the one place where a code meets its text.
enum ErrorCode : long {
  kNoError = 0,
  kIndexOutOfBounds = 1,
  kParameterWasNull = 2,
  kInvalidFileExtension = 3,
  kInvalidFilename = 4,
  kUnrecoverableError = 5,
  kFileNotOpen = 6,
  kZeroLengthString = 7,
  kIncorrectVariantType = 8,
  kInvalidParameterValue = 9,
  kInterfaceNotSupported = 10,
  kRequiresDataInMemory = 11,
  kCouldntOpenFile = 12,
  kUnsupportedFileExtension = 13,
  kCouldntCreateFile = 14,
  kInvalidFile = 15,
  kInvalidVariantType = 16,
  kValueOutOfRange0To1 = 17,
  kUnableToRetrieveComObject = 18,

  kUnsupportedShapefileType = 201,
  kIncompatibleShapefileType = 202,
  kCouldntOpenShp = 203,
  kCouldntOpenShx = 204,
  kInvalidShp = 205,
  kInvalidShx = 206,
  kShapefileInEditMode = 207,
  kShapefileNotInEditMode = 208,
  kCouldntCreateShp = 209,
  kCouldntCreateShx = 210,
  kShpExists = 211,
  kShxExists = 212,
  kIncompatibleShapeType = 213,

  kGridNotInitialized = 401,
  kInvalidDataType = 402,
  kInvalidGridFileType = 403,
  kRowsOrColumnsZero = 404,
  kIncompatibleDataType = 405,
  kEsriDllNotInitialized = 406,
  kEsriReadBoundsFailed = 407,
  kEsriAccessWindowSetFailed = 408,
  kCouldntAllocateMemory = 409,
  kEsriLayerOpenFailed = 410,
  kEsriLayerCreateFailed = 411,
  kEsriDeleteLayerFailed = 412,
  kSdtsBadFileHeader = 413,

  kCouldntWriteWorldFile = 601,
  kWidthHeightNotPositive = 602,
  kDyNotPositive = 603,
  kDxNotPositive = 604,

  kCouldntOpenDbf = 801,
  kDbfInEditMode = 802,
  kDbfNotInEditMode = 803,
  kDbfExists = 804,
  kDbfMissing = 805,
  kCouldntCreateDbf = 806,

  kValueOutOfRange0To180 = 1001,
  kValueOutOfRangeMinus360To360 = 1002,
  kGridSmallerThanShapefile = 1003,
  kConcaveNeedsConnectionGrid = 1004,
  kIncompatibleDx = 1005,
  kIncompatibleDy = 1006,
  kBadFinalPointIndex = 1007,
  kToleranceTooLarge = 1008,
  kShapeCountNotNetworkSize = 1009,
  kInvalidCurrentNode = 1010,
  kCurrentNodeIsOutlet = 1011,
  kNetworkMissing = 1012,
  kOutletParentFixed = 1013,
  kLoopInNetwork = 1014,
  kMissingDbfField = 1015,
  kInvalidDbfField = 1016,
  kInvalidDbfFieldValue = 1017,
};

// The table's text for code; "Invalid Error Code" for any code not in it.
std::string_view errorMessage(long code);

}  // namespace gv::frame
