// The output formats, one row each: what the assembler asks of a format is
// a column here, read wherever it asks; no code tests a format's number.
// The rows, with their option names and writers, are bound once in
// app/formats.cpp.
#pragma once
#include <cstdint>

#include "base/options.h"

// Who places the file's addresses.
enum class Format_Kind : uint8_t {
  Flat,    // a flat binary: nobody, its addresses are final
  Image,   // a PE image: a loader moves it whole (base relocations)
  Object,  // a relocatable object: a linker places each section on its own
};

// What a pc-relative field holds for the linker (a branch or RIP field into
// another section, a call to an external).
enum class Pc_Addend : uint8_t {
  Final,        // an image: the distance itself, no relocation
  Field_End,    // COFF, OMF: the target; the linker counts from the field's end
  Field_Start,  // ELF: the target less 4; the linker counts from the field's start
  Layout,       // Mach-O: the distance in the object's own layout, which the
                // linker corrects by how far the two sections move apart
};

// How an import thunk (FF 25 and a 32-bit field) reaches its IAT slot.
struct Thunk_Form {
  bool rip_relative;      // the 64-bit formats
  bool relocated;         // the field takes the slot's relocation
  uint32_t object_field;  // what an object's field holds: the addend its writer expects
};

struct Format_Row {
  Output_Format_Code code;
  const char* options[2];  // the command-line options that choose it (nullptr: no second)
  Format_Kind kind;
  // Sections keep addresses of one layout, 4 KiB apart from the image base
  // and the headers, which every pass lays out again; otherwise (an object
  // whose file holds no section addresses) each section starts at 0.
  bool laid_out;
  uint32_t image_base, dll_image_base;  // without and with -dll
  uint32_t header_size;
  uint32_t section_step;  // how far apart pass 1 places sections it meets
  Pc_Addend pc_addend;
  // A label of another section less one of the field's own is a
  // pc-relative field ([base+disp] of the two-sections form).
  bool section_difference;
  // A relocated 64-bit field is fixed up in its low dword only.
  bool abs64_low_dword;
  // Names link as symbols only: a DLL import has no slot that its thunk
  // could jump through, and `extern` says what is meant.
  bool links_by_name;
  // The bytes of a section name that a section header holds; two names
  // alike in them are refused (0: a name of any length is kept whole).
  uint8_t section_name_field;
  Thunk_Form thunk;
  void (*write)();     // after the last pass
  int (*post_pass)();  // after every pass (nullptr: none); 0, or -1 after an error
};

extern const Format_Row Format_Rows[Output_Format_Count];

// The row of the format this run writes.
inline const Format_Row& Current_Format() { return Format_Rows[Options.Output_Format]; }
inline bool Output_Is_Flat() { return Current_Format().kind == Format_Kind::Flat; }
inline bool Output_Is_Image() { return Current_Format().kind == Format_Kind::Image; }
// An object file: the linker places its sections and the image base.
inline bool Output_Is_Object() { return Current_Format().kind == Format_Kind::Object; }

// What a pc-relative field at address `field` holds for a relocation that
// the linker resolves to `target` (0 for an external).
inline uint32_t Pc_Relocated_Field(uint32_t target, uint32_t field) {
  switch (Current_Format().pc_addend) {
    case Pc_Addend::Field_Start: return target - 4;
    case Pc_Addend::Layout: return target - (field + 4);
    case Pc_Addend::Final: case Pc_Addend::Field_End: break;
  }
  return target;
}
