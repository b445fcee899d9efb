/*
 * Keeps a running minimum and maximum over a band of stored raster values by the per-value rule of
 * the header. take_running_extremes sends unpacked float and double bands, when SSE2 is compiled
 * in, to in_lanes, which compares four floats or two doubles at a time through the Float_lanes or
 * Double_lanes wrappers. in_lanes writes the extremes only at its very end and returns false,
 * having changed nothing, when it meets a NaN; the whole band is then taken again by one_by_one.
 * Packed bands, the integer types and builds without SSE2 always use one_by_one.
 */
#include "gridded_netcdf/running_extremes.h"

#include "gridded_netcdf/data_type.h"

#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Details {

namespace {

// The reference rule: the negated comparisons let a NaN replace an extreme and be replaced next,
// e.g. a minimum of 5 becomes NaN after NaN and then 3 after 3.
template <typename T>
void one_by_one(const T* values, std::size_t count, double stored_no_data, bool packed, double scale_factor,
                double add_offset, double& minimum, double& maximum)
{
    for (std::size_t j = 0; j < count; ++j) {
        const auto stored = static_cast<double>(values[j]);
        // No-data is compared in stored form before unpacking, so a NaN no-data value matches
        // nothing.
        if (stored == stored_no_data) continue;
        // Unpacking is scale_factor * stored + add_offset: stored 100 with 0.01 and 273.15 gives
        // 274.15.
        const double unpacked = packed ? scale_factor * stored + add_offset : stored;
        if (!(minimum < unpacked)) minimum = unpacked;
        if (!(maximum > unpacked)) maximum = unpacked;
    }
}

#if defined(__SSE2__)

// The SSE2 operations on four floats or two doubles, under one set of names.
struct Float_lanes {
    using Value = float;
    using Vector = __m128;
    static constexpr std::size_t width = 4;
    // One mask bit per lane, all set: what signs returns when every lane compared true.
    static constexpr int all = 0xF;
    static Vector load(const float* p) { return _mm_loadu_ps(p); }
    static Vector splat(float value) { return _mm_set1_ps(value); }
    static Vector equal(Vector a, Vector b) { return _mm_cmpeq_ps(a, b); }
    static Vector unordered(Vector a, Vector b) { return _mm_cmpunord_ps(a, b); }
    static Vector both(Vector a, Vector b) { return _mm_and_ps(a, b); }
    static Vector either(Vector a, Vector b) { return _mm_or_ps(a, b); }
    static Vector but_not(Vector mask, Vector a) { return _mm_andnot_ps(mask, a); }
    static Vector lower(Vector a, Vector b) { return _mm_min_ps(a, b); }
    static Vector higher(Vector a, Vector b) { return _mm_max_ps(a, b); }
    // Gathers each lane's sign bit into an int, which turns a comparison mask into a lane-per-bit
    // test.
    static int signs(Vector mask) { return _mm_movemask_ps(mask); }
    static void store(float* p, Vector v) { _mm_storeu_ps(p, v); }
};

struct Double_lanes {
    using Value = double;
    using Vector = __m128d;
    static constexpr std::size_t width = 2;
    static constexpr int all = 0x3;
    static Vector load(const double* p) { return _mm_loadu_pd(p); }
    static Vector splat(double value) { return _mm_set1_pd(value); }
    static Vector equal(Vector a, Vector b) { return _mm_cmpeq_pd(a, b); }
    static Vector unordered(Vector a, Vector b) { return _mm_cmpunord_pd(a, b); }
    static Vector both(Vector a, Vector b) { return _mm_and_pd(a, b); }
    static Vector either(Vector a, Vector b) { return _mm_or_pd(a, b); }
    static Vector but_not(Vector mask, Vector a) { return _mm_andnot_pd(mask, a); }
    static Vector lower(Vector a, Vector b) { return _mm_min_pd(a, b); }
    static Vector higher(Vector a, Vector b) { return _mm_max_pd(a, b); }
    static int signs(Vector mask) { return _mm_movemask_pd(mask); }
    static void store(double* p, Vector v) { _mm_storeu_pd(p, v); }
};

// The extremes of the band in lanes. False, with nothing changed, when the
// band holds a NaN, whose place in the order decides.
template <typename L>
bool in_lanes(const typename L::Value* values, std::size_t count, double stored_no_data, double& minimum,
              double& maximum)
{
    using F = typename L::Value;
    using V = typename L::Vector;
    constexpr F infinity = std::numeric_limits<F>::infinity();
    // A no-data value that no F can equal is matched by nothing, as a NaN is.
    const F no_data = holds_exactly<F>(stored_no_data) ? static_cast<F>(stored_no_data)
                                                       : std::numeric_limits<F>::quiet_NaN();
    const V no_data_lanes = L::splat(no_data);
    const V plus_infinity = L::splat(infinity);
    const V minus_infinity = L::splat(-infinity);
    V low = plus_infinity;
    V high = minus_infinity;
    // Collects per lane whether any value was unordered with itself, which only a NaN is.
    V nan = L::splat(0);
    bool any = false;
    // No-data lanes stand in as +inf for the minimum and -inf for the
    // maximum, which moves neither.
    const auto take = [&](V value) {
        const V skip = L::equal(value, no_data_lanes);
        // A vector made wholly of no-data is skipped and does not set any.
        if (L::signs(skip) == L::all) return;
        any = true;
        nan = L::either(nan, L::unordered(value, value));
        // No-data lanes are blended into +inf before the lane minimum: values {2, nd, 5, nd} enter
        // as {2, inf, 5, inf}.
        low = L::lower(low, L::either(L::both(skip, plus_infinity), L::but_not(skip, value)));
        high = L::higher(high, L::either(L::both(skip, minus_infinity), L::but_not(skip, value)));
    };
    // Bands cut by a region are mostly no-data: eight vectors at a time are
    // passed over with one test.
    constexpr std::size_t vectors = 8;
    constexpr std::size_t step = vectors * L::width;
    std::size_t j = 0;
    // With floats step is 32: for 70 values the blocks start at 0 and 32, one single vector covers
    // 64 to 67, and 68 and 69 are left to the scalar tail.
    for (; j + step <= count; j += step) {
        V block[vectors];
        for (std::size_t k = 0; k < vectors; ++k) block[k] = L::load(values + j + k * L::width);
        V skip = L::equal(block[0], no_data_lanes);
        for (std::size_t k = 1; k < vectors; ++k) skip = L::both(skip, L::equal(block[k], no_data_lanes));
        if (L::signs(skip) == L::all) continue;
        for (const V value : block) take(value);
    }
    for (; j + L::width <= count; j += L::width) take(L::load(values + j));
    // A NaN seen in the vector part returns false before minimum or maximum has been touched.
    if (L::signs(nan) != 0) return false;

    F lows[L::width];
    F highs[L::width];
    L::store(lows, low);
    L::store(highs, high);
    F band_minimum = infinity;
    F band_maximum = -infinity;
    // The lanes fold into one band minimum and maximum; lanes of only no-data still hold the
    // infinities, which move neither.
    for (std::size_t k = 0; k < L::width; ++k) {
        if (lows[k] < band_minimum) band_minimum = lows[k];
        if (highs[k] > band_maximum) band_maximum = highs[k];
    }
    for (std::size_t k = j; k < count; ++k) {
        const F value = values[k];
        if (value == no_data) continue;
        // A NaN in the tail also returns false with nothing written, since the extremes change
        // only at the end.
        if (value != value) return false;
        any = true;
        if (value < band_minimum) band_minimum = value;
        if (value > band_maximum) band_maximum = value;
    }
    // A band of only no-data leaves the extremes as they were and still counts as handled.
    if (!any) return true;
    // Without NaNs equal extremes are the same value, but for 0 and -0: the
    // rule keeps the last zero of the band (the band holds a zero whenever
    // an extreme is one, which then ties with or beats the earlier extreme).
    if (band_minimum == 0 || band_maximum == 0) {
        F last_zero = 0;
        // Scans back for the last zero that is not no-data: for {-0, 3, 0} the rule ends on +0,
        // which this copies into whichever extreme is zero.
        for (std::size_t k = count; k-- > 0;) {
            if (values[k] == 0 && values[k] != no_data) {
                last_zero = values[k];
                break;
            }
        }
        if (band_minimum == 0) band_minimum = last_zero;
        if (band_maximum == 0) band_maximum = last_zero;
    }
    // The band's extremes join the running ones under the same negated comparisons as one_by_one.
    if (!(minimum < band_minimum)) minimum = band_minimum;
    if (!(maximum > band_maximum)) maximum = band_maximum;
    return true;
}

#endif

}  // namespace

