// Command line and option table: turns the joined command line into settings.
#pragma once
#include <cstdint>

#include "base/options.h"

int Command_Line_Split(const char* text);
void Cmd_Line_Item(const char* item, uint32_t length);
int Cmd_Option_Find(const char* name, uint32_t length);
