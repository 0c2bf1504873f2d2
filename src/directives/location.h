// Location-counter directives: `align n`, `org address`, `disp address` and
// `base address`. They move the current position of the current section (the
// address `$` and the write position in its buffer) without writing bytes.
#pragma once
#include <cstdint>

struct Keyword_Entry;

void Dir_Align(const Keyword_Entry* keyword);
void Dir_Org(const Keyword_Entry* keyword);
void Dir_Disp(const Keyword_Entry* keyword);
