// Command line and option table.
#include "app/cmdline.h"

#include "base/diag.h"
#include "base/text.h"
#include "model/formats.h"
#include "model/symbols.h"
#include "output/listing.h"

namespace {

using Option_Handler = void (*)();

// Applies the joined command line to Options. Command_Line_Split resets the settings and cuts the
// text into items at blanks, where a double quote at an item's start groups a name that holds
// blanks. Cmd_Line_Item reads each item by Item_Mode: 1 stores a file name in the next name slot,
// 2 reads an item that began with '-', and 3 makes the item after -d an equate. Longer options are
// looked up by Cmd_Option_Find, first among the output formats' names and then in the option
// table, whose handlers set fields of Options. Errors are printed and counted, and splitting goes
// on after them.
struct Option_Row {
  const char* name;  // without the leading '-'
  Option_Handler handler;
};

Options_State& O() { return Options; }

// The option table (the output formats' names are in their table). No name
// is given twice, so the order of the search does not matter.
const Option_Row Option_Table[] = {
    {"console", [] { O().Pe_Subsystem = 3; }},
    {"gui", [] { O().Pe_Subsystem = 2; }},
    {"dll", [] { O().Info_Flags.dll = 1; }},
    {"native", [] { O().Pe_Subsystem = 1; }},
    {"efi_app", [] { O().Pe_Subsystem = 10; }},
    {"efi_boot", [] { O().Pe_Subsystem = 11; }},
    {"efi_run", [] { O().Pe_Subsystem = 12; }},
    {"efi_rom", [] { O().Pe_Subsystem = 13; }},
    {"xbox", [] { O().Pe_Subsystem = 14; }},
    {"size", [] { O().Short_Jumps = 1; O().Proc_Align = 1; }},
    {"dbg", [] { O().Debug_Info = 1; }},
    {"dbg1", [] { O().Debug_Info = 1; }},
    {"dbg2", [] { O().Debug_Info = 2; }},
    {"list", [] { O().Info_Flags.list = 1; O().Info_Flags.list_pass = 0; Listing.Listing_On = 0; }},
    {"list_pass", [] { Listing.Listing_On = 1; O().Info_Flags.list_pass = 1; O().Info_Flags.list = 0; }},
    {"info_proc", [] { O().Info_Flags.info_proc = 1; }},
    {"info_stru", [] { O().Info_Flags.info_stru = 1; }},
    {"info_equ", [] { O().Info_Flags.info_equ = 1; }},
    {"info_enum", [] { O().Info_Flags.info_enum = 1; }},
    {"info_all",
     [] {
       // Nine flags are set here; info_lines, list and bench are not among them.
       Info_Flag_Set& f = O().Info_Flags;
       f.info_proc = f.info_stru = f.info_equ = f.info = f.info_tkn = f.info_enum = f.info_files =
           f.info_reloc = f.info_sect = 1;
     }},
    {"info", [] { O().Info_Flags.info = 1; }},
    {"info_tkn", [] { O().Info_Flags.info_tkn = 1; }},
    {"info_sect", [] { O().Info_Flags.info_sect = 1; }},
    {"info_files", [] { O().Info_Flags.info_files = 1; }},
    {"info_reloc", [] { O().Info_Flags.info_reloc = 1; }},
    {"info_lines", [] { O().Info_Flags.info_lines = 1; }},
    {"bench", [] { O().Info_Flags.bench = 1; }},
    {"help", [] { O().Help_All = 1; }},
};

// Each command-line error passes through here, so Cmd_Error_Count always matches the messages; a
// nonzero count later prints usage and fails the run.
void Cmd_Error(const char* message, const char* item, uint32_t length) {
  Options.Cmd_Error_Count += 1;
  Cmd_Line_Error(message, item, length);
}

}  // namespace

// Compares case-insensitively against the name without its '-'. It applies the first match and
// returns 0, or returns -1 when nothing matches. Format names are searched first, so a name that
// is both a format and an option selects the format.
int Cmd_Option_Find(const char* name, uint32_t length) {
  for (uint32_t f = 0; f < Output_Format_Count; ++f) {
    for (const char* option : Format_Rows[f].options) {
      // A format row's second option name may be null, and such entries are skipped.
      if (option && Str_Equal_Lower(name, length, option, Str_Len(option))) {
        Options.Output_Format = f;
        return 0;
      }
    }
  }
  for (const Option_Row& row : Option_Table) {
    if (Str_Equal_Lower(name, length, row.name, Str_Len(row.name))) {
      row.handler();
      return 0;
    }
  }
  return -1;
}

