// Short or near: how `-size` chooses the form of a direct JMP or Jcc.
//
// A branch to a label behind it knows the label's address in this pass and
// takes the short form when the distance fits a byte. A branch to a label
// ahead knows only the label's address of the pass before, while the code
// before the branch may already have moved in this pass; so every pass notes
// its branches (where each stands, how long it is, its target as the pass
// knew it), and the next pass reads the notes in the same order:
//
// - Between two passes the notes are relaxed: the branches stand as the last
//   pass placed them, each starts short, and one that does not reach grows
//   near, until all that stay short reach: the least lengths that hold on
//   that layout (where no `align` fill changes with them). The next pass
//   gives these lengths to its branches ahead. After pass 1, which met its
//   labels ahead before they were defined, the names it noted are looked up
//   first.
// - A branch ahead without a plan (its note was no note of it) is measured by
//   its distance in the pass before.
// - From Grow_Only_Pass on, a branch ahead that was near stays near, and one
//   measured where it stands stays near once it grew (data sized by a label
//   ahead of it may change its distance): each grows at most once, so the
//   branches settle.
// - Whatever was planned, a short form whose byte does not hold the distance
//   to the target's address as known now asks for another pass. The pass that
//   ends the loop finds every label where the pass before left it, so every
//   short branch it writes reaches its target.
//
// A target in another section is never in reach: the sections are placed
// apart.
#include "encode/reach.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/options.h"
#include "base/text.h"
#include "model/proc.h"
#include "model/sections.h"
#include "model/symbols.h"

