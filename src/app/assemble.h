// Assembling a file: creates the tables, runs the pass loop until nothing
// changes, writes the output and frees the tables.
#pragma once
#include <cstdint>

#include "base/options.h"

void Assemble_File();
int Assemble_Passes();
