#include "quality.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kAmplitude = 16384.0;  // -6 dBFS

// Resamples two seconds of a tone in 40 ms blocks and returns one second of output, taken a
// quarter second in (past every resampler's start-up).
std::vector<double> convert_tone(EngineKind kind, const Conversion& mono, int freq) {
  const int in_frames = mono.in_rate * 2;
  std::vector<int16_t> in(in_frames);
  for (int n = 0; n < in_frames; ++n)
    in[n] = static_cast<int16_t>(std::lround(kAmplitude * std::sin(2.0 * kPi * freq * n / mono.in_rate)));
  std::unique_ptr<Engine> engine = make_engine(kind, mono);
  std::vector<int16_t> out;
  const int block = mono.in_rate / 25;
  std::vector<int16_t> buf(static_cast<size_t>(block) * 4 + 64);
  for (int at = 0; at < in_frames; at += block) {
    const int n =
        engine->process(in.data() + at, std::min(block, in_frames - at), buf.data(), static_cast<int>(buf.size()));
    out.insert(out.end(), buf.begin(), buf.begin() + n);
  }
  const size_t skip = mono.out_rate / 4;
  std::vector<double> y;
  for (size_t i = skip; i < skip + mono.out_rate && i < out.size(); ++i) y.push_back(out[i]);
  y.resize(mono.out_rate, 0.0);
  return y;
}

// Power of the component at an integer frequency: over exactly one second it is orthogonal
// to every other integer frequency.
double tone_power(const std::vector<double>& y, int freq, int rate) {
  double a = 0, b = 0;
  for (size_t n = 0; n < y.size(); ++n) {
    const double ph = 2.0 * kPi * freq * static_cast<double>(n) / rate;
    a += y[n] * std::sin(ph);
    b += y[n] * std::cos(ph);
  }
  a *= 2.0 / y.size();
  b *= 2.0 / y.size();
  return (a * a + b * b) / 2.0;
}

double total_power(const std::vector<double>& y) {
  double s = 0;
  for (double v : y) s += v * v;
  return s / y.size();
}

double db(double ratio) { return 10.0 * std::log10(std::max(ratio, 1e-30)); }

}  // namespace

Quality measure_quality(EngineKind kind, const Conversion& c) {
  const Conversion mono{c.name, c.in_rate, 1, c.out_rate, 1};
  const double lower_nyquist = std::min(c.in_rate, c.out_rate) / 2.0;
  const double input_power = kAmplitude * kAmplitude / 2.0;
  Quality q{};

  double lo = 1e9, hi = -1e9;
  const int kPoints = 16;
  const double pass_edge = 0.8 * lower_nyquist;
  for (int k = 0; k < kPoints; ++k) {
    const int f = static_cast<int>(100 + (pass_edge - 100) * k / (kPoints - 1));
    const double g = db(tone_power(convert_tone(kind, mono, f), f, c.out_rate) / input_power);
    lo = std::min(lo, g);
    hi = std::max(hi, g);
  }
  q.ripple_db = hi - lo;

  const double stop_edge = 1.05 * lower_nyquist;
  double worst = 1e9;
  if (c.out_rate < c.in_rate) {
    // Downsampling: tones above the output's Nyquist frequency may only come out as aliases.
    const double top = 0.99 * c.in_rate / 2.0;
    for (int k = 0; k < kPoints; ++k) {
      const int f = static_cast<int>(stop_edge + (top - stop_edge) * k / (kPoints - 1));
      worst = std::min(worst, db(input_power / total_power(convert_tone(kind, mono, f))));
    }
  } else {
    // Upsampling: a tone f leaves an image at in_rate - f, which must not be there.
    const double from = c.in_rate - c.out_rate / 2.0 + 100;
    const double to = c.in_rate - stop_edge;
    for (int k = 0; k < kPoints; ++k) {
      const int f = static_cast<int>(from + (to - from) * k / (kPoints - 1));
      const std::vector<double> y = convert_tone(kind, mono, f);
      worst = std::min(worst, db(tone_power(y, f, c.out_rate) / tone_power(y, c.in_rate - f, c.out_rate)));
    }
  }
  q.stopband_db = worst;

  const std::vector<double> y = convert_tone(kind, mono, 1000);
  const double tone = tone_power(y, 1000, c.out_rate);
  q.thd_n_db = db((total_power(y) - tone) / tone);
  return q;
}
