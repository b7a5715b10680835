/* avgridio.dll of the stand-in: the grid i/o functions the raster library
 * calls, over a layer store of its own. A layer is a directory holding
 * standin.hdr (one line of text: cell type, cell size, box, columns, rows)
 * and standin.dat (rows x columns four-byte cells, top row first, in the
 * machine's byte order). It exists to test the raster library's ESRI paths;
 * it is strict where those paths must be right: nothing works before
 * GridIOSetup, setup works only from the library's own directory, an open
 * layer cannot be deleted, and every access mode, handle, row and window is
 * checked. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define GV_ESRI_DECLARE_PROTOTYPES
#include "esri_functions.h"

float gvStandinMissingFloat(void); /* from avbase.dll */

/* Enum constants can size arrays in C, which const variables at file scope cannot. kMaxSide bounds
   the columns and the rows separately. */
enum { kMaxLayers = 32, kMaxPath = 4096, kMaxSide = 1 << 16 };

/* The fields of standin.hdr in their order there. The box runs left, bottom, right, top, so box[2]
   - box[0] is the width and box[3] - box[1] the height. */
typedef struct {
  int cellType;
  double cellSize;
  double box[4];
  int cols, rows;
} LayerInfo;

typedef struct {
  FILE* cells; /* NULL: the slot is free */
  char dir[kMaxPath];
  int writable;
  LayerInfo info;
  /* Valid only once windowSet is 1. The offsets count cells from the layer's top-left corner to
     the window's, and are negative when the window starts left of or above the layer. */
  int windowSet, windowCols, windowRows, colOffset, rowOffset;
} OpenLayer;

/* A handle is an index into this table. Static storage starts zeroed, so every slot is free when
   the library is loaded. */
static OpenLayer layers[kMaxLayers];
static int isSetUp;

/* Tests follow setup and exit through this file, as the library itself is
 * gone once unloaded. */
static void logEvent(const char* what) {
  const char* path = getenv("GV_ESRI_STANDIN_LOG");
  if (!path) return;
  FILE* f = fopen(path, "a");
  if (!f) return;
  fprintf(f, "%s\n", what);
  fclose(f);
}

/* Builds the path of a file inside a layer, dropping trailing separators so that "ints/" and
   "ints" give the same text. An empty file name yields the directory with one slash, the form kept
   in OpenLayer.dir. Returns 0 for a null, empty or overlong name. */
static int layerFile(const char* name, const char* file, char out[kMaxPath]) {
  if (!name) return 0;
  size_t n = strlen(name);
  while (n > 1 && (name[n - 1] == '/' || name[n - 1] == '\\')) --n;
  if (n == 0 || n >= kMaxPath - 32) return 0;
  /* snprintf returns the length it needed, so a result below kMaxPath means that nothing was cut
     off. */
  return snprintf(out, kMaxPath, "%.*s/%s", (int)n, name, file) < kMaxPath;
}

/* Cells travel as raw 32-bit words whatever their type. memcpy moves the bit pattern without
   converting the value or breaking C's aliasing rules. */
static uint32_t missingWord(int cellType) {
  uint32_t word;
  if (cellType == GV_ESRI_CELL_INTEGER) {
    int32_t missing = GV_ESRI_MISSING_INT;
    memcpy(&word, &missing, sizeof word);
  } else {
    float missing = gvStandinMissingFloat();
    memcpy(&word, &missing, sizeof word);
  }
  return word;
}

static int sideOf(double from, double to, double cellSize, int* side) {
  double cells = (to - from) / cellSize;
  /* Written as a negated range test so that NaN is refused too. The bound also keeps the rounded
     count within int. Zero passes, so a caller that needs at least one cell checks for itself. */
  if (!(cells >= 0 && cells <= kMaxSide)) return 0;
  *side = (int)lround(cells);
  return 1;
}