namespace {

enum Note_Kind : uint8_t {
  Note_Fixed = 0,   // its length stays: near by need, or measured against a plain number
  Note_Behind = 1,  // the target as this pass placed it
  Note_Ahead = 2,   // the target as the pass before placed it
  Note_Found = 3,   // a name pass 1 met before its definition, found at the pass's end
  Note_Align = 4,   // not a branch: `align`, whose fill follows the address
};
constexpr uint8_t Kind_Mask = 7;
constexpr uint8_t Note_Held = 8;    // short in its pass, but near from then on
constexpr uint32_t Near_Shift = 4;  // the near length in the form byte

struct Reach_Note {
  uint32_t address;
  uint32_t target;  // of an `align`, its boundary
  uint32_t line;    // the pass's line count at the note: a note met by another statement is none of its own
  uint16_t section;
  uint8_t length;   // bytes written (0 for an `align`)
  uint8_t form;     // Note_Kind | Note_Held | near length << Near_Shift
};

// The fill of an `align` to `boundary` at `address`.
int64_t Fill(int64_t address, uint32_t boundary) {
  const uint64_t rest = static_cast<uint64_t>(address) % boundary;
  return rest ? boundary - rest : 0;
}

// Where a note ends, fill included.
int64_t End_Of(const Reach_Note& n) {
  return (n.form & Kind_Mask) == Note_Align ? n.address + Fill(n.address, n.target) : n.address + n.length;
}

// A target at or past this stands after the note: past a branch's first
// byte, at or past an `align`'s end (a label that follows it).
int64_t After_Of(const Reach_Note& n) {
  return (n.form & Kind_Mask) == Note_Align ? End_Of(n) : static_cast<int64_t>(n.address) + 1;
}

// A label pass 1 met before its definition.
struct Named_Note {
  uint32_t note;
  uint32_t offset;  // of the name in Reach_State::names
  uint32_t length;
  int32_t proc;     // the PROC whose local labels come first, or -1
};

constexpr uint8_t Plan_Near = 0;
constexpr uint8_t Plan_Short = 1;
constexpr uint8_t Plan_None = 2;

// One note as the relaxation reads it.
struct Relax_Item {
  int64_t target;     // in the layout of the last pass
  uint32_t address;
  uint32_t behind;    // how many of the section's notes stand before the target
  uint32_t boundary;  // of an `align`, else 0
  uint8_t length;     // as the last pass wrote it
  uint8_t near;
  uint8_t trial;      // the length being tried
  uint8_t fixed;
};

struct Reach_State {
  std::vector<Reach_Note> before, now;
  std::vector<uint8_t> plan;  // per note of `before`
  std::vector<Named_Note> named;
  std::string names;
  // The relaxation's scratch, freed after each relaxation.
  std::vector<uint32_t> order;
  std::vector<Relax_Item> items;
  std::vector<int64_t> moved, grown;
};
Reach_State Reach;

constexpr uint32_t Grow_Only_Pass = 6;
constexpr uint32_t Relax_Sweeps = 64;
constexpr uint32_t Settle_Rounds = 16;

bool Byte_Reach(int64_t d) { return d >= -128 && d <= 127; }

// The note of the pass before that stands where note `n` of this pass
// stands, or nullptr.
const Reach_Note* Before(size_t n, uint32_t line, uint32_t section) {
  const std::vector<Reach_Note>& b = Reach.before;
  return n < b.size() && b[n].line == line && b[n].section == section ? &b[n] : nullptr;
}

// A branch measured where it stands (one behind, or to a plain number) may
// shrink in any pass; from Grow_Only_Pass on, once it grew it stays near (its
// note is held), for data sized by a label ahead of it may otherwise take it
// in and out of reach for ever. Returns whether it is short, and holds it.
bool Short_Where_It_Stands(size_t n, int64_t d, bool grow_only, uint8_t* kind) {
  const Reach_Note* before = grow_only ? Before(n, Pass.Line_Counter, Sections.Current_Section) : nullptr;
  if (before && (before->form & Note_Held)) {
    *kind |= Note_Held;
    return false;
  }
  if (Byte_Reach(d)) return true;
  if (before && before->length == 2) *kind |= Note_Held;
  return false;
}

// The first index in [0, n) whose key is at least `key` (n when none), for
// keys that rise, searched outwards from `from`: a branch's target is mostly
// a few branches away, so the search walks before it leaps.
template <typename Key_Of>
size_t Gallop(size_t n, size_t from, int64_t key, Key_Of key_of) {
  constexpr size_t Walk = 32;
  if (n == 0) return 0;
  size_t lo = std::min(from, n - 1), hi;  // key_of(lo - 1) < key <= key_of(hi), as far as known
  if (key_of(lo) < key) {
    for (size_t k = 0; k < Walk; ++k)
      if (++lo == n || key_of(lo) >= key) return lo;
    size_t step = Walk;
    hi = lo;
    while (hi < n && key_of(hi) < key) {
      lo = hi + 1;
      hi = std::min(n, hi + step);
      step *= 2;
    }
  } else {
    for (size_t k = 0; k < Walk; ++k, --lo)
      if (lo == 0 || key_of(lo - 1) < key) return lo;
    size_t step = Walk;
    hi = lo;
    while (lo > 0 && key_of(lo - 1) >= key) {
      hi = lo - 1;
      lo = lo > step ? lo - step : 0;
      step *= 2;
    }
  }
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (key_of(mid) < key) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// The relaxation of one section's notes (indices into Reach.now, in the
// order the pass met them).
void Relax_Section(const uint32_t* index, size_t m, bool grow_only) {
  Reach_State& r = Reach;
  const std::vector<Reach_Note>& now = r.now;
  // Notes whose addresses go back (`org`) leave the section without a plan;
  // so do notes the pass before made otherwise, for a target ahead moves as
  // the last note before it did from that pass to this one.
  bool paired = true;
  for (size_t i = 0; i < m; ++i) {
    const Reach_Note& n = now[index[i]];
    if (i > 0 && (n.address < now[index[i - 1]].address || After_Of(n) < After_Of(now[index[i - 1]]))) return;
    const Reach_Note* b = Before(index[i], n.line, n.section);
    if (!b || ((n.form & Kind_Mask) == Note_Align) != ((b->form & Kind_Mask) == Note_Align) ||
        (i > 0 && After_Of(*b) < After_Of(r.before[index[i - 1]])))
      paired = false;
  }
  auto before_key = [index](size_t k) { return After_Of(Reach.before[index[k]]); };

  r.items.resize(m);
  for (size_t i = 0; i < m; ++i) {
    const Reach_Note& n = now[index[i]];
    Relax_Item& it = r.items[i];
    uint8_t kind = n.form & Kind_Mask;
    it.address = n.address;
    it.near = static_cast<uint8_t>(n.form >> Near_Shift);
    it.target = n.target;
    it.boundary = 0;
    it.length = n.length;
    if (kind == Note_Align) {
      it.boundary = n.target;
    } else if (kind == Note_Ahead && !paired) {
      kind = Note_Fixed;  // no layout of the pass before to place the target on
    } else if (kind == Note_Ahead) {
      // the first note the target stood before, in the pass before
      const size_t at = Gallop(m, i, it.target + 1, before_key);
      const size_t last = at == 0 ? 0 : at - 1;  // the shift of the bytes after it
      it.target += at == 0 ? static_cast<int64_t>(now[index[0]].address) - r.before[index[0]].address
                           : End_Of(now[index[last]]) - End_Of(r.before[index[last]]);
    }
    const bool held = grow_only && (kind == Note_Behind ? (n.form & Note_Held) != 0
                                    : (kind == Note_Ahead || kind == Note_Found) &&
                                          (n.length != 2 || (n.form & Note_Held)));
    it.fixed = kind == Note_Fixed || kind == Note_Align || held;
    it.trial = held ? it.near : it.fixed ? it.length : 2;
  }
  auto after = [](size_t k) {
    const Relax_Item& it = Reach.items[k];
    return it.boundary ? it.address + Fill(it.address, it.boundary) : int64_t{it.address} + 1;
  };
  for (size_t i = 0; i < m; ++i) {
    Relax_Item& it = r.items[i];
    if (!it.fixed) it.behind = static_cast<uint32_t>(Gallop(m, i, it.target + 1, after));
  }

  // Sweeps back to front and front to back by turns. A branch that grows in
  // a sweep moves those that the same sweep reads after it, so a chain of
  // branches each pushing the next out of reach settles in one sweep. The
  // sweep sums growth as if no `align` took any of it; the sweep after it
  // starts from the layout as the fills make it, and the last sweep, which
  // grows nothing, finds every short branch in reach.
  std::vector<int64_t>& moved = r.moved;  // at the sweep's start: how far the bytes before each note moved
  std::vector<int64_t>& grown = r.grown;  // growth in this sweep, see below
  moved.assign(m + 1, 0);
  grown.assign(m + 1, 0);
  for (uint32_t sweep = 0; sweep < Relax_Sweeps; ++sweep) {
    int64_t shift = 0;
    for (size_t i = 0; i < m; ++i) {
      const Relax_Item& it = r.items[i];
      moved[i] = shift;
      shift += it.boundary ? Fill(it.address + shift, it.boundary) - Fill(it.address, it.boundary)
                           : int64_t{it.trial} - it.length;
    }
    moved[m] = shift;
    bool changed = false;
    if (sweep % 2 == 0) {
      // grown[k]: growth of this sweep from note k on.
      grown[m] = 0;
      for (size_t k = m; k-- > 0;) {
        Relax_Item& it = r.items[k];
        int64_t growth = 0;
        if (it.trial == 2 && !it.fixed) {
          const int64_t at = it.address + moved[k];
          const int64_t between = it.behind > k ? grown[k + 1] - grown[it.behind] : 0;
          if (!Byte_Reach(it.target + moved[it.behind] + between - (at + 2))) {
            it.trial = it.near;
            growth = it.near - 2;
            changed = true;
          }
        }
        grown[k] = grown[k + 1] + growth;
      }
    } else {
      // grown[k]: growth of this sweep before note k.
      int64_t run = 0;
      for (size_t k = 0; k < m; ++k) {
        grown[k] = run;
        Relax_Item& it = r.items[k];
        if (it.trial != 2 || it.fixed) continue;
        const int64_t at = it.address + moved[k] + run;
        const int64_t to = it.target + moved[it.behind] + (it.behind <= k ? grown[it.behind] : run);
        if (!Byte_Reach(to - (at + 2))) {
          it.trial = it.near;
          run += it.near - 2;
          changed = true;
        }
      }
    }
    if (!changed) break;
  }

  // The next pass decides a branch behind afresh at its place, so the plan
  // is checked on the layout that pass will make: front to back, each branch
  // behind as long as its target then needs, each branch ahead as planned. A
  // branch ahead planned short that does not reach there grows, and the
  // layout is made again.
  for (uint32_t round = 0; round < Settle_Rounds; ++round) {
    int64_t shift = 0;
    for (size_t k = 0; k < m; ++k) {
      Relax_Item& it = r.items[k];
      moved[k] = shift;
      if (it.boundary) {
        shift += Fill(it.address + shift, it.boundary) - Fill(it.address, it.boundary);
        continue;
      }
      if (!it.fixed && it.behind <= k && (now[index[k]].form & Kind_Mask) == Note_Behind)
        it.trial = Byte_Reach(it.target + moved[it.behind] - (it.address + shift + 2)) ? 2 : it.near;
      shift += it.trial - it.length;
    }
    moved[m] = shift;
    bool grew = false;
    for (size_t k = 0; k < m; ++k) {
      Relax_Item& it = r.items[k];
      if (it.fixed || it.trial != 2) continue;
      if (!Byte_Reach(it.target + moved[it.behind] - (it.address + moved[k] + 2))) {
        it.trial = it.near;
        grew = true;
      }
    }
    if (!grew) break;
  }
  for (size_t i = 0; i < m; ++i) {
    const uint8_t kind = now[index[i]].form & Kind_Mask;
    if ((kind == Note_Ahead && paired) || kind == Note_Found)
      r.plan[index[i]] = r.items[i].trial == 2 ? Plan_Short : Plan_Near;
  }
}

// Relaxes the notes of the pass that ended, section by section.
void Relax(bool grow_only) {
  Reach_State& r = Reach;
  const size_t n = r.now.size();
  r.plan.assign(n, Plan_None);
  uint32_t start[Max_Sections + 1] = {};
  auto bucket = [](const Reach_Note& note) { return std::min<uint32_t>(note.section, Max_Sections - 1); };
  for (const Reach_Note& note : r.now) start[bucket(note) + 1] += 1;
  for (uint32_t s = 0; s < Max_Sections; ++s) start[s + 1] += start[s];
  r.order.resize(n);
  uint32_t fill[Max_Sections];
  std::copy(start, start + Max_Sections, fill);
  for (size_t i = 0; i < n; ++i) r.order[fill[bucket(r.now[i])]++] = static_cast<uint32_t>(i);
  for (uint32_t s = 0; s < Max_Sections; ++s)
    if (start[s + 1] > start[s]) Relax_Section(&r.order[start[s]], start[s + 1] - start[s], grow_only);
  std::vector<uint32_t>().swap(r.order);
  std::vector<Relax_Item>().swap(r.items);
  std::vector<int64_t>().swap(r.moved);
  std::vector<int64_t>().swap(r.grown);
}

// After pass 1: the labels it met ahead, now defined, as their branches will
// find them (a local label of the PROC first, then a label, then a PROC).
void Find_Named() {
  Reach_State& r = Reach;
  for (const Named_Note& u : r.named) {
    const char* name = r.names.data() + u.offset;
    Reach_Note& note = r.now[u.note];
    bool found = false;
    uint32_t address = 0, section = 0;
    const char* local = nullptr;
    uint32_t local_length = 0;
    for (uint32_t k = 0; u.proc >= 0 && Proc_Local_Label_At(u.proc, k, &local, &local_length, &address); ++k) {
      if (Str_Equal(local, local_length, name, u.length)) {
        found = true;
        section = Procs.names[u.proc].section;
        break;
      }
    }
    if (!found) {
      const int32_t i = Symbols.Labels.Find(name, u.length);
      if (i >= 0) {
        found = true;
        address = Symbols.Labels[i].address;
        section = Symbols.Labels[i].section;
      }
    }
    if (!found) {  // a JMP to a PROC
      const int32_t i = Procs.names.Find(name, u.length);
      if (i >= 0) {
        found = true;
        address = Procs.names[i].start;
        section = Procs.names[i].section;
      }
    }
    if (found && section == note.section) {
      note.target = address;
      note.form = static_cast<uint8_t>((note.form & ~Kind_Mask) | Note_Found);
    }
  }
  std::vector<Named_Note>().swap(r.named);
  std::string().swap(r.names);
}

}  // namespace

void Reach_Stand_In(uint32_t written, uint32_t near_length, const char* name, uint32_t name_length) {
  Reach_State& r = Reach;
  if (name && Pass.Pass_Number == 1) {
    r.named.push_back({static_cast<uint32_t>(r.now.size()), static_cast<uint32_t>(r.names.size()), name_length,
                       Procs.current});
    r.names.append(name, name_length);
  }
  const auto section = static_cast<uint16_t>(Sections.Current_Section);
  r.now.push_back({Sections.Location_Counter, 0, Pass.Line_Counter, section, static_cast<uint8_t>(written),
                   static_cast<uint8_t>(Note_Fixed | near_length << Near_Shift)});
}

bool Reach_Short(int64_t here, int64_t target, int32_t section, uint32_t near_length, Reach_Aim aim,
                 const char* name, uint32_t name_length) {
  if (aim == Reach_Aim::Unknown) {
    Reach_Stand_In(near_length, near_length, name, name_length);
    return false;
  }
  Reach_State& r = Reach;
  const uint32_t current = Sections.Current_Section;
  const size_t n = r.now.size();
  const int64_t d = target - (here + 2);
  const bool grow_only = Pass.Pass_Number >= Grow_Only_Pass;
  uint8_t kind = Note_Fixed;
  bool fits = false;
  if (section >= 0 && static_cast<uint32_t>(section) != current) {
    fits = false;
  } else if (aim == Reach_Aim::Written && section < 0) {
    fits = Short_Where_It_Stands(n, d, grow_only, &kind);  // a plain number stays where it is
  } else if (target <= here || aim == Reach_Aim::Exact) {
    kind = Note_Behind;
    fits = Short_Where_It_Stands(n, d, grow_only, &kind);
  } else {
    kind = Note_Ahead;
    const Reach_Note* before = Before(n, Pass.Line_Counter, current);
    if (!before) fits = Byte_Reach(d);
    else if (grow_only && (before->length != 2 || (before->form & Note_Held))) fits = false;
    else if (r.plan[n] != Plan_None) fits = r.plan[n] == Plan_Short;
    else fits = Byte_Reach(target - (static_cast<int64_t>(before->address) + 2));
    if (fits && !Byte_Reach(d)) {
      Pass.Change_Counter += 1;  // the target moves in this pass, or the branch is near in the next
      if (grow_only) kind |= Note_Held;
    }
  }
  if (target < 0 || target > UINT32_MAX) kind = Note_Fixed;
  r.now.push_back({static_cast<uint32_t>(here), static_cast<uint32_t>(target), Pass.Line_Counter,
                   static_cast<uint16_t>(current), static_cast<uint8_t>(fits ? 2 : near_length),
                   static_cast<uint8_t>(kind | near_length << Near_Shift)});
  return fits;
}

void Reach_Align(uint64_t boundary) {
  if (boundary <= 1 || boundary > UINT32_MAX) return;
  Reach.now.push_back({Sections.Location_Counter, static_cast<uint32_t>(boundary), Pass.Line_Counter,
                       static_cast<uint16_t>(Sections.Current_Section), 0, Note_Align});
}

void Reach_Pass_Start(bool repeat) {
  Reach_State& r = Reach;
  if (repeat) {
    r.now.clear();
    return;
  }
  if (Pass.Pass_Number == 1) {
    r.now.clear();
    r.plan.clear();
    r.named.clear();
    r.names.clear();
  } else {
    if (!r.named.empty()) Find_Named();
    if (!r.now.empty()) Relax(Pass.Pass_Number >= Grow_Only_Pass);
  }
  r.before.swap(r.now);
  r.now.clear();
  r.now.reserve(r.before.size());
  if (r.plan.size() < r.before.size()) r.plan.resize(r.before.size(), Plan_None);
}

void Reach_Free() { Reach = Reach_State{}; }
