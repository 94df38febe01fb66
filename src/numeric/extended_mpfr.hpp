#pragma once
// The MPFR back end: a 64-bit-precision MPFR number with its significand stored inline, so
// that no value ever allocates. Every operation is rounded once, to nearest with ties to even,
// exactly as the x87 rounds it.

#include <mpfr.h>

namespace dotsphere {

inline constexpr mpfr_prec_t ExtendedPrecision = 64;
inline constexpr mpfr_rnd_t ExtendedRounding = MPFR_RNDN;

// The start-up check's sums made with MPFR numbers of `precision` bits, each rounded with
// `rounding`: true only for the co-processor's 64 bits, to nearest, ties to even.
bool SumsRoundAsExtended(mpfr_prec_t precision, mpfr_rnd_t rounding);

class Extended {
 public:
  Extended() {
    Init();
    mpfr_set_zero(value_, 1);
  }
  // Implicit, as in the original expressions: integers and doubles widen exactly.
  Extended(int value) {
    Init();
    mpfr_set_si(value_, value, ExtendedRounding);
  }
  Extended(double value) {
    Init();
    mpfr_set_d(value_, value, ExtendedRounding);
  }
  Extended(long double value) {
    Init();
    mpfr_set_ld(value_, value, ExtendedRounding);
  }
  Extended(const Extended& other) {
    Init();
    mpfr_set(value_, other.value_, ExtendedRounding);
  }
  Extended& operator=(const Extended& other) {
    if (this != &other) mpfr_set(value_, other.value_, ExtendedRounding);
    return *this;
  }
  ~Extended() = default;  // the significand is ours, not MPFR's: nothing to clear

  mpfr_srcptr get() const { return value_; }
  mpfr_ptr get() { return value_; }

  friend Extended operator+(const Extended& a, const Extended& b) { return Apply(mpfr_add, a, b); }
  friend Extended operator-(const Extended& a, const Extended& b) { return Apply(mpfr_sub, a, b); }
  friend Extended operator*(const Extended& a, const Extended& b) { return Apply(mpfr_mul, a, b); }
  friend Extended operator/(const Extended& a, const Extended& b) { return Apply(mpfr_div, a, b); }
  friend Extended operator-(const Extended& a) {
    Extended result;
    mpfr_neg(result.value_, a.value_, ExtendedRounding);
    return result;
  }
  friend bool operator==(const Extended& a, const Extended& b) { return mpfr_equal_p(a.value_, b.value_) != 0; }
  friend bool operator<(const Extended& a, const Extended& b) { return mpfr_less_p(a.value_, b.value_) != 0; }
  friend bool operator>(const Extended& a, const Extended& b) { return mpfr_greater_p(a.value_, b.value_) != 0; }
  friend bool operator<=(const Extended& a, const Extended& b) { return mpfr_lessequal_p(a.value_, b.value_) != 0; }
  friend bool operator>=(const Extended& a, const Extended& b) { return mpfr_greaterequal_p(a.value_, b.value_) != 0; }

 private:
  using Operation = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);
  static Extended Apply(Operation operation, const Extended& a, const Extended& b) {
    Extended result;
    operation(result.value_, a.value_, b.value_, ExtendedRounding);
    return result;
  }
  void Init() {
    mpfr_custom_init(limbs_, ExtendedPrecision);
    mpfr_custom_init_set(value_, MPFR_ZERO_KIND, 0, ExtendedPrecision, limbs_);
  }

  mpfr_t value_;
  mp_limb_t limbs_[(ExtendedPrecision + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS];
};

}  // namespace dotsphere
