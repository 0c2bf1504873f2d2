// Tests for Str_To_Real: fixed values, edge cases, an exact big-integer
// reference of the stepwise extended arithmetic, the host x87 where there is
// one, and nasm (which rounds the decimal once) where it is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Hex(const Bytes& b) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = b.size(); i-- > 0;) {  // most significant byte first
    s += digits[b[i] >> 4];
    s += digits[b[i] & 15];
  }
  return s;
}

Bytes Little(uint64_t v, int n) {
  Bytes b(n);
  for (int i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  return b;
}

constexpr uint8_t Sentinel = 0xA5;

// Runs Str_To_Real and returns the bytes it stored (bits / 8 of them); checks
// that nothing past them was touched.
Bytes Convert(const std::string& text, uint32_t bits, int* status = nullptr) {
  uint8_t buffer[16];
  std::memset(buffer, Sentinel, sizeof buffer);
  const int rc = Str_To_Real(text.data(), static_cast<uint32_t>(text.size()), bits, buffer);
  if (status) *status = rc;
  const size_t n = (bits == 32 || bits == 64 || bits == 80) ? bits / 8 : 0;
  size_t untouched = n;
  while (untouched < sizeof buffer && buffer[untouched] == Sentinel) ++untouched;
  EXPECT_EQ(untouched, sizeof buffer) << "byte written past the value for \"" << text << "\" size " << bits;
  return Bytes(buffer, buffer + n);
}

std::string ConvertHex(const std::string& text, uint32_t bits) { return Hex(Convert(text, bits)); }

// ---- Fixed values -------------------------------------------------------------

TEST(StrToReal, StoresLittleEndianSingle) {
  EXPECT_EQ(Convert("-1.5", 32), (Bytes{0x00, 0x00, 0xC0, 0xBF}));
}

TEST(StrToReal, DoubleRoundsThroughExtended) {
  // Correct rounding would give ...ABB9; the extended step rounds first.
  EXPECT_EQ(ConvertHex("58927.283367", 64), "40ECC5E91157ABB8");
}

TEST(StrToReal, ExtendedMatchesNasmDt) {
  // nasm: dt 1.5
  EXPECT_EQ(Convert("1.5", 80), (Bytes{0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F}));
}

struct Case {
  std::string text;
  uint32_t bits;
  int status;
  std::string hex;  // expected stored bytes, most significant first
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

TEST(StrToReal, EdgeCases) {
  const std::string nines = Repeat('9', 5000);
  const std::string tiny = "0." + Repeat('0', 5000) + "1";
  const Case cases[] = {
      {"0", 32, 0, "00000000"},
      {"0.0", 64, 0, "0000000000000000"},
      {"000", 80, 0, "00000000000000000000"},
      {"-0", 64, 0, "8000000000000000"},
      {"-0.000", 32, 0, "80000000"},
      {"", 32, 0, "00000000"},
      {"-", 32, 0, "80000000"},
      {".", 80, 0, "00000000000000000000"},
      {"_", 64, 0, "0000000000000000"},
      {"1", 32, 0, "3F800000"},
      {"1.", 64, 0, "3FF0000000000000"},
      {".5", 32, 0, "3F000000"},
      {"1_000.5", 64, 0, "408F440000000000"},
      {"1-", 32, 0, "BF800000"},
      {"--1", 32, 0, "BF800000"},  // marks, does not toggle
      {"0.1", 32, 0, "3DCCCCCD"},
      {"0.1", 64, 0, "3FB999999999999A"},
      {"0.1", 80, 0, "3FFBCCCCCCCCCCCCCCCD"},
      // Correctly rounded pi ends in ...C235; the stepwise value is rounded
      // once it passes 2^64 and the quotient lands one unit lower.
      {"3.14159265358979323846", 80, 0, "4000C90FDAA22168C234"},
      {"18446744073709551615", 80, 0, "403EFFFFFFFFFFFFFFFF"},   // 2^64 - 1, exact
      {"18446744073709551617", 80, 0, "403F8000000000000000"},   // 2^64 + 1, tie to even
      {"18446744073709551619", 80, 0, "403F8000000000000002"},   // 2^64 + 3, tie to even (up)
      {"340282346638528859811704183484516925440", 32, 0, "7F7FFFFF"},  // largest single
      {"1" + Repeat('0', 39), 32, 0, "7F800000"},
      // Just above the tie 1 + 2^-24: correctly rounded 3F800001, but the
      // extended value lands on the tie and then goes to even.
      {"1.0000000596046447753906250001", 32, 0, "3F800000"},
      {"1" + Repeat('0', 400), 64, 0, "7FF0000000000000"},  // fine in extended
      {"1" + Repeat('0', 400), 80, 0, "452FDA763FC8CB9FF9E4"},
      {nines, 32, 0, "7F800000"},
      {nines, 64, 0, "7FF0000000000000"},
      {nines, 80, 0, "7FFF8000000000000000"},
      {"-" + nines, 80, 0, "FFFF8000000000000000"},
      // Rounding up into the next binade.
      {"147573952589676412927", 80, 0, "40428000000000000000"},  // 2^67 - 1 in the digit step
      {"0.99999999999999999999", 80, 0, "3FFF8000000000000000"},
      {"0.9999999999", 32, 0, "3F800000"},
      {"0.9999999999", 64, 0, "3FEFFFFFFFF24190"},
      {"0.99999999999999999", 64, 0, "3FF0000000000000"},
      {"0.99999999999999999", 80, 0, "3FFEFFFFFFFFFFFFFF48"},
      // Subnormal singles and doubles.
      {"0." + Repeat('0', 39) + "1", 32, 0, "000116C2"},
      {"-0." + Repeat('0', 310) + "1", 64, 0, "800001D74124E3D1"},
      {"0." + Repeat('0', 322) + "25", 64, 0, "0000000000000005"},
      {"0." + Repeat('0', 323) + "1", 64, 0, "0000000000000000"},  // below half the least
      {tiny, 32, 0, "00000000"},
      {tiny, 64, 0, "0000000000000000"},
      {tiny, 80, 0, "00000000000000000000"},
      {"-" + tiny, 80, 0, "80000000000000000000"},
      // inf / inf is invalid: the x87 default NaN, negative; '-' flips it.
      {nines + "." + nines, 32, 0, "FFC00000"},
      {nines + "." + nines, 64, 0, "FFF8000000000000"},
      {nines + "." + nines, 80, 0, "FFFFC000000000000000"},
      {"-" + nines + "." + nines, 64, 0, "7FF8000000000000"},
      // Invalid characters: nothing stored.
      {"1.5e3", 64, -1, ""},
      {"1,5", 32, -1, ""},
      {" 1", 32, -1, ""},
      {"+1", 80, -1, ""},
      {"0x10", 64, -1, ""},
      {std::string("1\0", 2), 32, -1, ""},
      // Unknown sizes store nothing but still succeed.
      {"1.5", 48, 0, ""},
      {"1.5", 0, 0, ""},
      {"1.5", 128, 0, ""},
      {"1.5e", 48, -1, ""},
  };
  for (const Case& c : cases) {
    uint8_t buffer[16];
    std::memset(buffer, Sentinel, sizeof buffer);
    const int status = Str_To_Real(c.text.data(), static_cast<uint32_t>(c.text.size()), c.bits, buffer);
    const std::string shown =
        c.text.size() > 40 ? c.text.substr(0, 20) + "... (" + std::to_string(c.text.size()) + " chars)" : c.text;
    EXPECT_EQ(status, c.status) << shown << " size " << c.bits;
    const size_t n = c.hex.size() / 2;
    EXPECT_EQ(Hex(Bytes(buffer, buffer + n)), c.hex) << shown << " size " << c.bits;
    for (size_t i = n; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], Sentinel) << shown << " size " << c.bits;
  }
}

TEST(StrToReal, SpellingsOfTheSameValue) {
  // Second dots are ignored, '_' is skipped, '-' counts wherever it stands.
  const std::pair<std::string, std::string> same[] = {
      {"1.2.3", "1.23"},       {"1_000.5", "1000.5"}, {"._5", "0.5"},
      {"1.5-", "-1.5"},        {"1-.5", "-1.5"},      {"12..34", "12.34"},
      {"1.2.3.4", "1.234"},    {"007.25", "7.25"},    {"__1__", "1"},
  };
  for (const auto& [a, b] : same) {
    for (uint32_t bits : {32u, 64u, 80u}) EXPECT_EQ(ConvertHex(a, bits), ConvertHex(b, bits)) << a;
  }
}

TEST(StrToReal, SmallestFractionsBecomeExtendedSubnormals) {
  // 10^-4932 lies below the smallest normal extended value (about 3.4e-4932)
  // while 10^4932 is still finite: the quotient is subnormal in extended and
  // zero in double. One digit more overflows the divisor and gives zero.
  const Bytes sub = Convert("0." + Repeat('0', 4931) + "1", 80);
  EXPECT_EQ(sub[8], 0);
  EXPECT_EQ(sub[9], 0);
  EXPECT_NE(Hex(sub), "00000000000000000000");
  EXPECT_EQ(sub[7] & 0x80, 0);  // no integer bit
  EXPECT_EQ(ConvertHex("0." + Repeat('0', 4931) + "1", 64), "0000000000000000");
  EXPECT_EQ(ConvertHex("0." + Repeat('0', 4932) + "1", 80), "00000000000000000000");
}

// ---- Exact reference -------------------------------------------------------------
//
// Non-negative big integers and exact rational rounding, written from the
// definition: every intermediate value is an exact integer or ratio.

struct Big {
  std::vector<uint32_t> limb;  // little-endian, no high zero limbs

  static Big Of(uint64_t v) {
    Big b;
    while (v) {
      b.limb.push_back(static_cast<uint32_t>(v));
      v >>= 32;
    }
    return b;
  }
  bool Zero() const { return limb.empty(); }
  int Bits() const {
    if (limb.empty()) return 0;
    int n = static_cast<int>(limb.size() - 1) * 32;
    for (uint32_t top = limb.back(); top; top >>= 1) ++n;
    return n;
  }
  bool Bit(int k) const {
    const size_t i = static_cast<size_t>(k) / 32;
    return k >= 0 && i < limb.size() && ((limb[i] >> (k % 32)) & 1);
  }
  bool AnyBelow(int k) const {
    const size_t whole = static_cast<size_t>(k) / 32;
    for (size_t i = 0; i < whole && i < limb.size(); ++i)
      if (limb[i]) return true;
    return whole < limb.size() && k % 32 && (limb[whole] << (32 - k % 32)) != 0;
  }
  uint64_t Bits64At(int k) const {  // bits k .. k + 63
    const size_t first = static_cast<size_t>(k) / 32;
    const int s = k % 32;
    const uint64_t l0 = first < limb.size() ? limb[first] : 0;
    const uint64_t l1 = first + 1 < limb.size() ? limb[first + 1] : 0;
    const uint64_t l2 = first + 2 < limb.size() ? limb[first + 2] : 0;
    return (l0 >> s) | (l1 << (32 - s)) | (s ? l2 << (64 - s) : 0);
  }
  void Trim() {
    while (!limb.empty() && limb.back() == 0) limb.pop_back();
  }
};

Big MulAdd(const Big& a, uint32_t m, uint32_t add) {
  Big r;
  r.limb.reserve(a.limb.size() + 1);
  uint64_t carry = add;
  for (uint32_t x : a.limb) {
    const uint64_t t = uint64_t{x} * m + carry;
    r.limb.push_back(static_cast<uint32_t>(t));
    carry = t >> 32;
  }
  if (carry) r.limb.push_back(static_cast<uint32_t>(carry));
  r.Trim();
  return r;
}

Big Shl(const Big& a, int k) {
  if (a.Zero()) return a;
  Big r;
  r.limb.reserve(static_cast<size_t>(k / 32) + a.limb.size() + 1);
  r.limb.assign(static_cast<size_t>(k / 32), 0);
  uint32_t carry = 0;
  const int s = k % 32;
  for (uint32_t x : a.limb) {
    r.limb.push_back(s ? (x << s) | carry : x);
    carry = s ? x >> (32 - s) : 0;
  }
  if (carry) r.limb.push_back(carry);
  r.Trim();
  return r;
}

Big Shr(const Big& a, int k) {
  Big r;
  const size_t skip = static_cast<size_t>(k) / 32;
  if (skip < a.limb.size()) r.limb.reserve(a.limb.size() - skip);
  const int s = k % 32;
  for (size_t i = skip; i < a.limb.size(); ++i) {
    const uint64_t pair = a.limb[i] | (i + 1 < a.limb.size() ? uint64_t{a.limb[i + 1]} << 32 : 0);
    r.limb.push_back(static_cast<uint32_t>(pair >> s));
  }
  r.Trim();
  return r;
}

int Cmp(const Big& a, const Big& b) {
  if (a.limb.size() != b.limb.size()) return a.limb.size() < b.limb.size() ? -1 : 1;
  for (size_t i = a.limb.size(); i-- > 0;)
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
  return 0;
}

void SubInPlace(Big& a, const Big& b) {  // a >= b
  int64_t borrow = 0;
  for (size_t i = 0; i < a.limb.size(); ++i) {
    int64_t t = int64_t{a.limb[i]} - borrow - (i < b.limb.size() ? int64_t{b.limb[i]} : 0);
    borrow = t < 0;
    if (t < 0) t += int64_t{1} << 32;
    a.limb[i] = static_cast<uint32_t>(t);
  }
  a.Trim();
}

struct Fmt {
  int precision;
  int emin;
  int emax;
};
constexpr Fmt Ext{64, -16382, 16383};
constexpr Fmt Dbl{53, -1022, 1023};
constexpr Fmt Sgl{24, -126, 127};

enum class K { Zero, Finite, Inf, NaN };
struct Val {
  K kind = K::Zero;
  uint64_t sig = 0;  // value = sig * 2^exp
  int exp = 0;
};

enum class Ties { Even, TowardZero };

// Rounds n / d (both > 0) to the nearest value of `f`.
Val RoundRatio(const Big& n, const Big& d, const Fmt& f, Ties ties = Ties::Even) {
  // e with 2^e <= n/d < 2^(e+1)
  int e = n.Bits() - d.Bits();
  const bool below = e >= 0 ? Cmp(n, Shl(d, e)) < 0 : Cmp(Shl(n, -e), d) < 0;
  if (below) --e;
  int q = std::max(e, f.emin) - f.precision + 1;  // unit of the last place
  // sig = floor(n / (d * 2^q)) < 2^precision; then compare the remainder
  // with half the divisor.
  Big a = n, b = d;
  if (q >= 0) b = Shl(b, q); else a = Shl(a, -q);
  uint64_t sig = 0;
  Big bi = Shl(b, f.precision - 1);
  for (int i = f.precision - 1; i >= 0; --i, bi = Shr(bi, 1)) {
    if (Cmp(a, bi) >= 0) {
      SubInPlace(a, bi);
      sig |= uint64_t{1} << i;
    }
  }
  const int half = Cmp(Shl(a, 1), b);
  if (half > 0 || (half == 0 && ties == Ties::Even && (sig & 1))) {
    if (f.precision == 64 && sig == ~uint64_t{0}) {
      sig = uint64_t{1} << 63;
      ++q;
    } else if (++sig == uint64_t{1} << (f.precision % 64)) {
      sig >>= 1;
      ++q;
    }
  }
  if (sig == 0) return {};
  if (Big::Of(sig).Bits() + q - 1 > f.emax) return {K::Inf, 0, 0};
  return {K::Finite, sig, q};
}

// An integer rounded to 64 significant bits; false if it overflows extended.
bool RoundInteger(Big& n) {
  const int len = n.Bits();
  if (len <= 64) return true;
  int k = len - 64;
  uint64_t sig = n.Bits64At(k);
  if (n.Bit(k - 1) && (n.AnyBelow(k - 1) || (sig & 1))) {
    if (++sig == 0) {
      sig = uint64_t{1} << 63;
      ++k;
    }
  }
  if (63 + k > Ext.emax) return false;
  n = Shl(Big::Of(sig), k);
  return true;
}

struct Expected {
  int status = 0;
  Bytes b32, b64, b80;
};

uint64_t EncodeNarrow(const Val& ext, bool neg, const Fmt& f) {
  const int fb = f.precision - 1;
  const uint64_t ones = static_cast<uint64_t>(2 * f.emax + 1);
  uint64_t bits = 0;
  if (ext.kind == K::Inf) bits = ones << fb;
  if (ext.kind == K::NaN) bits = (ones << fb) | ((ext.sig & ~(uint64_t{1} << 63)) >> (63 - fb));
  if (ext.kind == K::Finite) {
    Big n = Big::Of(ext.sig), d = Big::Of(1);
    if (ext.exp >= 0) n = Shl(n, ext.exp); else d = Shl(d, -ext.exp);
    const Val v = RoundRatio(n, d, f);
    if (v.kind == K::Inf) bits = ones << fb;
    if (v.kind == K::Finite) {
      if (v.sig >> fb) bits = (static_cast<uint64_t>(v.exp + fb + f.emax) << fb) | (v.sig & ((uint64_t{1} << fb) - 1));
      else bits = v.sig;
    }
  }
  if (neg) bits |= uint64_t{1} << (f.precision == 24 ? 31 : 63);
  return bits;
}

Bytes EncodeExtended(const Val& v, bool neg) {
  uint64_t sig = v.sig;
  int biased = 0;
  if (v.kind == K::Inf) { sig = uint64_t{1} << 63; biased = 0x7FFF; }
  if (v.kind == K::NaN) biased = 0x7FFF;
  if (v.kind == K::Finite && (sig >> 63)) biased = v.exp + 63 + 16383;
  Bytes b = Little(sig, 8);
  b.push_back(static_cast<uint8_t>(biased));
  b.push_back(static_cast<uint8_t>((biased >> 8) | (neg ? 0x80 : 0)));
  return b;
}

Expected Encode(const Val& ext, bool neg) {
  Expected e;
  e.b32 = Little(EncodeNarrow(ext, neg, Sgl), 4);
  e.b64 = Little(EncodeNarrow(ext, neg, Dbl), 8);
  e.b80 = EncodeExtended(ext, neg);
  return e;
}

// The stepwise extended evaluation of the definition.
Val ReferenceExtended(const std::string& text, bool* negative, int* status) {
  Big value, divisor = Big::Of(1);
  bool value_inf = false, divisor_inf = false, fraction = false;
  *negative = false;
  *status = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (!value_inf) {
        value = MulAdd(value, 10, 0);
        value_inf = !RoundInteger(value);
        if (!value_inf) {
          value = MulAdd(value, 1, static_cast<uint32_t>(c - '0'));
          value_inf = !RoundInteger(value);
        }
      }
      if (fraction && !divisor_inf) {
        divisor = MulAdd(divisor, 10, 0);
        divisor_inf = !RoundInteger(divisor);
      }
    } else if (c == '-') {
      *negative = true;
    } else if (c == '.') {
      fraction = true;
    } else if (c != '_') {
      *status = -1;
      return {};
    }
  }
  if (value_inf && divisor_inf) {
    *negative = !*negative;
    return {K::NaN, 0xC000000000000000u, 0};
  }
  if (value_inf) return {K::Inf, 0, 0};
  if (divisor_inf || value.Zero()) return {};
  return RoundRatio(value, divisor, Ext);
}

