// The info lists: written after the output, the section list after every
// pass; `$emit_info` puts the -info text into a section.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Byte_Sink;
struct Keyword_Entry;

// The -info text: each PROC and its local labels, then every label.
void Info_Ollydbg_Text(Byte_Sink& sink);
void Info_Lists_Write();
// The names of the lists that Info_Lists_Write will write.
std::vector<std::string> Info_List_Names();
// The -info_sect list of that pass.
std::string Info_Sections_File_Name(uint32_t pass);
void Info_Sections();
void Dir_Emit_Info(const Keyword_Entry* keyword);