template <typename T>
void take_running_extremes(const T* values, std::size_t count, double stored_no_data, bool packed,
                           double scale_factor, double add_offset, double& minimum, double& maximum)
{
#if defined(__SSE2__)
    // Packed bands go value by value because each stored value must be unpacked before it is
    // compared.
    if constexpr (std::is_same_v<T, float>) {
        if (!packed && in_lanes<Float_lanes>(values, count, stored_no_data, minimum, maximum)) return;
    } else if constexpr (std::is_same_v<T, double>) {
        if (!packed && in_lanes<Double_lanes>(values, count, stored_no_data, minimum, maximum)) return;
    }
#endif
    one_by_one(values, count, stored_no_data, packed, scale_factor, add_offset, minimum, maximum);
}

// Explicit instantiations for the eight stored types; any other T has no definition here and fails
// at link time.
template void take_running_extremes<signed char>(const signed char*, std::size_t, double, bool, double, double,
                                                 double&, double&);
template void take_running_extremes<short>(const short*, std::size_t, double, bool, double, double, double&,
                                           double&);
template void take_running_extremes<int>(const int*, std::size_t, double, bool, double, double, double&, double&);
template void take_running_extremes<unsigned char>(const unsigned char*, std::size_t, double, bool, double, double,
                                                   double&, double&);
template void take_running_extremes<unsigned short>(const unsigned short*, std::size_t, double, bool, double,
                                                    double, double&, double&);
template void take_running_extremes<unsigned int>(const unsigned int*, std::size_t, double, bool, double, double,
                                                  double&, double&);
template void take_running_extremes<float>(const float*, std::size_t, double, bool, double, double, double&,
                                           double&);
template void take_running_extremes<double>(const double*, std::size_t, double, bool, double, double, double&,
                                            double&);

}  // namespace Details
