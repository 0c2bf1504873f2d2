// The run's settings and counters: the options the command line gave and
// the pass loop's state, read by every layer above.
#pragma once
#include <cstdint>

constexpr const char* Program_Title = "Quarn Assembler version 0.36.28";

constexpr uint32_t Name_Slot_Size = 256;
constexpr uint32_t Name_Slot_Count = 5;

struct Info_Flag_Set {
  uint32_t list, list_pass, info, info_proc, info_stru, info_equ, info_enum, info_tkn,
      info_files, info_reloc, info_lines, dll, bench, info_sect;
};

// The output formats, each a row of the format table (model/formats.h).
enum Output_Format_Code : uint32_t {
  Format_Binary = 0, Format_PE32 = 1, Format_OMF32 = 2, Format_COFF32 = 3, Format_PE64 = 4,
  Format_ELF32 = 5, Format_MachO32 = 6, Format_COFF64 = 7, Format_ELF64 = 8,
  Output_Format_Count = 9,
};

struct Options_State {
  uint32_t Output_Format = Format_PE32;  // an Output_Format_Code
  uint32_t Pe_Subsystem = 2;
  uint32_t Quiet = 0;
  uint32_t Short_Jumps = 0;
  uint32_t Proc_Align = 16;
  uint32_t Debug_Info = 0;
  Info_Flag_Set Info_Flags = {};
  // help flags
  uint32_t Help_All = 0, Help_Usage = 0, Help_Page_1 = 0, Help_Page_2 = 0, Help_Page_3 = 0,
           Help_Page_4 = 0, Help_Printed = 0;
  uint32_t Cmd_Error_Count = 0;
  char Name_Slots[Name_Slot_Count][Name_Slot_Size] = {};
  uint32_t Name_Present[Name_Slot_Count] = {};
  uint32_t Name_Slot_Index = 0;
  uint32_t Item_Mode = 1;  // 1 file name, 2 option, 3 equate name after -d
};
extern Options_State Options;

inline const char* Input_File_Name() { return Options.Name_Slots[1]; }
inline const char* Output_File_Name() { return Options.Name_Slots[2]; }

constexpr uint32_t Min_Passes = 2;
constexpr uint32_t Max_Passes = 255;

struct Pass_State {
  uint32_t Pass_Number = 1;
  uint32_t Change_Counter = 0;
  uint32_t Line_Counter = 0;
  uint32_t Exit_Code = 0;
  // Range checks that failed in this pass against addresses that may still
  // move (LOOP's reach). A pass that changes nothing is followed by one more
  // with the same addresses, which reports them (Addresses_Settled).
  uint32_t Range_Deferred = 0;
  uint32_t Addresses_Settled = 0;
};
extern Pass_State Pass;

// The listing's switches, read by every statement that may be listed.
struct Listing_State {
  uint32_t Listing_On = 0;
  uint32_t Listing_Pass = 0;       // 1 during the extra listing-only pass (and any pass after it)
  uint32_t Listing_Skip_Once = 0;  // the next Listing_Line writes nothing (the `option list_on` line)
  uint32_t Listing_Width = 0;      // visual width of the last listed line; 0: no dump follows
  uint32_t Listing_Open_Now = 0;   // a listing file is being built in this pass
  // Where the last dump ended: a line whose nested text (an include, a REPT
  // body) listed its own bytes dumps only what follows them.
  uint32_t Dumped_Section = 0;
  uint32_t Dumped_Offset = 0;
};
extern Listing_State Listing;
