// Every kind of save the harness kills: the gv commands that write an
// output, and the object saves gv has no command for. A kind's files live in
// its own directory; the shared inputs in ../inputs.
#pragma once

#include <string>
#include <vector>

#include "object_saves.h"

namespace gv::crash {

struct SaveKind {
  std::string name;
  std::vector<std::string> targets;  // the files the save replaces, as one set
  std::vector<std::string> args;     // gv's arguments; empty for an object save
  ObjectSave objectSave = nullptr;
  // gv's arguments that make the old targets; empty: the targets start
  // absent or as copies of inputs (copies).
  std::vector<std::string> oldArgs;
  std::vector<std::string> copies;  // files of ../inputs copied into the kind's directory
  std::vector<std::string> inputs;  // files of the kind's directory that must never change
  bool ownRegistry = false;         // gv runs with $GV_REGISTRY = reg.reg in the directory
};

std::vector<SaveKind> saveKinds();

// Writes the shared inputs into dir (grids, images, shapefiles), with gv
// at gvPath for what only gv makes; false after printing why.
bool makeInputs(const std::string& dir, const std::string& gvPath);

}  // namespace gv::crash
