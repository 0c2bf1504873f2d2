// Output dispatcher: hands the finished sections to the chosen format's writer.
#include "output/output.h"

#include <string>
#include <vector>

#include "base/diag.h"
#include "base/options.h"
#include "model/imports.h"
#include "model/sections.h"
#include "output/files.h"
#include "output/info_lists.h"
#include "output/listing.h"
#include "output/pe_image.h"
#include "output/write_guard.h"
#include "output/writers.h"

bool Run_Files_Start() {
  std::vector<Run_File_Name> files = {{Output_File_Name(), "Output: output file"}};
  const Info_Flag_Set& f = Options.Info_Flags;
  if (f.list && !f.list_pass) files.push_back({Listing_File_Name(0), "Listing, list file"});
  for (const std::string& name : Info_List_Names()) files.push_back({name, "Info list, list file"});
  // The lists of each pass: the listing pass comes after the last.
  for (uint32_t pass = 1; pass <= Max_Passes + 1 && (f.list_pass || f.info_sect); ++pass) {
    if (f.list_pass) files.push_back({Listing_File_Name(pass), "Listing, list file"});
    if (f.info_sect && pass <= Max_Passes) files.push_back({Info_Sections_File_Name(pass), "Info list, list file"});
  }
  return Write_Guard_Start(files);
}

void Output_Write() {
  if (Sections.Section_Count < 0) {
    Output_File_Remove_Old();
    return;
  }
  Output_File_Begin();
  switch (Options.Output_Format) {
    case Format_Binary: Output_Binary(); break;
    case Format_PE32: Output_PE32(); break;
    case Format_OMF32: Output_OMF32(); break;
    case Format_COFF32: Output_COFF32(); break;
    case Format_PE64: Output_PE64(); break;
    case Format_ELF32: Output_ELF32(); break;
    case Format_MachO32: Output_MachO32(); break;
    case Format_COFF64: Output_COFF64(); break;
    case Format_ELF64: Output_ELF64(); break;
    default: Error_Plain("Output: unknown format type\r\n"); break;
  }
  Output_File_End();
}

int Output_Post_Pass() {
  switch (Options.Output_Format) {
    case Format_Binary: return 0;
    case Format_PE32: return PE32_Post_Pass();
    case Format_PE64: return PE64_Post_Pass();
    case Format_OMF32: case Format_COFF32: case Format_ELF32: case Format_MachO32: case Format_COFF64:
    case Format_ELF64:
      Import_Thunks_Emit();
      return Diag.Stop_Flag ? -1 : 0;
    default:
      Error_Plain("Output: unknown format type\r\n");
      return -1;
  }
}

void Output_File_Start() { Pe_Image_File_Start(); }