static int readInfo(const char* name, LayerInfo* info) {
  char path[kMaxPath];
  if (!layerFile(name, "standin.hdr", path)) return 0;
  FILE* f = fopen(path, "r");
  if (!f) return 0;
  int fields = fscanf(f, "standin-layer %d %lf %lf %lf %lf %lf %d %d", &info->cellType, &info->cellSize,
                      &info->box[0], &info->box[1], &info->box[2], &info->box[3], &info->cols, &info->rows);
  fclose(f);
  /* All eight fields must have been read before any of them is looked at. On failure info may be
     partly filled and must not be used. */
  return fields == 8 && (info->cellType == GV_ESRI_CELL_INTEGER || info->cellType == GV_ESRI_CELL_FLOAT) &&
         info->cellSize > 0 && info->cols > 0 && info->rows > 0 && info->cols <= kMaxSide &&
         info->rows <= kMaxSide;
}

/* Turns a handle into its slot, or NULL before setup, out of range or after closing. The calls
   that take a handle go through here first. */
static OpenLayer* layerOf(int handle) {
  if (!isSetUp || handle < 0 || handle >= kMaxLayers || !layers[handle].cells) return NULL;
  return &layers[handle];
}

/* Takes the first free slot, so the number of a closed handle is given out again. Returns -1 when
   the table is full or the cell file is absent or has the wrong size. */
static int openSlot(const char* name, const LayerInfo* info, int writable) {
  int handle = 0;
  while (handle < kMaxLayers && layers[handle].cells) ++handle;
  if (handle == kMaxLayers) return -1;
  char path[kMaxPath];
  if (!layerFile(name, "standin.dat", path)) return -1;
  FILE* cells = fopen(path, writable ? "r+b" : "rb");
  if (!cells) return -1;
  /* Unbuffered, so that every row call sees the file as it is now, as two
   * handles on one layer would in a real store. */
  setvbuf(cells, NULL, _IONBF, 0);
  /* A 3 x 2 layer must have exactly 24 bytes. The cast comes first so that the product is computed
     in long, as 65536 x 65536 would overflow int. */
  long expected = (long)info->cols * info->rows * 4;
  if (fseek(cells, 0, SEEK_END) != 0 || ftell(cells) != expected) {
    fclose(cells);
    return -1;
  }
  /* Clears what the slot's last user left, above all windowSet, so a new handle starts without a
     window. */
  memset(&layers[handle], 0, sizeof layers[handle]);
  layerFile(name, "", layers[handle].dir);
  layers[handle].cells = cells;
  layers[handle].writable = writable;
  layers[handle].info = *info;
  return handle;
}

int GridIOSetup(void) {
  Dl_info self;
  char here[PATH_MAX], mine[PATH_MAX];
  /* dladdr gives the file this function was loaded from. Both paths go through realpath, so
     symbolic links cannot make equal directories compare as different. */
  if (!dladdr((const void*)&GridIOSetup, &self) || !realpath(self.dli_fname, mine) || !getcwd(here, sizeof here)) {
    return 0;
  }
  char* slash = strrchr(mine, '/');
  if (slash) *slash = '\0';
  char resolvedHere[PATH_MAX];
  if (!realpath(here, resolvedHere) || strcmp(resolvedHere, mine) != 0) {
    logEvent("setup outside the library's directory");
    return 0;
  }
  isSetUp = 1;
  logEvent("setup");
  return 1;
}

/* Closes whatever is still open, so every handle given out becomes invalid, and a new GridIOSetup
   is needed before further calls work. */
int GridIOExit(void) {
  for (int i = 0; i < kMaxLayers; ++i) {
    if (layers[i].cells) fclose(layers[i].cells);
    layers[i].cells = NULL;
  }
  isSetUp = 0;
  logEvent("exit");
  return 1;
}

/* Returns a handle of 0 or more, or -1. The cell type and size are written only on success. */
int CellLayerOpen(const char* name, int accessMode, int ioMode, int* cellType, double* cellSize) {
  LayerInfo info;
  if (!isSetUp || ioMode != GV_ESRI_ROW_IO || !cellType || !cellSize) return -1;
  if (accessMode != GV_ESRI_READ_ONLY && accessMode != GV_ESRI_READ_WRITE) return -1;
  if (!readInfo(name, &info)) return -1;
  int handle = openSlot(name, &info, accessMode == GV_ESRI_READ_WRITE);
  if (handle >= 0) {
    *cellType = info.cellType;
    *cellSize = info.cellSize;
  }
  return handle;
}