Expected Reference(const std::string& text) {
  bool negative;
  int status;
  const Val ext = ReferenceExtended(text, &negative, &status);
  Expected e;
  if (status == 0) e = Encode(ext, negative);
  e.status = status;
  return e;
}

// One correct rounding of the decimal literal (sign, digits, optional '.').
Bytes CorrectlyRounded(const std::string& text, const Fmt& f, int size, Ties ties = Ties::Even) {
  Big n, d = Big::Of(1);
  bool neg = false, fraction = false;
  for (char c : text) {
    if (c == '-') neg = true;
    if (c == '.') fraction = true;
    if (c >= '0' && c <= '9') {
      n = MulAdd(n, 10, static_cast<uint32_t>(c - '0'));
      if (fraction) d = MulAdd(d, 10, 0);
    }
  }
  const Val v = n.Zero() ? Val{} : RoundRatio(n, d, f, ties);
  if (size == 10) return EncodeExtended(v, neg);
  uint64_t bits = 0;
  const int fb = f.precision - 1;
  if (v.kind == K::Inf) bits = static_cast<uint64_t>(2 * f.emax + 1) << fb;
  if (v.kind == K::Finite)
    bits = (v.sig >> fb) ? (static_cast<uint64_t>(v.exp + fb + f.emax) << fb) | (v.sig & ((uint64_t{1} << fb) - 1)) : v.sig;
  if (neg) bits |= uint64_t{1} << (size * 8 - 1);
  return Little(bits, size);
}

