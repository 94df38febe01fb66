/*
 * Compares a sine and a cosine function with a table of angles whose results are held to about 128
 * bits. SineAndCosineAccurate walks the table, Compose turns each stored sign, exponent and
 * significand into an Extended, and Accurate bounds the relative error of one result. A reference
 * value is a pair, nearest plus rest, because a single Extended cannot hold that many bits.
 */
#include "numeric/trig_check.hpp"

#include <array>

namespace dotsphere {

namespace {

// Computed once with 600-bit arithmetic from the stored angles; the MPFR build's tests check
// every digit against MPFR.
constexpr std::array<TrigReference, 12> References{{
    {1,
     {false, -6, 0x8EFA351295000000ull},
     {{false, -6, 0x8EF8595C4EFF2925ull}, {true, -71, 0xC999881CADEC759Bull}},
     {{false, -1, 0xFFF604BFAD7C4AB5ull}, {true, -67, 0xDFCC2E26EB70FA8Eull}}},
    {45,
     {false, -1, 0xC90FDAA221000000ull},
     {{false, -1, 0xB504F333F994512Eull}, {false, -66, 0xF7DA3925C0BA3783ull}},
     {{false, -1, 0xB504F333FA2877DAull}, {false, -67, 0xDC37620FF5A9BD23ull}}},
    {90,
     {false, 0, 0xC90FDAA221000000ull},
     {{false, 0, 0x8000000000000000ull}, {true, -82, 0xAB7978CF99351A32ull}},
     {{false, -41, 0xD18469898CC51702ull}, {true, -106, 0x8F8CEA2395C41C7Full}}},
    {180,
     {false, 1, 0xC90FDAA221000000ull},
     {{false, -40, 0xD18469898CC51702ull}, {true, -105, 0x8F8D767A72B8D877ull}},
     {{true, 0, 0x8000000000000000ull}, {false, -80, 0xAB7978CF99351A32ull}}},
    {359,
     {false, 2, 0xC880E06D0F000000ull},
     {{true, -6, 0x8EF8595C22C31781ull}, {true, -72, 0xEA8ACEC287C668E3ull}},
     {{false, -1, 0xFFF604BFAD827801ull}, {false, -66, 0x94AD6C067381D0FEull}}},
    {360,
     {false, 2, 0xC90FDAA221000000ull},
     {{true, -39, 0xD18469898CC51702ull}, {false, -104, 0x8F8FA7D5E68BC85Aull}},
     {{false, 0, 0x8000000000000000ull}, {true, -78, 0xAB7978CF99351A32ull}}},
    {489,
     {false, 3, 0x888DF7B03F000000ull},
     {{false, -1, 0xC6F309A8AF5A05C2ull}, {true, -67, 0xD4FE2C345BBB6C26ull}},
     {{true, -1, 0xA11B2422410DA94Dull}, {true, -66, 0xF45B77BB185A56DCull}}},
    {720,
     {false, 3, 0xC90FDAA221000000ull},
     {{true, -38, 0xD18469898CC51702ull}, {false, -103, 0x8F986D43B5D787E3ull}},
     {{false, 0, 0x8000000000000000ull}, {true, -76, 0xAB7978CF99351A32ull}}},
    {798,
     {false, 3, 0xDED7F8B7F6000000ull},
     {{false, -1, 0xFA67E193CFB2E72Aull}, {false, -66, 0xD94B7A13507D1805ull}},
     {{false, -3, 0xD4E6CD6218BD8994ull}, {false, -68, 0x972AA4F297710F8Full}}},
    {1080,
     {false, 4, 0x96CBE3F999000000ull},
     {{true, -40, 0xE91A79394C9E8A0Aull}, {true, -105, 0xA2B29A267E183A7Cull}},
     {{false, 0, 0x8000000000000000ull}, {true, -80, 0xD441336726835EBCull}}},
    {1170,
     {false, 4, 0xA35CE1A3BB000000ull},
     {{false, 0, 0x8000000000000000ull}, {true, -77, 0xAC340389D2DFA231ull}},
     {{false, -38, 0x94772B7F84C04563ull}, {true, -104, 0xD291B36FD7061F56ull}}},
    {1197,
     {false, 4, 0xA721FA89F9000000ull},
     {{false, -1, 0xE41900E9E3296D09ull}, {true, -68, 0xFD58572AB40421ECull}},
     {{true, -2, 0xE871715A3F60B574ull}, {false, -71, 0xA77C853D1BC2D85Aull}}},
}};

// The significand's top bit weighs 2^exponent: exponent 0 with 0x8000000000000000 is 1, as in the
// sine for 90 degrees.
Extended Compose(const ExactParts& parts) { return ComposeExtended(parts.negative, parts.exponent, parts.significand); }

// Accurate needs this for the limit as well as the error: the sine for 360 degrees is negative,
// and a negative limit would reject every result.
Extended Magnitude(const Extended& value) { return value < Extended(0) ? -value : value; }

// Takes the two parts off one after the other: the rest is too small to change nearest, so adding
// them first would round it away.
bool Accurate(TrigFunction function, const Extended& angle, const KnownValue& known) {
  const Extended nearest = Compose(known.nearest);
  // Exact while the result is within a factor of two of the nearest value; far off, it fails anyway.
  const Extended error = (function(angle) - nearest) - Compose(known.rest);
  // The limit shrinks with the value: 2^-53 for the sine at 90 degrees, but about 1.64 * 2^-94 for
  // the cosine there, itself about 1.64 * 2^-41.
  const Extended limit = Magnitude(nearest) * ComposeExtended(false, -53, std::uint64_t{1} << 63);
  return Magnitude(error) <= limit;  // false for a NaN as well
}

}  // namespace

std::span<const TrigReference> TrigReferences() { return References; }

bool SineAndCosineAccurate(TrigFunction sine, TrigFunction cosine) {
  for (const TrigReference& reference : References) {
    // The references belong to this rounded angle, not to the whole degrees: for 90 it lies just
    // below pi/2, so the expected cosine is small but not zero.
    const Extended angle = Compose(reference.angle);
    if (!Accurate(sine, angle, reference.sine) || !Accurate(cosine, angle, reference.cosine)) return false;
  }
  return true;
}

}  // namespace dotsphere
