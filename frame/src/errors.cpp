// The error table. Texts are part of the interface (clients compare them),
// so they stay exactly as they are, misspellings included.
#include "gv/frame/errors.h"

#include <algorithm>
#include <iterator>

namespace gv::frame {
namespace {

struct Entry {
  long code;
  std::string_view text;
};

// Sorted by code for the binary search below.
constexpr Entry kTable[] = {
    {0, "No Error"},
    {1, "Index Out of Bounds"},
    {2, "Parameter was NULL"},
    {3, "Invalid File Extension"},
    {4, "Invalid Filename"},
    {5, "Unrecoverable Error"},
    {6, "File Not Open"},
    {7, "Zero Length String"},
    {8, "Incorrect Variant Type"},
    {9, "Invalid Parameter Value"},
    {10, "Interface Not Supported"},
    {11, "Desired procedure requires data to be in memory"},
    {12, "Couldn't open file."},
    {13, "Unsupported file extension"},
    {14, "Couldn't create file"},
    {15, "Invalid File"},
    {16, "Invalid VARIANT type"},
    {17, "Value was out of range (0 to 1)"},
    {18, "Unable to retreive COM object from dll"},
    {201, "Unsupported Shapefile Type"},
    {202, "Incompatible Shapefile Type"},
    {203, "Couldn't open .shp file"},
    {204, "Couldn't open .shx file"},
    {205, "Invalid .shp file"},
    {206, "Invalid .shx file"},
    {207, "Shapefile Funcion cannot execute in edit mode"},
    {208, "Shapefile Function cannot execute unless in edit mode"},
    {209, "Couldn't create .shp file"},
    {210, "Couldn't create .shx file"},
    {211, ".shp file already exists"},
    {212, ".shx file already exists"},
    {213, "Shape type is incompatible with the Shapefile type"},
    {401, "Grid is not initialized"},
    {402, "Invalid Data Type"},
    {403, "Invalid GridFile Type"},
    {404, "Rows or Columns is zero"},
    {405, "Incompatible DataType"},
    {406, "ESRI dll not Initialized"},
    {407, "ESRI ReadBounds Failed"},
    {408, "ESRI AccessWindowSet Failed"},
    {409, "Couldn't allocate memory"},
    {410, "ESRI LayerOpen Failed"},
    {411, "ESRI LayerCreate Failed"},
    {412, "ESRI DeleteLayer Failed"},
    {413, "SDTS bad file header"},
    {601, "Couldn't write the world file."},
    {602, "Width and Height must be greater than zero."},
    {603, "dY must be greater than zero."},
    {604, "dX must be greater than zero."},
    {801, "Couldn't open .dbf file"},
    {802, "DBF Funcion cannot execute in edit mode"},
    {803, "DBF Function cannot execute unless in edit mode"},
    {804, ".dbf file already exists"},
    {805, ".dbf file does not exist"},
    {806, "Couldn't create .dbf file"},
    {1001, "Value was out of range (0 to 180)"},
    {1002, "Value was out of range (-360 to 360)"},
    {1003, "The extents of the grid are smaller than the shapefile's extents"},
    {1004, "Concave polygons require a valid Connection Grid"},
    {1005, "The dX of the Grids is incompatible"},
    {1006, "The dY of the Grids is incompatible"},
    {1007, "The FinalPointIndex must be 0 or number of points - 1"},
    {1008, "The Tolerance is larger than the length of a shape"},
    {1009, "The number of shapes is different than the network size"},
    {1010, "The current node is invalid"},
    {1011, "The current node is the outlet"},
    {1012, "The network does not exist"},
    {1013, "The outlet's parent cannot be changed"},
    {1014, "A loop exists or would be created by this action"},
    {1015, "A necessary field is missing from the dbf"},
    {1016, "A necessary field is invalid"},
    {1017, "A necessary field value is invalid"},
    {1201, "Invalid LayerHandle"},
    {1202, "Invalid DrawHandle"},
    {1203, "Window Locked"},
    {1204, "Invalid Layer Position"},
    {1205, "Cannot Initialize: Invalid DC"},
    {1206, "Cannot Initialize: Setup Pixel Format"},
    {1207, "Cannot Initialize: Create Context"},
    {1208, "Cannot Initialize: Make Current"},
    {1209, "Unexpected Layer Type"},
    {1210, "Map isn't initialized"},
    {1211, "MapState string is Invalid"},
    {1212, "Layer specified in MapState string failed to load"},
    {1401, "The value must be 2^n"},
    {1402, "The viewer is not initialized"},
};

}  // namespace

std::string_view errorMessage(long code) {
  const auto it = std::lower_bound(std::begin(kTable), std::end(kTable), code,
                                   [](const Entry& e, long c) { return e.code < c; });
  if (it == std::end(kTable) || it->code != code) return "Invalid Error Code";
  return it->text;
}

}  // namespace gv::frame