std::string Decimal(Big n) {
  std::string s;
  while (!n.Zero()) {
    uint64_t rem = 0;
    for (size_t i = n.limb.size(); i-- > 0;) {
      const uint64_t cur = (rem << 32) | n.limb[i];
      n.limb[i] = static_cast<uint32_t>(cur / 10);
      rem = cur % 10;
    }
    n.Trim();
    s.insert(s.begin(), static_cast<char>('0' + rem));
  }
  return s.empty() ? "0" : s;
}

// Literals within a few units of powers of two, where rounding carries into
// the next binade: 2^k (k = 60..140 and near the overflow) and 2^-j with the
// last two digits swept, and approached from below by a long tail of nines.
std::vector<std::string> NearPowersOfTwo() {
  std::vector<std::string> out;
  auto sweep = [&out](const std::string& head, const std::string& exact, int step) {
    const std::string stem = exact.substr(0, exact.size() - 2);
    for (int dd = 0; dd < 100; dd += step) out.push_back(head + stem + static_cast<char>('0' + dd / 10) + static_cast<char>('0' + dd % 10));
    std::string below = exact;
    size_t i = below.size();
    while (below[--i] == '0') below[i] = '9';
    --below[i];
    out.push_back(head + below + "9999999999999999999999");
    out.push_back(head + exact + "0000000000000000000001");
  };
  for (int k = 60; k <= 140; ++k) sweep("", Decimal(Shl(Big::Of(1), k)), 1);
  for (int k : {1000, 16382, 16383}) sweep("", Decimal(Shl(Big::Of(1), k)), 25);
  Big five = Big::Of(1);
  for (int j = 1; j <= 80; ++j) {
    five = MulAdd(five, 5, 0);
    const std::string digits = Decimal(five);  // 2^-j = 5^j / 10^j
    sweep("0." + std::string(static_cast<size_t>(j) - digits.size(), '0'), digits, 1);
  }
  return out;
}

