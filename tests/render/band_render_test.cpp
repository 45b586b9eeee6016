// SPDX-License-Identifier: GPL-3.0-or-later
// Band conditions in rendered files, measured from the audio the binary
// writes: the same seed gives the same file, the noise lies at the ratio
// asked for, fades are as deep and as quick as their bandwidth says, other
// stations sit at the offsets drawn for them, the receiver's filter has the
// response it was designed for, and with everything off nothing changes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/settings.h"
#include "platform/audio/band_conditions.h"
#include "render/morse_audio.h"
#include "tests/render/band_measure.h"
#include "tests/render/render_measure.h"

namespace fs = std::filesystem;

namespace {

// A scratch folder and the binary run in it.
class BandFiles {
 protected:
  BandFiles() {
    char tmpl[] = "/tmp/zeltran-band-XXXXXX";
    if (::mkdtemp(tmpl)) dir_ = tmpl;
  }
  ~BandFiles() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Renders `text` with the arguments given; the exit code.
  int Render(const std::string& text, const std::vector<std::string>& args, const std::string& out) {
    const fs::path in = dir_ / "text.txt";
    std::ofstream(in, std::ios::binary) << text;
    std::vector<std::string> argv = {ZELTRAN_BINARY, "--render", in.string(), "-o", (dir_ / out).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string errPath = (dir_ / "stderr").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::chdir(dir_.c_str());
      const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, 2);
      std::vector<char*> c;
      for (auto& a : argv) c.push_back(a.data());
      c.push_back(nullptr);
      ::execv(c[0], c.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }

  std::string Bytes(const std::string& name) const {
    std::ifstream f(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }

  std::vector<float> Samples(const std::string& name) const {
    rendertest::Decoded d = rendertest::Decode((dir_ / name).string());
    EXPECT_TRUE(d.ok) << d.error;
    return d.samples;
  }

  fs::path dir_;
};

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// The key-down and key-up spans of a render, in samples, each shrunk by
// `margin` at both ends (spans shorter than that are left out).
struct Spans {
  std::vector<std::pair<std::int64_t, std::int64_t>> down, up;
};

Spans SpansOf(const std::string& text, int cpm, int spacing, int rate, std::int64_t margin) {
  RenderParams p;
  p.dotMs = DeriveDotMs(static_cast<std::int16_t>(cpm));
  p.spacing = spacing;
  p.sampleRate = rate;
  std::int64_t total = 0;
  const std::vector<KeyedTone> tones = KeyBytes(text, p.dotMs, spacing, &total);
  Spans s;
  auto add = [&](auto& into, std::int64_t a, std::int64_t b) {
    if (b - a > 2 * margin + rate / 100) into.push_back({a + margin, b - margin});
  };
  std::int64_t lastOff = SampleAt(p, 0);
  for (const KeyedTone& t : tones) {
    add(s.up, lastOff, SampleAt(p, t.onMs));
    add(s.down, SampleAt(p, t.onMs), SampleAt(p, t.offMs));
    lastOff = SampleAt(p, t.offMs);
  }
  return s;
}

template <typename V>
double MeanSquare(const V& y, const std::vector<std::pair<std::int64_t, std::int64_t>>& spans) {
  double sum = 0;
  std::int64_t n = 0;
  for (auto [a, b] : spans)
    for (std::int64_t i = a; i < b && i < static_cast<std::int64_t>(y.size()); ++i, ++n)
      sum += static_cast<double>(y[static_cast<std::size_t>(i)]) * y[static_cast<std::size_t>(i)];
  return n ? sum / static_cast<double>(n) : 0;
}

// ---- the same seed, the same file ------------------------------------------------------

struct SeedCase {
  const char* name;
  std::vector<std::string> args;
};
void PrintTo(const SeedCase& c, std::ostream* os) { *os << c.name; }

class BandSeed : public ::testing::TestWithParam<SeedCase>, protected BandFiles {};

TEST_P(BandSeed, SameSeedSameFileOtherSeedOtherNoise) {
  const std::string text = "CQ CQ DE ZELTRAN K";
  std::vector<std::string> a = GetParam().args, b = a, c = a;
  a.insert(a.end(), {"--seed", "11"});
  b.insert(b.end(), {"--seed", "11"});
  c.insert(c.end(), {"--seed", "12"});
  ASSERT_EQ(Render(text, {}, "clean.wav"), 0);
  ASSERT_EQ(Render(text, a, "a.wav"), 0);
  ASSERT_EQ(Render(text, b, "b.wav"), 0);
  ASSERT_EQ(Render(text, c, "c.wav"), 0);
  EXPECT_EQ(Bytes("a.wav"), Bytes("b.wav"));
  EXPECT_NE(Bytes("a.wav"), Bytes("c.wav"));
  EXPECT_NE(Bytes("a.wav"), Bytes("clean.wav"));
  EXPECT_EQ(Bytes("a.wav").size(), Bytes("clean.wav").size());
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, BandSeed,
    ::testing::Values(SeedCase{"quiet", {"--band", "quiet"}}, SeedCase{"evening", {"--band", "evening"}},
                      SeedCase{"contest", {"--band", "contest"}}, SeedCase{"polar", {"--band", "polar"}},
                      SeedCase{"weakdx", {"--band", "weakdx"}},
                      SeedCase{"fading_only", {"--qsb", "0.4"}},
                      SeedCase{"everything", {"--snr", "6", "--qsb", "1", "--flutter", "--qrn", "10", "--qrm", "8",
                                              "--bandwidth", "300", "--wave", "square"}}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- what is refused ------------------------------------------------------------------

struct RefusalCase {
  const char* name;
  std::vector<std::string> args;
  const char* says;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class BandRefusal : public ::testing::TestWithParam<RefusalCase>, protected BandFiles {};

TEST_P(BandRefusal, ABadValueIsNamedAndNoFileIsLeft) {
  EXPECT_EQ(Render("PARIS", GetParam().args, "out.wav"), 1);
  const std::string err = Bytes("stderr");
  EXPECT_NE(err.find(GetParam().says), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir_ / "out.wav"));
}

INSTANTIATE_TEST_SUITE_P(
    Values, BandRefusal,
    ::testing::Values(
        RefusalCase{"snr_high", {"--snr", "61"}, "Signal-to-noise ratio out of range (-10 to 60 dB): 61"},
        RefusalCase{"snr_low", {"--snr", "-10.5"}, "out of range (-10 to 60 dB): -10.5"},
        RefusalCase{"snr_word", {"--snr", "loud"}, "Not a whole number: --snr loud"},
        RefusalCase{"snr_nan", {"--snr", "nan"}, "--snr nan"},
        RefusalCase{"qsb_zero", {"--qsb", "0"}, "Fading bandwidth out of range (0.02-5 Hz): 0"},
        RefusalCase{"qsb_dots", {"--qsb", "1.2.3"}, "--qsb 1.2.3"},
        RefusalCase{"qrn", {"--qrn", "11"}, "Static level out of range (0-10): 11"},
        RefusalCase{"qrm", {"--qrm", "9"}, "Number of other stations out of range (0-8): 9"},
        RefusalCase{"qrm_negative", {"--qrm", "-1"}, "--qrm -1"},
        RefusalCase{"bandwidth", {"--bandwidth", "99"}, "Receiver bandwidth out of range (100-3000 Hz): 99"},
        RefusalCase{"preset", {"--band", "storm"}, "Unknown band conditions (clean, quiet"},
        RefusalCase{"flutter_value", {"--flutter=3"}, "Unknown option: --flutter=3"},
        RefusalCase{"seed_alone", {"--seed", "4"}, "This option goes only with --groups: --seed"},
        RefusalCase{"seed_clean", {"--band", "clean", "--seed", "4"}, "only with --groups"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- off is today's sound --------------------------------------------------------------

class BandOff : public ::testing::Test, protected BandFiles {};

TEST_F(BandOff, WithEverythingOffTheSamplesAreTheGeneratorsOwn) {
  const std::string text = "PARIS 73 = ok?";
  ASSERT_EQ(Render(text, {"--rate", "44100"}, "plain.wav"), 0);
  const std::vector<std::vector<std::string>> off = {
      {"--band", "clean"}, {"--band", "clean", "--bandwidth", "800"}, {"--qrn", "0", "--qrm", "0"},
      {"--band", "weakdx", "--band", "clean"}};
  for (std::size_t i = 0; i < off.size(); ++i) {
    std::vector<std::string> args = off[i];
    args.insert(args.end(), {"--rate", "44100"});
    ASSERT_EQ(Render(text, args, "off.wav"), 0) << i;
    EXPECT_EQ(Bytes("off.wav"), Bytes("plain.wav")) << "case " << i;
  }
  // ...and those are the samples the generator makes in memory.
  RenderParams p;
  p.dotMs = DeriveDotMs(SettingsState{}.cpm);
  p.sampleRate = 44100;
  std::int64_t total = 0;
  const std::vector<KeyedTone> tones = KeyBytes("PARIS 73 = ok?", p.dotMs, 0, &total);
  std::vector<float> mem;
  ASSERT_TRUE(RenderMorse(p, tones, total, [&](const float* s, int n) {
    mem.insert(mem.end(), s, s + n);
    return true;
  }));
  // (libsndfile rounds to 16 bits in its own way: within one step.)
  const std::vector<float> file = Samples("plain.wav");
  ASSERT_EQ(file.size(), mem.size());
  double worst = 0;
  for (std::size_t i = 0; i < mem.size(); ++i) worst = std::max(worst, std::abs(static_cast<double>(file[i]) - mem[i]));
  EXPECT_LE(worst * 32768, 1.01);
}

// ---- the signal-to-noise ratio -------------------------------------------------------

class BandSnr : public ::testing::TestWithParam<int>, protected BandFiles {};

// Measured as a listener's receiver would: the file through a 500 Hz band
// around the tone, the noise from the key-up spans, the signal from the
// key-down spans less that noise.  The receiver's own filter is opened to
// 2400 Hz, so that it does not shape the 500 Hz band measured.
TEST_P(BandSnr, TheNoiseInA500HzBandLiesAtTheRatioSet) {
  const int snr = GetParam(), rate = 8000, tone = 1500, cpm = 60;
  const std::string text = Repeat("TM ", 25);
  ASSERT_EQ(Render(text,
                   {"--snr", std::to_string(snr), "--bandwidth", "2400", "--rate", std::to_string(rate), "--tone",
                    std::to_string(tone), "--cpm", std::to_string(cpm), "--seed", "5"},
                   "snr.wav"),
            0);
  const std::vector<float> s = Samples("snr.wav");
  const std::vector<double> y = bandtest::BandPass(s, rate, tone, 500);
  const Spans spans = SpansOf(text, cpm, 0, rate, rate / 40);  // 25 ms clear of each edge
  const double noise = MeanSquare(y, spans.up);
  const double signal = MeanSquare(y, spans.down) - noise;
  ASSERT_GT(noise, 0);
  ASSERT_GT(signal, 0);
  EXPECT_NEAR(bandtest::Db(signal / noise), snr, 1.0);
  std::printf("SNR set %d dB, measured %.2f dB\n", snr, bandtest::Db(signal / noise));
}

INSTANTIATE_TEST_SUITE_P(Ratios, BandSnr, ::testing::Values(20, 10, 3, 0),
                         [](const auto& p) { return std::to_string(p.param) + "dB"; });

// ---- fading --------------------------------------------------------------------------

struct FadeCase {
  const char* qsbHz;
  int zeros;  // how long the render is
};
void PrintTo(const FadeCase& c, std::ostream* os) { *os << c.qsbHz << " Hz"; }

class BandFading : public ::testing::TestWithParam<FadeCase>, protected BandFiles {};

// The envelope of the signal is its power in 20 ms windows that lie inside
// key-down; a Rayleigh fade is 10 dB or more below its mean power
// 1 - exp(-0.1) = 9.5 % of the time, and its power's autocorrelation falls
// to 1/e at 1 / (pi x bandwidth).
TEST_P(BandFading, DeepAsRayleighAndAsQuickAsTheBandwidth) {
  const FadeCase c = GetParam();
  const int rate = 8000, cpm = 60, window = rate / 50;
  const std::string text = Repeat("0", c.zeros);
  ASSERT_EQ(Render(text, {"--qsb", c.qsbHz, "--rate", std::to_string(rate), "--cpm", std::to_string(cpm), "--seed", "9"},
                   "qsb.wav"),
            0);
  const std::vector<float> s = Samples("qsb.wav");
  const Spans spans = SpansOf(text, cpm, 0, rate, rate / 100);
  // Window k covers samples k*window .. (k+1)*window - 1.
  std::vector<double> power(s.size() / static_cast<std::size_t>(window), -1.0);
  for (auto [a, b] : spans.down)
    for (std::int64_t k = (a + window - 1) / window; (k + 1) * window <= b; ++k) {
      double sum = 0;
      for (std::int64_t i = k * window; i < (k + 1) * window; ++i) sum += s[static_cast<std::size_t>(i)] * s[static_cast<std::size_t>(i)];
      power[static_cast<std::size_t>(k)] = sum / window;
    }
  double mean = 0;
  int n = 0;
  for (double p : power)
    if (p >= 0) mean += p, ++n;
  ASSERT_GT(n, 1000);
  mean /= n;
  int deep = 0;
  double var = 0;
  for (double p : power)
    if (p >= 0) deep += p < mean / 10, var += (p - mean) * (p - mean);
  var /= n;
  EXPECT_NEAR(100.0 * deep / n, 100 * (1 - std::exp(-0.1)), 2.5);

  // The first lag at which the autocorrelation is below 1/e, between windows.
  double previous = 1, lagAtE = -1;
  for (std::size_t lag = 1; lag < power.size() / 4 && lagAtE < 0; ++lag) {
    double sum = 0;
    int pairs = 0;
    for (std::size_t k = 0; k + lag < power.size(); ++k)
      if (power[k] >= 0 && power[k + lag] >= 0) sum += (power[k] - mean) * (power[k + lag] - mean), ++pairs;
    const double r = sum / pairs / var;
    if (r < std::exp(-1.0)) lagAtE = static_cast<double>(lag) - (std::exp(-1.0) - r) / (previous - r);
    previous = r;
  }
  ASSERT_GT(lagAtE, 0);
  const double expected = 1 / (std::numbers::pi * std::atof(c.qsbHz));
  EXPECT_NEAR(lagAtE * window / rate, expected, 0.25 * expected);
  std::printf("QSB %s Hz: %.2f %% of %d windows 10 dB under the mean; 1/e at %.3f s (1/(pi B) = %.3f s)\n", c.qsbHz,
              100.0 * deep / n, n, lagAtE * window / rate, expected);
}

INSTANTIATE_TEST_SUITE_P(Bandwidths, BandFading, ::testing::Values(FadeCase{"0.5", 900}, FadeCase{"2", 300}),
                         [](const auto& p) { return std::string(p.param.qsbHz[0] == '0' ? "half" : "two") + "Hz"; });

// ---- other stations ------------------------------------------------------------------

class BandQrm : public ::testing::TestWithParam<int>, protected BandFiles {};

// Every station that came on in the file is heard at its offset: the
// strongest line of the spectrum near it lies within 5 Hz of the tone plus
// the offset drawn for it, well above the rest of the band.
TEST_P(BandQrm, StationsAtTheOffsetsDrawn) {
  const int seed = GetParam(), rate = 8000, tone = 800;
  ASSERT_EQ(Render(Repeat("E ", 40),
                   {"--qrm", "3", "--rate", std::to_string(rate), "--tone", std::to_string(tone), "--seed",
                    std::to_string(seed)},
                   "qrm.wav"),
            0);
  const std::vector<float> s = Samples("qrm.wav");
  // The same band run over silence says which stations came on.
  audio::BandConditions c;
  c.qrmStations = 3;
  audio::BandState band;
  audio::StartBand(band, c, {rate, tone, 0.5, audio::Wave::Sine}, static_cast<std::uint64_t>(seed));
  std::vector<float> silence(s.size(), 0.0f);
  audio::ApplyBand(band, silence.data(), static_cast<int>(silence.size()));
  ASSERT_GE(band.stationsDrawn, 3);
  std::vector<double> offsets;
  for (int i = 0; i < band.stationsDrawn; ++i) offsets.push_back(audio::DrawQrmStation(seed, i).offsetHz);

  const std::size_t size = 1 << 15;
  const std::vector<double> psd = bandtest::Spectrum(s, size);
  const double binHz = static_cast<double>(rate) / size;
  std::vector<double> band400;
  for (std::size_t k = 0; k < psd.size(); ++k)
    if (std::abs(static_cast<double>(k) * binHz - tone) < 400) band400.push_back(psd[k]);
  std::nth_element(band400.begin(), band400.begin() + band400.size() / 2, band400.end());
  const double median = band400[band400.size() / 2];
  int checked = 0;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    bool alone = std::abs(offsets[i]) >= 30;  // clear of the signal's own tone
    for (std::size_t j = 0; j < offsets.size(); ++j)
      if (j != i && std::abs(offsets[j] - offsets[i]) < 21) alone = false;  // not in its search window
    if (!alone) continue;
    const double want = tone + offsets[i];
    std::size_t best = 0;
    for (std::size_t k = 0; k < psd.size(); ++k)
      if (std::abs(static_cast<double>(k) * binHz - want) <= 15 && (best == 0 || psd[k] > psd[best])) best = k;
    EXPECT_NEAR(static_cast<double>(best) * binHz, want, 5.0) << "station " << i;
    std::printf("station %zu: drawn at %+.0f Hz, peak at %+.2f Hz\n", i, offsets[i],
                static_cast<double>(best) * binHz - tone);
    EXPECT_GT(psd[best], 100 * median) << "station " << i;
    ++checked;
  }
  EXPECT_GE(checked, 2) << ::testing::PrintToString(offsets);
}

INSTANTIATE_TEST_SUITE_P(Seeds, BandQrm, ::testing::Values(1, 2, 3, 4),
                         [](const auto& p) { return "seed" + std::to_string(p.param); });

// ---- the receiver's filter -----------------------------------------------------------

class BandFilter : public ::testing::TestWithParam<int>, protected BandFiles {};

// Band noise through the filter: its spectrum at the band's edges lies
// within 1 dB of the design's response (3 dB down), and its level is the
// same whatever the width.
TEST_P(BandFilter, EdgesAsDesignedAndTheNoiseLevelKept) {
  const int width = GetParam(), rate = 8000, tone = 1500, cpm = 60;
  const std::string text = Repeat("E", 20);
  ASSERT_EQ(Render(text,
                   {"--snr", "0", "--bandwidth", std::to_string(width), "--rate", std::to_string(rate), "--tone",
                    std::to_string(tone), "--cpm", std::to_string(cpm), "--spacing", "30", "--seed", "3"},
                   "filter.wav"),
            0);
  const std::vector<float> s = Samples("filter.wav");
  const std::size_t size = 4096;
  const std::vector<double> psd = bandtest::Spectrum(s, size);
  audio::ReceiverFilter design;
  audio::StartReceiverFilter(design, width, rate);
  // The level inside the band, away from the signal's own line.
  const double binHz = static_cast<double>(rate) / size;
  double inside = 0, insideDesign = 0;
  int count = 0;
  for (std::size_t k = 0; k < psd.size(); ++k) {
    const double off = static_cast<double>(k) * binHz - tone;
    if (std::abs(off) < 25 || std::abs(off) > width / 4.0) continue;
    inside += psd[k];
    insideDesign += std::pow(10.0, audio::DesignResponseDb(design, off, rate) / 10);
    ++count;
  }
  ASSERT_GT(count, 4);
  for (double edge : {-width / 2.0, width / 2.0}) {
    const double measured = bandtest::Db(bandtest::SpectrumAround(psd, size, rate, tone + edge, 4) / (inside / count));
    const double designed = audio::DesignResponseDb(design, edge, rate) - bandtest::Db(insideDesign / count);
    EXPECT_NEAR(designed, -3.0, 0.1) << "edge " << edge;
    EXPECT_NEAR(measured, designed, 1.0) << "edge " << edge;
    std::printf("filter %d Hz, edge %+.0f Hz: designed %.2f dB, measured %.2f dB\n", width, edge, designed, measured);
  }
  // The noise between the tones, whole band: the signal's power at 0 dB.
  const Spans spans = SpansOf(text, cpm, 30, rate, rate / 40);
  const double noise = MeanSquare(s, spans.up);
  EXPECT_NEAR(bandtest::Db(noise / (audio::kBandSignalLevel * audio::kBandSignalLevel / 2)), 0.0, 0.5);
  std::printf("filter %d Hz: noise %.2f dB from its set level\n", width,
              bandtest::Db(noise / (audio::kBandSignalLevel * audio::kBandSignalLevel / 2)));
}

INSTANTIATE_TEST_SUITE_P(Widths, BandFilter, ::testing::Values(250, 500, 1000, 2400),
                         [](const auto& p) { return std::to_string(p.param) + "Hz"; });

}  // namespace
