/*
 * Reads decimals as fractions and finds the nearest fraction with bounded terms, in 64-bit
 * integers except when two candidates are compared. Both functions divide out the greatest common
 * divisor: 70.086 is read as 70086/1000 and returned as 35043/500.
 */
#include "host/recorders/rational.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace dotsphere::host {

namespace {

// Whole part and digits both at their most still fit 64 bits.
constexpr int MostFractionDigits = 9;
constexpr std::int64_t MostWhole = 1'000'000'000;

}  // namespace

std::optional<Rational> ParseDecimalFraction(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  Rational value{0, 1};
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    value.num = value.num * 10 + (c - '0');
    // Checked after each digit, so that a long text cannot overflow; with nine more digits the
    // numerator stays near 1e18.
    if (value.num > MostWhole) return std::nullopt;
  }
  for (std::size_t i = 0; i < fraction.size(); ++i) {
    const char c = fraction[i];
    if (c < '0' || c > '9') return std::nullopt;
    // Goes on instead of stopping, so that the dropped characters are still checked to be digits.
    if (static_cast<int>(i) >= MostFractionDigits) continue;
    value.num = value.num * 10 + (c - '0');
    value.den *= 10;
  }
  const std::int64_t common = std::gcd(value.num, value.den);
  return Rational{value.num / common, value.den / common};
}

Rational BoundedFraction(Rational value, std::int64_t limit) {
  const std::int64_t common = std::gcd(value.num, value.den);
  value.num /= common;
  value.den /= common;
  if (value.num <= limit && value.den <= limit) return value;
  // Continued fraction convergents p/q of num/den, then the best semiconvergent within limit.
  std::int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  std::int64_t n = value.num, d = value.den;
  while (d != 0) {
    const std::int64_t a = n / d;
    const auto fits = [&](std::int64_t k) { return k * p1 + p0 <= limit && k * q1 + q0 <= limit; };
    if (!fits(a)) {
      // The largest k that fits; it beats the last convergent only past half of a.
      std::int64_t k = a;
      // p1 is 0 after a whole part of 0, and q1 is 0 in the first step.
      if (p1 != 0) k = std::min(k, (limit - p0) / p1);
      if (q1 != 0) k = std::min(k, (limit - q0) / q1);
      const Rational last{p1, q1};
      const Rational semi{k * p1 + p0, k * q1 + q0};
      const auto error = [&](Rational r) {
        return std::abs(static_cast<long double>(r.num) / r.den - static_cast<long double>(value.num) / value.den);
      };
      // For 314159/100000 with limit 200, last is 22/7; of a = 15 only k = 8 fits, and 179/57 is
      // nearer. A value whose whole part exceeds the limit ends in the first step, where last is
      // 1/0, and gives limit/1.
      if (semi.den != 0 && (last.den == 0 || error(semi) < error(last))) return semi;
      return last.den == 0 ? Rational{limit, 1} : last;
    }
    const std::int64_t p2 = a * p1 + p0, q2 = a * q1 + q0;
    p0 = p1;
    q0 = q1;
    p1 = p2;
    q1 = q2;
    const std::int64_t r = n - a * d;
    n = d;
    d = r;
  }
  return {p1, q1};
}

}  // namespace dotsphere::host
