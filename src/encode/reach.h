// Short or near: how `-size` chooses the form of a direct JMP or Jcc.
//
// Every pass notes the JMPs and Jccs that it places (in the order it meets
// them): where each stands, how long it is, and its target as the pass knew
// it. The next pass reads these notes; between the two, the notes are relaxed
// into the lengths that the next pass gives the branches to labels ahead.
#pragma once
#include <cstdint>

// What a branch knows of its target.
enum class Reach_Aim : uint8_t {
  Exact,    // the target's address in this pass: a code generator's jump written in line, `jmp $+n`
  Written,  // a target written in the statement: a label ahead is known by its address of the pass before
  Unknown,  // pass 1's stand-in for a name defined later
};

// Whether the branch at `here` takes its 2-byte short form. `section` is the
// target's section, or -1 for a plain number; `near_length` the length of its
// near form; `name` the target as written (read for Unknown only). Notes the
// branch for the next pass.
bool Reach_Short(int64_t here, int64_t target, int32_t section, uint32_t near_length, Reach_Aim aim,
                 const char* name = nullptr, uint32_t name_length = 0);

// An `align` to `boundary` at the current address, which the layout of the
// branches around it must take into account.
void Reach_Align(uint64_t boundary);

// Pass 1's stand-in for a JMP or Jcc to a name defined later: `written`
// bytes held for it, `near_length` those of its near form.
void Reach_Stand_In(uint32_t written, uint32_t near_length, const char* name, uint32_t name_length);

// At the start of every pass: the notes of the pass before are relaxed and
// become the ones read. A pass that `repeat`s the one before (which changed
// nothing) reads what that one read, and so makes every branch as it did.
void Reach_Pass_Start(bool repeat);
void Reach_Free();