// ---- Random literals ---------------------------------------------------------------

// A seeded generator whose draws are sizes (24 random bits), so that the
// tests build alike for 32- and 64-bit hosts.
struct Rng {
  std::mt19937_64 engine;
  explicit Rng(uint64_t seed) : engine(seed) {}
  size_t operator()() { return static_cast<size_t>(engine() >> 40); }
};

std::string Digits(Rng& rng, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
  return s;
}

// A literal in the full grammar: digits of varied lengths, '.', '_', '-'
// anywhere, sometimes a second '.', rarely an invalid character.
std::string RandomLiteral(Rng& rng) {
  static const size_t lengths[] = {0, 1, 2, 5, 9, 15, 18, 19, 20, 21, 22, 25, 30, 40, 60};
  std::string s = Digits(rng, lengths[rng() % 15]);
  const size_t frac = lengths[rng() % 15];
  if (rng() % 8) s += "." + Digits(rng, frac);
  for (int extra = static_cast<int>(rng() % 4); extra > 0; --extra) {
    static const char marks[] = "_-._";
    s.insert(rng() % (s.size() + 1), 1, marks[rng() % 4]);
  }
  if (rng() % 20 == 0) s = std::string(rng() % 25, '9') + "." + std::string(rng() % 25, '9');  // carries
  if (rng() % 10 == 0) s = "0." + std::string(rng() % 340, '0') + Digits(rng, 1 + rng() % 25);  // subnormals
  if (rng() % 50 == 0) s.insert(rng() % (s.size() + 1), 1, "e+x ,\t/:"[rng() % 8]);
  return s;
}

