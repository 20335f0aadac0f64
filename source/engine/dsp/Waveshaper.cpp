/*
 * Shapes one channel in place: the offset is added first, then the selected curve is applied, then
 * an optional ripple computed from the curved value, and last an optional high-pass. Curves and
 * ripple look at the current sample alone, while the filter is what prepare and reset pass through
 * to. The work buffers are shared by all channels and refilled as needed, so process calls on one
 * instance must not overlap.
 */
#include "engine/dsp/Waveshaper.h"

namespace
{
constexpr float kPi = 3.14159265358979f;

inline float clampUnit (float x) noexcept { return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x); }

// Unless the curve ignores the amount, a must hold n values even when constantAmount is set: the
// flag gives only Tanh and Fold a shortcut. Those shortcuts read a[0], so n must be at least 1,
// which process ensures by returning early. An unknown type leaves x as it is.
void applyCurve (int type, float* x, const float* a, bool constantAmount, bool positiveFold, int n)
{
    switch (type)
    {
        case WaveshaperType::HardClip:
            for (int i = 0; i < n; ++i)
                x[i] = clampUnit (x[i]);
            break;

        case WaveshaperType::Cubic:
            for (int i = 0; i < n; ++i)
            {
                const float c = clampUnit (x[i]);
                // The factor 1.5 brings an input of 1 to exactly full scale, 1.5 * (1 - 1/3) = 1,
                // and the slope is zero there, so the curve meets the clamp without a corner. An
                // input of 0.5 gives 0.6875.
                x[i] = 1.5f * (c - c * c * c / 3.0f);
            }
            break;

        case WaveshaperType::Tanh:
            if (constantAmount)
            {
                // Amounts from 0 to 1 give k from 0.5 to 10.5. The added 0.5 keeps the divisor
                // away from zero at amount 0, and dividing by tanh (k) maps an input of 1 to 1.
                const float k = 10.0f * a[0] + 0.5f;
                const float norm = std::tanh (k);
                for (int i = 0; i < n; ++i)
                    x[i] = std::tanh (k * x[i]) / norm;
            }
            else
            {
                for (int i = 0; i < n; ++i)
                {
                    const float k = 10.0f * a[i] + 0.5f;
                    x[i] = std::tanh (k * x[i]) / std::tanh (k);
                }
            }
            break;

        case WaveshaperType::Exponential:
            for (int i = 0; i < n; ++i)
            {
                const float k = 10.0f * a[i] + 0.5f;
                const float p = std::max (x[i], 0.0f);
                const float q = std::min (x[i], 0.0f);
                // Either p or q is zero, so one bracket vanishes and the curve is odd without a
                // branch. It is not normalised: an input of 1 reaches about 0.39 at amount 0 and
                // nearly 1 at amount 1.
                x[i] = (1.0f - std::exp (-k * p)) + (std::exp (k * q) - 1.0f);
            }
            break;

        case WaveshaperType::Sine:
            for (int i = 0; i < n; ++i)
                x[i] = std::sin (x[i] * (kPi / 2.0f));
            break;

        case WaveshaperType::Chebyshev2:
            // The even orders turn silence into a constant, -1 here and +1 for Chebyshev4. The
            // clamp matters only beyond full scale, where the polynomial grows quickly: 1.5 would
            // give 3.5.
            for (int i = 0; i < n; ++i)
                x[i] = clampUnit (2.0f * x[i] * x[i] - 1.0f);
            break;

        case WaveshaperType::Chebyshev3:
            for (int i = 0; i < n; ++i)
            {
                const float v = x[i];
                x[i] = clampUnit (4.0f * v * v * v - 3.0f * v);
            }
            break;

        case WaveshaperType::Chebyshev4:
            for (int i = 0; i < n; ++i)
            {
                const float v2 = x[i] * x[i];
                x[i] = clampUnit (8.0f * v2 * v2 - 8.0f * v2 + 1.0f);
            }
            break;

        case WaveshaperType::Chebyshev5:
            for (int i = 0; i < n; ++i)
            {
                const float v = x[i];
                const float v2 = v * v;
                x[i] = clampUnit (16.0f * v2 * v2 * v - 20.0f * v2 * v + 5.0f * v);
            }
            break;

        case WaveshaperType::Fold:
        {
            // Zero amount means k = 0, where the curve returns its input, so the loop can be
            // skipped.
            if (constantAmount && a[0] == 0.0f)
                break;
            const float sign = positiveFold ? 1.0f : -1.0f;
            for (int i = 0; i < n; ++i)
            {
                // The factor 0.98 keeps k short of +-1, where the divisor would reach zero at |x|
                // = 1 or at x = 0. At full amount an input of 0.5 becomes 0.01 with positiveFold
                // set and 0.99 with it clear.
                x[i] = foldCurve (x[i], sign * 0.98f * a[i]);
            }
            break;
        }

        case WaveshaperType::Power:
            for (int i = 0; i < n; ++i)
            {
                const float v = x[i];
                // The exponent runs from 1 at amount 0 to 0.25 at amount 1, so 0.0625 rises to
                // 0.5. The power is taken of the magnitude and the sign put back afterwards, as a
                // negative base with a fractional exponent gives NaN.
                const float magnitude = std::pow (std::abs (v), 1.0f - 0.75f * a[i]);
                x[i] = v > 0.0f ? magnitude : (v < 0.0f ? -magnitude : 0.0f);
            }
            break;

        case WaveshaperType::Atan:
        {
            const float atan2Value = std::atan (2.0f);
            for (int i = 0; i < n; ++i)
            {
                const float v = x[i];
                const float amount = a[i];
                const float d = 1.0f + 6.0f * amount;
                const float bent = std::atan (d * v) / ((1.0f + 0.1f * amount) * std::atan (d));
                // The tilt makes the curve asymmetric: at full amount it scales by 0.7 at v = 0.5
                // but by 0.85 at v = -0.5.
                const float tilt = 1.0f - 0.15f * amount * (1.0f + std::atan (2.0f * v + 1.0f) / atan2Value);
                // Clamping v to a third limits the cosine to one whole period, so the bump starts
                // and ends at zero without a step. It peaks at v = 1/6 with 0.52 * amount.
                const float bump = 0.26f * amount * (1.0f - std::cos (6.0f * kPi * std::clamp (v, 0.0f, 1.0f / 3.0f)));
                x[i] = bent * tilt + bump;
            }
            break;
        }

        default:
            break;
    }
}
} // namespace

