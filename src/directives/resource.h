// Resource statements: dialogs, menus and their items, filling the resource
// table of model/resource.h.
#pragma once
#include <cstdint>

#include "model/resource.h"

void Resource_Reset_Pass();
// At the end of the main source file: a `begin` left open.
void Resource_File_End_Checks();
struct Keyword_Entry;
void Dir_Dialogex(const Keyword_Entry* keyword);
void Dir_Menuex(const Keyword_Entry* keyword);
void Dir_Begin(const Keyword_Entry* keyword);
void Dir_End(const Keyword_Entry* keyword);
void Dir_Popup(const Keyword_Entry* keyword);
void Dir_Menuitem(const Keyword_Entry* keyword);
void Dir_Control(const Keyword_Entry* keyword);
void Dir_Emit_Rsrc(const Keyword_Entry* keyword);