// Digit strings around the overflow and underflow boundaries.
std::string RandomExtremeLiteral(Rng& rng) {
  const size_t width = 4900 + rng() % 80;
  switch (rng() % 3) {
    case 0: return Digits(rng, width);                                  // around 10^4932
    case 1: return "0." + std::string(width, '0') + Digits(rng, 1 + rng() % 30);  // tiny
    default: return Digits(rng, 1 + rng() % 40) + "." + std::string(width, '0') + Digits(rng, 3);
  }
}

void ExpectMatchesReference(const std::string& text) {
  const Expected want = Reference(text);
  int status = 0;
  const Bytes got32 = Convert(text, 32, &status);
  ASSERT_EQ(status, want.status) << text;
  if (status != 0) {
    EXPECT_EQ(got32, Bytes(4, Sentinel)) << text;
    return;
  }
  EXPECT_EQ(Hex(got32), Hex(want.b32)) << text;
  EXPECT_EQ(Hex(Convert(text, 64)), Hex(want.b64)) << text;
  EXPECT_EQ(Hex(Convert(text, 80)), Hex(want.b80)) << text;
}

TEST(StrToRealReference, ReferenceReproducesKnownValues) {
  // Guard the reference itself against the fixed values above.
  EXPECT_EQ(Hex(Reference("58927.283367").b64), "40ECC5E91157ABB8");
  EXPECT_EQ(Hex(CorrectlyRounded("58927.283367", Dbl, 8)), "40ECC5E91157ABB9");
  EXPECT_EQ(Hex(Reference("-1.5").b32), "BFC00000");
  EXPECT_EQ(Hex(Reference("0.1").b80), "3FFBCCCCCCCCCCCCCCCD");
}

