// The operands of the statement being assembled.
#include "model/operand.h"

#include "base/diag.h"

Params_Context Params;
Operand_State Operands;

// Checks the flags from byte up to tbyte and returns the first one that is set, so a byte flag
// together with a dword flag gives 8.
uint32_t Params_Keyword_Size() {
  const auto& f = Params.flags;
  if (f.byte_) return 8;
  if (f.word) return 16;
  if (f.dword) return 32;
  if (f.qword) return 64;
  if (f.tbyte) return 80;
  return 0;
}

void Params_Push() {
  Operand_State& o = Operands;
  // At the limit the context is not saved: an error is reported and Stop_Flag is raised.
  if (o.Params_Depth >= Params_Stack_Depth) {
    Error_Msg("PARAMS, context stack limit");
    Diag.Stop_Flag += 1;
    return;
  }
  o.Params_Stack[o.Params_Depth] = Params;
  o.Params_Depth += 1;
  // The pushed copy keeps any noted wide register, and the new statement starts with none.
  Params.wide_length = 0;
  // Warns when only one slot is left, at depth 63 of 64.
  if (o.Params_Depth >= Params_Stack_Depth - 1) Error_Msg("PARAMS, context stack limit");
}

void Wide_Register_Note(const char* text, uint32_t length) {
  Params_Context& p = Params;
  // Only the first register of a statement is kept until wide_length is cleared; the name is cut
  // to 12 bytes.
  if (p.wide_length) return;
  p.wide_length = length < sizeof p.wide_name ? length : static_cast<uint32_t>(sizeof p.wide_name);
  for (uint32_t i = 0; i < p.wide_length; ++i) p.wide_name[i] = text[i];
}

void Params_Pop() {
  Operand_State& o = Operands;
  // A pop with nothing pushed leaves Params as it is.
  if (o.Params_Depth == 0) return;
  o.Params_Depth -= 1;
  Params = o.Params_Stack[o.Params_Depth];
}