int CellLayerCreate(const char* name, int accessMode, int ioMode, int cellType, double cellSize,
                    const double box[4]) {
  LayerInfo info;
  char dir[kMaxPath], path[kMaxPath];
  if (!isSetUp || accessMode != GV_ESRI_WRITE_ONLY || ioMode != GV_ESRI_ROW_IO || !box) return -1;
  if (cellType != GV_ESRI_CELL_INTEGER && cellType != GV_ESRI_CELL_FLOAT) return -1;
  if (!(cellSize > 0)) return -1;
  info.cellType = cellType;
  info.cellSize = cellSize;
  memcpy(info.box, box, sizeof info.box);
  /* The caller gives no counts; they follow from the box. With {100, 200, 130, 220} and a cell
     size of 10 the layer gets 3 columns and 2 rows. */
  if (!sideOf(box[0], box[2], cellSize, &info.cols) || !sideOf(box[1], box[3], cellSize, &info.rows)) return -1;
  if (info.cols < 1 || info.rows < 1) return -1;

  if (!layerFile(name, "", dir)) return -1;
  /* An existing directory is accepted, and the two files in it are then truncated and written
     anew. */
  if (mkdir(dir, 0777) != 0 && errno != EEXIST) return -1;
  if (!layerFile(name, "standin.hdr", path)) return -1;
  FILE* header = fopen(path, "w");
  if (!header) return -1;
  /* 17 significant digits are enough for a double to read back unchanged. */
  int written = fprintf(header, "standin-layer %d %.17g %.17g %.17g %.17g %.17g %d %d\n", info.cellType,
                        info.cellSize, info.box[0], info.box[1], info.box[2], info.box[3], info.cols, info.rows);
  if (fclose(header) != 0 || written < 0) return -1;

  if (!layerFile(name, "standin.dat", path)) return -1;
  FILE* cells = fopen(path, "wb");
  if (!cells) return -1;
  uint32_t word = missingWord(cellType);
  int ok = 1;
  /* Filling the whole file gives it the size openSlot checks for, and makes rows that are never
     written read as missing. */
  for (long i = 0; ok && i < (long)info.cols * info.rows; ++i) ok = fwrite(&word, 4, 1, cells) == 1;
  /* fclose stands first so that the file is closed even after a failed write. It also reports
     errors that show up only when the buffer is flushed. */
  if (fclose(cells) != 0 || !ok) return -1;
  return openSlot(name, &info, 1);
}

int CellLyrClose(int handle) {
  OpenLayer* layer = layerOf(handle);
  if (!layer) return -1;
  fclose(layer->cells);
  layer->cells = NULL;
  return 1;
}

int CellLyrExists(const char* name) {
  LayerInfo info;
  return isSetUp && readInfo(name, &info);
}

int GridDelete(const char* name) {
  char path[kMaxPath];
  if (!CellLyrExists(name) || !layerFile(name, "", path)) return 0;
  for (int i = 0; i < kMaxLayers; ++i) {
    /* Both sides were built by layerFile with an empty file name, so a trailing slash in the
       caller's name does not hide an open layer. */
    if (layers[i].cells && strcmp(layers[i].dir, path) == 0) return 0;
  }
  if (!layerFile(name, "standin.dat", path) || remove(path) != 0) return 0;
  if (!layerFile(name, "standin.hdr", path) || remove(path) != 0) return 0;
  if (layerFile(name, "", path)) rmdir(path); /* only when nothing else is in it */
  return 1;
}

int BndCellRead(const char* name, double box[4]) {
  LayerInfo info;
  if (!isSetUp || !box || !readInfo(name, &info)) return -1;
  memcpy(box, info.box, sizeof info.box);
  return 1;
}

/* Sets the window that the row calls count in. It may reach beyond the layer or miss it, and
   adjustedBox returns it moved to whole cells of the layer. */