TEST(StrToRealReference, RandomLiteralsMatchBitForBit) {
  Rng rng(0x5EED0001);
  for (int i = 0; i < 20000; ++i) {
    ExpectMatchesReference(RandomLiteral(rng));
    if (HasFailure()) return;
  }
}

TEST(StrToRealReference, ExtremeLiteralsMatchBitForBit) {
  Rng rng(0x5EED0002);
  for (int i = 0; i < 24; ++i) {
    ExpectMatchesReference(RandomExtremeLiteral(rng));
    if (HasFailure()) return;
  }
}

TEST(StrToRealReference, CarriesIntoTheNextBinade) {
  for (const std::string& text : NearPowersOfTwo()) {
    ExpectMatchesReference(text);
    if (HasFailure()) return;
  }
}

TEST(StrToRealReference, TiesInTheDigitAddition) {
  // Past 2^64 the unit of the value is 2, 4, 8 or 16, so value * 10 + d can
  // land on a tie. Exhaust the digits after 20-digit prefixes near 2^64.
  Rng rng(0x5EED0003);
  for (int i = 0; i < 300; ++i) {
    const std::string prefix = "18" + Digits(rng, 18 + rng() % 2);
    for (char d = '0'; d <= '9'; ++d) ExpectMatchesReference(prefix + d);
    if (HasFailure()) return;
  }
}

