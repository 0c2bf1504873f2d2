// The output format table: one row per format, its option names, how its
// files hold addresses and its writers (model/formats.h names the columns).
#include "model/formats.h"

#include "output/writers.h"

namespace {

constexpr Thunk_Form Thunk_Absolute = {.rip_relative = false, .relocated = true, .object_field = 0};

}  // namespace

// In the order of their numbers (Output_Format_Code), which the check below keeps.
constexpr Format_Row Format_Rows[Output_Format_Count] = {
    {.code = Format_Binary, .options = {"binary", nullptr},
     .kind = Format_Kind::Flat, .laid_out = true,
     .image_base = 0, .dll_image_base = 0, .header_size = 0, .section_step = 512,
     .pc_addend = Pc_Addend::Final,
     .section_difference = false, .abs64_low_dword = false, .links_by_name = false, .section_name_field = 0,
     .thunk = {.rip_relative = false, .relocated = false, .object_field = 0},
     .write = Output_Binary, .post_pass = nullptr},

    {.code = Format_PE32, .options = {"win32_pe", "pe32"},
     .kind = Format_Kind::Image, .laid_out = true,
     .image_base = 0x400000, .dll_image_base = 0x10000000, .header_size = 0x1000, .section_step = 0x1000,
     .pc_addend = Pc_Addend::Final,
     .section_difference = false, .abs64_low_dword = false, .links_by_name = false, .section_name_field = 0,
     .thunk = Thunk_Absolute,
     .write = Output_PE32, .post_pass = PE32_Post_Pass},

    {.code = Format_OMF32, .options = {"omf32", nullptr},
     .kind = Format_Kind::Object, .laid_out = false,
     .image_base = 0, .dll_image_base = 0, .header_size = 0, .section_step = 0,
     .pc_addend = Pc_Addend::Field_End,
     .section_difference = false, .abs64_low_dword = true, .links_by_name = false, .section_name_field = 0,
     .thunk = Thunk_Absolute,  // as COFF32: a fixup to the pointer's external
     .write = Output_OMF32, .post_pass = Object_Post_Pass},

    {.code = Format_COFF32, .options = {"coff32", "coff"},
     .kind = Format_Kind::Object, .laid_out = false,
     .image_base = 0, .dll_image_base = 0, .header_size = 0, .section_step = 0,
     .pc_addend = Pc_Addend::Field_End,
     .section_difference = true, .abs64_low_dword = false, .links_by_name = false, .section_name_field = 0,
     .thunk = Thunk_Absolute,
     .write = Output_COFF32, .post_pass = Object_Post_Pass},

    // PE32+ thunks reach their slots RIP-relative and need no base relocation.
    {.code = Format_PE64, .options = {"pe64", nullptr},
     .kind = Format_Kind::Image, .laid_out = true,
     .image_base = 0x400000, .dll_image_base = 0x400000, .header_size = 0x1000, .section_step = 0x1000,
     .pc_addend = Pc_Addend::Final,
     .section_difference = false, .abs64_low_dword = false, .links_by_name = false, .section_name_field = 0,
     .thunk = {.rip_relative = true, .relocated = false, .object_field = 0},
     .write = Output_PE64, .post_pass = PE64_Post_Pass},

    {.code = Format_ELF32, .options = {"elf32", nullptr},
     .kind = Format_Kind::Object, .laid_out = false,
     .image_base = 0, .dll_image_base = 0, .header_size = 0, .section_step = 0,
     .pc_addend = Pc_Addend::Field_Start,
     .section_difference = true, .abs64_low_dword = true, .links_by_name = true, .section_name_field = 0,
     .thunk = Thunk_Absolute,
     .write = Output_ELF32, .post_pass = Object_Post_Pass},

    // Mach-O is an object that keeps the section addresses of an image-like
    // layout (4 KiB apart from 0): its file gives each section its address,
    // a relocated field holds what it refers to there, and the linker
    // corrects that by how far the sections move.
    {.code = Format_MachO32, .options = {"mac32", nullptr},
     .kind = Format_Kind::Object, .laid_out = true,
     .image_base = 0, .dll_image_base = 0, .header_size = 0, .section_step = 0,
     .pc_addend = Pc_Addend::Layout,
     .section_difference = false, .abs64_low_dword = true, .links_by_name = true, .section_name_field = 16,
     .thunk = Thunk_Absolute,
     .write = Output_MachO32, .post_pass = Object_Post_Pass},

    {.code = Format_COFF64, .options = {"coff64", nullptr},
     .kind = Format_Kind::Object, .laid_out = false,
     .image_base = 0, .dll_image_base = 0, .header_size = 0, .section_step = 0,
     .pc_addend = Pc_Addend::Field_End,
     .section_difference = true, .abs64_low_dword = false, .links_by_name = false, .section_name_field = 0,
     .thunk = {.rip_relative = true, .relocated = true, .object_field = 0},
     .write = Output_COFF64, .post_pass = Object_Post_Pass},

    {.code = Format_ELF64, .options = {"elf64", nullptr},
     .kind = Format_Kind::Object, .laid_out = false,
     .image_base = 0, .dll_image_base = 0, .header_size = 0, .section_step = 0,
     .pc_addend = Pc_Addend::Field_Start,
     .section_difference = true, .abs64_low_dword = false, .links_by_name = true, .section_name_field = 0,
     .thunk = {.rip_relative = true, .relocated = true, .object_field = 0xFFFFFFFCu},
     .write = Output_ELF64, .post_pass = Object_Post_Pass},
};

// The columns agree: only an object leaves a distance to its linker, and a
// file without a linker has its sections laid out.
static_assert([] {
  for (uint32_t i = 0; i < Output_Format_Count; ++i) {
    const Format_Row& f = Format_Rows[i];
    const bool object = f.kind == Format_Kind::Object;
    if (f.code != i || object != (f.pc_addend != Pc_Addend::Final) || (!object && !f.laid_out)) return false;
    if (!f.write || !f.options[0]) return false;
  }
  return true;
}());
