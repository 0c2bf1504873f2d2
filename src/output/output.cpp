// Output dispatcher: hands the finished sections to the chosen format's writer.
#include "output/output.h"

#include <string>
#include <vector>

#include "base/diag.h"
#include "base/options.h"
#include "model/formats.h"
#include "model/sections.h"
#include "output/files.h"
#include "output/info_lists.h"
#include "output/listing.h"
#include "output/pe_image.h"
#include "output/write_guard.h"

bool Run_Files_Start() {
  // The output file comes first. The single listing name is added only for -list without
  // -list_pass, whose per-pass names below replace it.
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
  // A count of -1 means there are no sections: an old output is removed and nothing is written.
  if (Sections.Section_Count < 0) {
    Output_File_Remove_Old();
    return;
  }
  Output_File_Begin();
  Current_Format().write();
  Output_File_End();
}

int Output_Post_Pass() {
  int (*step)() = Current_Format().post_pass;
  // A format without a post-pass step reports 0.
  return step ? step() : 0;
}

void Output_File_Start() { Pe_Image_File_Start(); }