// ---- Host x87 ------------------------------------------------------------------

#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
bool HostHasExtended() {
  volatile long double one = 1.0L, tiny = 1.0L;
  for (int i = 0; i < 63; ++i) tiny = tiny / 2;  // 2^-63
  volatile long double sum = one + tiny;
  return sizeof(long double) >= 10 && sum != one;
}

Bytes HostX87(const std::string& text, int bits) {
  volatile long double value = 0.0L, divisor = 1.0L;
  bool negative = false, fraction = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = value * 10.0L;
      value = value + static_cast<long double>(c - '0');
      if (fraction) divisor = divisor * 10.0L;
    } else if (c == '-') {
      negative = true;
    } else if (c == '.') {
      fraction = true;
    }
  }
  volatile long double result = value / divisor;
  if (negative) result = -result;
  uint8_t raw[16] = {};
  if (bits == 32) {
    volatile float f = static_cast<float>(result);
    const float copy = f;
    std::memcpy(raw, &copy, 4);
  } else if (bits == 64) {
    volatile double d = static_cast<double>(result);
    const double copy = d;
    std::memcpy(raw, &copy, 8);
  } else {
    const long double copy = result;
    std::memcpy(raw, &copy, 10);
  }
  return Bytes(raw, raw + bits / 8);
}

TEST(StrToRealHost, MatchesTheX87) {
  if (!HostHasExtended()) GTEST_SKIP() << "long double is not x87 extended at 64-bit precision here";
  Rng rng(0x5EED0004);
  const std::vector<std::string> carries = NearPowersOfTwo();
  const int random = 20000, extreme = 40, total = random + extreme + static_cast<int>(carries.size());
  int checked = 0;
  for (int i = 0; i < total; ++i) {
    const std::string text = i < random             ? RandomLiteral(rng)
                             : i < random + extreme ? RandomExtremeLiteral(rng)
                                                    : carries[static_cast<size_t>(i - random - extreme)];
    if (text.find_first_not_of("0123456789._-") != std::string::npos) continue;
    for (int bits : {32, 64, 80}) {
      EXPECT_EQ(Hex(Convert(text, static_cast<uint32_t>(bits))), Hex(HostX87(text, bits)))
          << text << " size " << bits;
    }
    ++checked;
    if (HasFailure()) return;
  }
  // The fixed special cases, NaN included.
  const std::string nines(5000, '9');
  for (const std::string& text : {nines + "." + nines, "-" + nines + "." + nines, std::string("-"),
                                  "0." + std::string(4931, '0') + "7"}) {
    for (int bits : {32, 64, 80})
      EXPECT_EQ(Hex(Convert(text, static_cast<uint32_t>(bits))), Hex(HostX87(text, bits))) << bits;
  }
  EXPECT_GT(checked, total - 1000);
}
#endif

// ---- nasm ---------------------------------------------------------------------

