// The table of subcommands: the one place that lists them.
#include "cli.h"

namespace gv::cli {

int runRegister(const Args& args);
int runUnregister(const Args& args);
int runClasses(const Args& args);
int runInfo(const Args& args);
int runConvert(const Args& args);

const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"register", "register LIBRARY...", "register the classes of in-process server libraries",
       "Calls DllRegisterServer of each LIBRARY (a path to a .so file). The entries go to the\n"
       "registry in use: $GV_REGISTRY, else bin/gv.registry beside gv in a build tree, else\n"
       "~/.local/share/gv/registry.reg.",
       &runRegister},
      {"unregister", "unregister LIBRARY...", "remove the registry entries of libraries",
       "Calls DllUnregisterServer of each LIBRARY.", &runUnregister},
      {"classes", "classes [--json]", "list the registered classes",
       "Lists every registered class: programmatic identifier, class identifier and library.", &runClasses},
      {"info", "info PATH [--json] [--progress]", "describe a grid file",
       "Opens PATH and prints what it holds. Grids (.asc ASCII, .bgd binary, ESRI grid directories):\n"
       "cell type, file type, columns and rows, cell size, centre of the lower-left cell, no-data\n"
       "value, minimum, maximum, projection and notes. --json prints one JSON object with the keys\n"
       "kind, dataType, fileType, cols, rows, dX, dY, xllCenter, yllCenter, nodata, min, max,\n"
       "projection, notes (numbers in their shortest round-trip form). --progress prints one\n"
       "'PERCENT MESSAGE' line per progress report of the read instead of the bar shown on a terminal.",
       &runInfo},
      {"convert", "convert IN OUT [--type short|long|float|double] [--disk] [--progress]",
       "convert a grid to another format or cell type",
       "Reads the grid IN and writes it to OUT, the format chosen by OUT's extension (.asc ASCII,\n"
       ".bgd binary). --type writes cells of another type (float takes the nearest value; long and\n"
       "short truncate toward zero, short keeping the low 16 bits). --disk opens a binary IN\n"
       "disk-based and creates a binary OUT disk-based, so grids larger than memory convert in\n"
       "bounded memory (an ASCII grid is always held in memory, so an ASCII OUT is not bounded;\n"
       "with --type, disk-based cells are written one by one, which is slow for large grids).\n"
       "--progress prints one 'PERCENT MESSAGE' line per progress report instead of the bar shown\n"
       "on a terminal.",
       &runConvert},
  };
  return table;
}

}  // namespace gv::cli
