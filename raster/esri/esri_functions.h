/* The functions of ESRI's grid i/o library (avgridio.dll) that the raster
 * library calls, written once: the loader resolves each by this exact name
 * and the test stand-in library implements them from the same list, so both
 * sides agree on every argument.
 *
 * Conventions of the library: access modes 1 read-only, 2 read-write,
 * 3 write-only; i/o mode 1 row access; cell types 1 integer, 2 floating
 * point. Row buffers hold four-byte values (32-bit integers for an integer
 * layer, floats for a floating-point layer) and have room for the window's
 * columns plus one. A box is {xmin, ymin, xmax, ymax}. Handles are >= 0;
 * a negative result is a failure.
 *
 * Plain C so that the stand-in can be a C library. */
#ifndef GV_RASTER_ESRI_FUNCTIONS_H
#define GV_RASTER_ESRI_FUNCTIONS_H

#include <stdint.h>

#define GV_ESRI_READ_ONLY 1
#define GV_ESRI_READ_WRITE 2
#define GV_ESRI_WRITE_ONLY 3
#define GV_ESRI_ROW_IO 1
#define GV_ESRI_CELL_INTEGER 1
#define GV_ESRI_CELL_FLOAT 2
#define GV_ESRI_MISSING_INT (-2147483647)

/* X(result, name, parameter list) for every function, in one table. */
#define GV_ESRI_FUNCTION_LIST(X)                                                            \
  X(int, GridIOSetup, (void))                                                               \
  X(int, GridIOExit, (void))                                                                \
  X(int, CellLayerOpen,                                                                     \
    (const char* name, int accessMode, int ioMode, int* cellType, double* cellSize))        \
  X(int, CellLayerCreate,                                                                   \
    (const char* name, int accessMode, int ioMode, int cellType, double cellSize,           \
     const double box[4]))                                                                  \
  X(int, CellLyrClose, (int handle))                                                        \
  X(int, CellLyrExists, (const char* name))                                                 \
  X(int, GridDelete, (const char* name))                                                    \
  X(int, BndCellRead, (const char* name, double box[4]))                                    \
  X(int, PrivateAccessWindowSet,                                                            \
    (int handle, const double box[4], double cellSize, double adjustedBox[4]))              \
  X(int, PrivateWindowCols, (int handle))                                                   \
  X(int, PrivateWindowRows, (int handle))                                                   \
  X(int, GetWindowRow, (int handle, int row, uint32_t* buffer))                             \
  X(int, PutWindowRow, (int handle, int row, const uint32_t* buffer))                       \
  X(void, GetMissingFloat, (float* value))

/* Pointer types: GridIOSetupFn and so on. */
#define GV_ESRI_POINTER_TYPE(result, name, params) typedef result(*name##Fn) params;
GV_ESRI_FUNCTION_LIST(GV_ESRI_POINTER_TYPE)
#undef GV_ESRI_POINTER_TYPE

/* Prototypes, for the side that implements the functions: its definitions
 * must then match the table. The loader never links them. */
#ifdef GV_ESRI_DECLARE_PROTOTYPES
#ifdef __cplusplus
extern "C" {
#endif
#define GV_ESRI_PROTOTYPE(result, name, params) result name params;
GV_ESRI_FUNCTION_LIST(GV_ESRI_PROTOTYPE)
#undef GV_ESRI_PROTOTYPE
#ifdef __cplusplus
}
#endif
#endif

#endif