// A literal nasm reads the same way: optional '-', digits, '.', digits.
std::string NasmLiteral(Rng& rng, bool short_form) {
  const size_t total = short_form ? 1 + rng() % 19 : 1 + rng() % 30;
  const size_t point = rng() % (total + 1);
  std::string s = Digits(rng, total);
  if (s[0] == '0' && point > 1) s[0] = '1';
  s.insert(point, ".");
  if (s[0] == '.') s.insert(0, "0");
  if (rng() % 4 == 0) s.insert(0, "-");
  return s;
}

TEST(StrToRealNasm, AgreesExceptForDoubleRounding) {
  if (std::system("nasm -v > /dev/null 2>&1") != 0) GTEST_SKIP() << "nasm is not installed";
  const auto dir = std::filesystem::temp_directory_path() /
                   ("qrn_real_test_" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  const std::string source = (dir / "reals.asm").string(), binary = (dir / "reals.bin").string();

  Rng rng(0x5EED0005);
  std::vector<std::string> literals;
  for (int i = 0; i < 4000; ++i) literals.push_back(NasmLiteral(rng, i % 2 == 0));
  literals.push_back("58927.283367");                    // double rounding in a double
  literals.push_back("1.0000000596046447753906250001");  // double rounding in a single
  {
    std::ofstream out(source);
    for (const std::string& l : literals) out << "dd " << l << "\ndq " << l << "\ndt " << l << "\n";
  }
  const std::string command = "nasm -f bin -o '" + binary + "' '" + source + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(binary, std::ios::binary);
  const Bytes all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(dir);
  ASSERT_EQ(all.size(), literals.size() * 22);

  int double_rounded[3] = {}, nasm_ties[3] = {};
  for (size_t i = 0; i < literals.size(); ++i) {
    const std::string& l = literals[i];
    size_t digits = 0;
    for (char c : l) digits += (c >= '0' && c <= '9');
    const Expected stepwise = Reference(l);
    const struct {
      int size;
      const Fmt* f;
      const Bytes* reference;
    } sizes[] = {{4, &Sgl, &stepwise.b32}, {8, &Dbl, &stepwise.b64}, {10, &Ext, &stepwise.b80}};
    size_t offset = i * 22;
    for (int k = 0; k < 3; ++k) {
      const int size = sizes[k].size;
      const Bytes nasm(all.begin() + static_cast<std::ptrdiff_t>(offset),
                       all.begin() + static_cast<std::ptrdiff_t>(offset + size));
      offset += size;
      const Bytes ours = Convert(l, static_cast<uint32_t>(size * 8));
      // nasm rounds the decimal once. On an exact tie it keeps the smaller
      // magnitude instead of the even neighbour, so accept either.
      const Bytes even = CorrectlyRounded(l, *sizes[k].f, size);
      const Bytes down = CorrectlyRounded(l, *sizes[k].f, size, Ties::TowardZero);
      ASSERT_TRUE(nasm == even || nasm == down) << l << " size " << size * 8 << ": nasm " << Hex(nasm)
                                                << ", correctly rounded " << Hex(even);
      if (size == 10 && digits <= 19) {
        // value and divisor are exact, so the quotient is the only rounding
        // (and never a tie: the exact quotient would fit in 64 bits).
        EXPECT_EQ(Hex(ours), Hex(even)) << l;
        EXPECT_EQ(Hex(ours), Hex(nasm)) << l;
        continue;
      }
      if (ours == nasm) continue;
      // Disagreement only where the stepwise rounding itself differs.
      EXPECT_EQ(Hex(ours), Hex(*sizes[k].reference)) << l << " size " << size * 8;
      if (even != down && nasm == down) {
        ++nasm_ties[k];
      } else {
        ++double_rounded[k];
      }
    }
  }
  // Short literals make the extended quotient a single rounding, so the 32/64
  // disagreements from double rounding must be rare.
  EXPECT_LT(double_rounded[0] + double_rounded[1], 200);
  EXPECT_GE(double_rounded[0], 1);
  EXPECT_GE(double_rounded[1], 1);
  std::printf("nasm: %zu literals; double rounding differs for %d singles, %d doubles, %d extendeds;"
              " nasm's ties toward zero differ for %d singles, %d doubles\n",
              literals.size(), double_rounded[0], double_rounded[1], double_rounded[2], nasm_ties[0],
              nasm_ties[1]);
}

}  // namespace