// Every case except -d leaves Item_Mode at 1, so only the single item after -d is taken as an
// equate.
void Cmd_Line_Item(const char* item, uint32_t length) {
  Options_State& o = Options;
  switch (o.Item_Mode) {
    case 1: {
      if (length >= Name_Slot_Size) {
        // The program's own path (slot 0) is read by nothing: a folder deep
        // enough to hold it must not stop the run.
        if (o.Name_Slot_Index != 0) {
          Cmd_Error("CMD line: Filename too long: ", item, length);
          return;
        }
        // The program path is kept as an empty name rather than reported.
        length = 0;
      }
      uint32_t slot = o.Name_Slot_Index;
      Str_Copy_Nr(item, o.Name_Slots[slot], length);
      o.Name_Present[slot] = 1;
      // Storing into the last slot is already reported, so names go into slots 0 to
      // Name_Slot_Count - 2 without error, and any later names keep overwriting the last slot.
      if (slot + 1 > Name_Slot_Count - 1) {
        Cmd_Error("CMD line: Too many filenames: ", item, length);
        o.Name_Slot_Index = Name_Slot_Count - 1;
      } else {
        o.Name_Slot_Index = slot + 1;
      }
      return;
    }
    // The length counts the '-', so length 2 is a one-letter option and length 3 with 'h' is a
    // single help page.
    case 2: {
      if (length == 2) {
        switch (item[1]) {
          case 'h': o.Help_All = 1; break;
          // This case returns with Item_Mode 3, so the next item reaches the default case as the
          // name to define.
          case 'd': o.Item_Mode = 3; return;
          case 'q': o.Quiet = 1; break;
          default: Cmd_Error("CMD line: Unknown option: ", item, length); break;
        }
      } else if (length == 3) {
        if (item[1] == 'h') {
          switch (item[2]) {
            case '0': o.Help_Usage = 1; break;
            case '1': o.Help_Page_1 = 1; break;
            case '2': o.Help_Page_2 = 1; break;
            case '3': o.Help_Page_3 = 1; break;
            case '4': o.Help_Page_4 = 1; break;
            default: Cmd_Error("CMD line: Unknown option: ", item, length); break;
          }
        }
      } else if (Cmd_Option_Find(item + 1, length - 1) == -1) {
        Cmd_Error("CMD line: Unknown option: ", item, length);
      } else {
        Equ_Met_Always(Equ_Create(item, length, 1, 0));
      }
      o.Item_Mode = 1;
      return;
    }
    // Mode 3, the item after -d. A -d that ends the line leaves mode 3 with no item after it and
    // defines nothing.
    default:
      Equ_Met_Always(Equ_Create(item, length, 1, 0));
      o.Item_Mode = 1;
      return;
  }
}

// The defaults (PE32, subsystem 2, no help, no names, no errors) are set before splitting, so a
// process that runs several times starts each split from the same settings. It always returns 0.
int Command_Line_Split(const char* text) {
  Options_State& o = Options;
  o.Output_Format = Format_PE32;
  o.Pe_Subsystem = 2;
  o.Help_All = o.Help_Usage = o.Help_Page_1 = o.Help_Page_2 = o.Help_Page_3 = o.Help_Page_4 = 0;
  o.Help_Printed = 0;
  for (uint32_t& p : o.Name_Present) p = 0;
  o.Cmd_Error_Count = 0;
  o.Name_Slot_Index = 0;
  o.Item_Mode = 1;

  int state = 1;  // 1 between items, 2 in a plain item, 3 in a quoted item
  const char* start = text;
  for (const char* p = text;; ++p) {
    char c = *p;
    // At the end only a plain item is passed on; a quoted item with no closing quote is dropped.
    if (c == 0) {
      if (state == 2) Cmd_Line_Item(start, static_cast<uint32_t>(p - start));
      break;
    }
    if (c == ' ') {
      if (state == 2) {
        Cmd_Line_Item(start, static_cast<uint32_t>(p - start));
        state = 1;
      }
    } else if (c == '-') {
      if (state == 1) {
        start = p;
        state = 2;
        o.Item_Mode = 2;
      }
    } else if (c == '"') {
      if (state == 1) {
        start = p;
        state = 3;
      } else if (state == 3) {
        // inner counts the characters between the quotes: for "a b" the quotes are 4 apart, so
        // inner is 3. Quoted items shorter than 2 characters, such as "", are dropped. A quoted
        // item keeps the current Item_Mode, so it can be a file name or a -d name.
        uint32_t inner = static_cast<uint32_t>(p - start - 1);
        if (inner >= 2) Cmd_Line_Item(start + 1, inner);
        state = 1;
      }
    } else if (state == 1) {
      start = p;
      state = 2;
    }
  }
  return 0;
}
