// Saves made through the objects themselves, in a child process of the
// harness: the shapefile's StopEditingShapes and SaveAs and the table's
// StopEditingTable. Each loads its object, writes one byte to markFd just
// before the save starts (the kill is timed from there) and returns the
// child's exit status.
#pragma once

namespace gv::crash {

using ObjectSave = int (*)(int markFd);

int shapefileStopEditingShapes(int markFd);  // blocks.shp: a point of the first shape moved
int shapefileSaveAs(int markFd);             // blocks.shp saved as copy.shp
int tableStopEditingTable(int markFd);       // blocks.dbf: one cell of every row changed

}  // namespace gv::crash