void multiplyAdd (const float* a, const float* b, const float* c, float* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = a[i] * b[i] + c[i];
}

Waveshaper::Waveshaper() : amounts (makeWorkBuffer()), work1 (makeWorkBuffer()), work2 (makeWorkBuffer()), work3 (makeWorkBuffer()) {}

void Waveshaper::prepare (int channels, double rate)
{
    ProcessBlock::prepare (channels, rate);
    filter.prepare (channels, rate);
}

void Waveshaper::reset() { filter.reset(); }

void Waveshaper::process (float* x, int numSamples, int channel, const WaveshaperParameters& p)
{
    const int n = limitLength (numSamples);
    if (n == 0)
        return;

    // A buffer takes precedence over the single value. The offset goes in before the curve, so it
    // moves the point the signal is bent around: 50 percent adds 0.5.
    if (p.offset.hasBuffer())
        for (int i = 0; i < n; ++i)
            x[i] += p.offset.buffer[i] * 0.01f;
    else if (p.offset.value != 0.0f)
        for (int i = 0; i < n; ++i)
            x[i] += p.offset.value * 0.01f;

    // A buffer is read where it is; only a constant is spread into the work buffer.
    const float* a = p.amount.buffer;
    if (! p.amount.hasBuffer())
    {
        p.amount.fill (amounts.data(), n);
        a = amounts.data();
    }
    applyCurve (type, x, a, p.amount.isConstant (n), positiveFold, n);

    // The sine is zero at x = 0, so the ripple adds nothing there. At x = 1, density 0 gives a
    // quarter cycle and density 1 gives 12.75 cycles. The sum is not clamped and may pass full
    // scale by 0.3 * level.
    if (addRipple && type != WaveshaperType::HardClip)
    {
        p.rippleLevel.fill (work1.data(), n);
        p.rippleDensity.fill (work2.data(), n);
        for (int i = 0; i < n; ++i)
            x[i] += 0.3f * work1[(size_t) i] * std::sin (5.0f * kPi * x[i] * (5.0f * work2[(size_t) i] + 0.1f));
    }

    // Filtering comes last so that it also acts on the DC which the offset, the curve and the
    // ripple introduce.
    if (highPass)
        filter.process (x, n, channel,
                        BiquadFilterParameters { ParameterInput::constant (20.0f), ParameterInput::constant (-3.0f),
                                                 ParameterInput::constant (0.0f) });
}
