// The output writers, one per format, and their post-pass steps; the
// format table (app/formats.cpp) binds them to their rows.
#pragma once

void Output_Binary();
void Output_PE32();
int PE32_Post_Pass();
void Output_PE64();
int PE64_Post_Pass();
// Relocatable objects.
void Output_ELF32();
void Output_ELF64();
void Output_COFF32();
void Output_COFF64();
void Output_OMF32();
void Output_MachO32();
// Every object format's post-pass step: the import thunks.
int Object_Post_Pass();