int PrivateAccessWindowSet(int handle, const double box[4], double cellSize, double adjustedBox[4]) {
  OpenLayer* layer = layerOf(handle);
  if (!layer || !box || !adjustedBox) return -1;
  const LayerInfo* info = &layer->info;
  if (fabs(cellSize - info->cellSize) > 1e-9 * info->cellSize) return -1;
  int cols, rows;
  if (!sideOf(box[0], box[2], cellSize, &cols) || !sideOf(box[1], box[3], cellSize, &rows)) return -1;
  /* Columns count from the left edge but rows from the top one. With the layer's top at 220, a
     window top of 210 and cells of 10, rowShift is 1. */
  double colShift = (box[0] - info->box[0]) / cellSize, rowShift = (info->box[3] - box[3]) / cellSize;
  if (fabs(colShift) > kMaxSide || fabs(rowShift) > kMaxSide) return -1;
  layer->windowSet = 1;
  layer->windowCols = cols;
  layer->windowRows = rows;
  layer->colOffset = (int)lround(colShift);
  layer->rowOffset = (int)lround(rowShift);
  adjustedBox[0] = info->box[0] + layer->colOffset * cellSize;
  adjustedBox[3] = info->box[3] - layer->rowOffset * cellSize;
  adjustedBox[2] = adjustedBox[0] + cols * cellSize;
  adjustedBox[1] = adjustedBox[3] - rows * cellSize;
  return 1;
}

int PrivateWindowCols(int handle) {
  OpenLayer* layer = layerOf(handle);
  return layer && layer->windowSet ? layer->windowCols : -1;
}

int PrivateWindowRows(int handle) {
  OpenLayer* layer = layerOf(handle);
  return layer && layer->windowSet ? layer->windowRows : -1;
}

/* The part of window row `row` that lies inside the layer: window columns
 * [*first, *first + *count) starting at byte *offset of the cell file. */
static int overlap(const OpenLayer* layer, int row, int* first, int* count, long* offset) {
  const LayerInfo* info = &layer->info;
  if (!layer->windowSet || row < 0 || row >= layer->windowRows) return 0;
  int layerRow = row + layer->rowOffset;
  int start = layer->colOffset < 0 ? -layer->colOffset : 0;
  /* Window columns past the layer's right edge are cut off. For a layer of 3 columns, a window of
     5 and a colOffset of -1, start is 1 and end is 4, so count is 3. */
  int end = info->cols - layer->colOffset;
  if (end > layer->windowCols) end = layer->windowCols;
  *first = start;
  *count = layerRow >= 0 && layerRow < info->rows && end > start ? end - start : 0;
  *offset = ((long)layerRow * info->cols + start + layer->colOffset) * 4;
  /* A window row outside the layer is valid and has count 0. Its offset means nothing then, so
     callers test count before they seek. */
  return 1;
}

int GetWindowRow(int handle, int row, uint32_t* buffer) {
  OpenLayer* layer = layerOf(handle);
  int first, count;
  long offset;
  if (!layer || !buffer || !overlap(layer, row, &first, &count, &offset)) return -1;
  uint32_t missing = missingWord(layer->info.cellType);
  /* The buffer must hold windowCols words. All are set to missing first, and the read then
     overwrites only the part inside the layer. */
  for (int i = 0; i < layer->windowCols; ++i) buffer[i] = missing;
  if (count == 0) return 1;
  if (fseek(layer->cells, offset, SEEK_SET) != 0) return -1;
  return fread(buffer + first, 4, (size_t)count, layer->cells) == (size_t)count ? 1 : -1;
}

int PutWindowRow(int handle, int row, const uint32_t* buffer) {
  OpenLayer* layer = layerOf(handle);
  int first, count;
  long offset;
  if (!layer || !layer->writable || !buffer || !overlap(layer, row, &first, &count, &offset)) return -1;
  /* A file system that takes no more rows, for the tests of failed writes. */
  if (getenv("GV_ESRI_STANDIN_FAIL_ROWS")) return -1;
  /* Cells outside the layer are dropped, and a row wholly outside counts as written. */
  if (count == 0) return 1;
  /* The seek also meets C's rule that a stream open for update needs repositioning between a read
     and a write. */
  if (fseek(layer->cells, offset, SEEK_SET) != 0) return -1;
  if (fwrite(buffer + first, 4, (size_t)count, layer->cells) != (size_t)count) return -1;
  return fflush(layer->cells) == 0 ? 1 : -1;
}

void GetMissingFloat(float* value) {
  if (value) *value = gvStandinMissingFloat();
}
