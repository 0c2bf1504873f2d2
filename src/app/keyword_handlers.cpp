// Keyword handler identities bound to their functions: the second column of
// the list of identities (lang/keyword_handlers.def). To build a family,
// declare its Inst_/Dir_ handlers in the family's header, include it here and
// name them in the list.
#include "lang/keyword_list.h"

#include "directives/assembly_time.h"
#include "directives/cond_asm.h"
#include "directives/data.h"
#include "directives/equates.h"
#include "directives/fill.h"
#include "directives/imports.h"
#include "directives/include.h"
#include "directives/location.h"
#include "directives/macro.h"
#include "directives/proc.h"
#include "directives/resource.h"
#include "directives/section.h"
#include "directives/struc.h"
#include "directives/textequ.h"
#include "encode/alu.h"
#include "encode/bits.h"
#include "encode/branch.h"
#include "encode/control.h"
#include "encode/group_ops.h"
#include "encode/mov.h"
#include "encode/opcodes.h"
#include "encode/ports.h"
#include "encode/stack.h"
#include "encode/string_ops.h"
#include "encode_ext/sse.h"
#include "encode_ext/system.h"
#include "encode_ext/x87.h"
#include "lang/dispatch.h"
#include "model/sections.h"
#include "model/symbols.h"
#include "output/info_lists.h"
// .if, .while, .repeat and INVOKE
#include "directives/flow.h"
#include "directives/invoke.h"

namespace {
// An identity that is not built: its keyword reports "<keyword>: not
// implemented" and the rest of the statement is skipped.
constexpr Keyword_Handler Not_Implemented = nullptr;
}  // namespace

extern const Keyword_Handler Keyword_Handlers[] = {
    nullptr,  // Kh::None
#define X(identity, handler) handler,
#include "lang/keyword_handlers.def"
#undef X
};
static_assert(sizeof(Keyword_Handlers) / sizeof(Keyword_Handlers[0]) == static_cast<uint32_t>(Kh::Count));
