// The built-in filter against an independent computation of the cookbook biquads
// (numpy formulas, scipy.signal.lfilter impulse responses).
#include "core/plugins/plugin_audio_filter.h"
#include "plugins/fake_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tessaro;
using namespace tessaro_test;

namespace
{

// One filter setting as the reference script reads it: the type index, then cutoff, resonance and
// gain as parameter values, then the sample rate. The fields are written to each input line in
// this order, so the order must match the script.
struct setting {
    int type;
    float cutoff, resonance, gain;
    int rate;
};

// The number of impulse samples both the reference and the filter produce, so each reference row
// must hold 5 + 64 values.
constexpr int response_length = 64;

// Feeds a unit impulse on the left channel and silence on the right through one block of n frames,
// and returns only the left output. The filter keeps its state across calls, so a call also rings
// the filter for whatever follows.
std::vector<float> impulse_response(plugin_audio_filter& f, int n)
{
    std::vector<float> in_l(n, 0.0f), in_r(n, 0.0f), out_l(n), out_r(n);
    in_l[0] = 1.0f;
    float* in[2] = {in_l.data(), in_r.data()};
    float* out[2] = {out_l.data(), out_r.data()};
    f.process(nullptr, in, out, n);
    return out_l;
}

// Parameter 0 is the integer type; 1, 2 and 3 are cutoff, the resonance or bandwidth, and gain, as
// the names test below shows.
void configure(plugin_audio_filter& f, const setting& s)
{
    f.set_sample_rate(s.rate);
    f.set_integer_parameter(0, s.type);
    f.set_parameter(1, s.cutoff);
    f.set_parameter(2, s.resonance);
    f.set_parameter(3, s.gain);
}

// One reference line per setting: five coefficients, then the impulse response.
std::vector<std::vector<double>> reference(const std::vector<setting>& settings)
{
    // The folder name carries the process id, so test processes running at once never share a
    // settings file.
    const auto dir =
        std::filesystem::temp_directory_path() / ("tessaro_filter_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto input = dir / "settings.txt";
    {
        // The inner scope closes the stream, so the file is flushed before the script reads it.
        std::ofstream out(input);
        // Seventeen significant digits let every float value be read back exactly as a double by
        // the script.
        out.precision(17);
        for (const setting& s : settings)
            out << s.type << ' ' << s.cutoff << ' ' << s.resonance << ' ' << s.gain << ' ' << s.rate << ' '
                << response_length << '\n';
    }
    // The script reads the settings file on its standard input and prints one row per setting. The
    // paths are quoted so spaces in them survive the shell.
    const std::string command =
        "/usr/bin/python3 '" TESSARO_TEST_DATA "/plugins/cookbook.py' < '" + input.string() + "'";
    std::vector<std::vector<double>> lines;
    // If the pipe cannot be opened, or the script prints nothing, `lines` stays empty and the size
    // assertion in the test reports it.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::string text;
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            text.append(buffer, n);
        ::pclose(pipe);
        std::istringstream all(text);
        // Each output line becomes one row of whitespace-separated doubles. Reading stops at the
        // first token that is not a number.
        for (std::string line; std::getline(all, line);) {
            std::istringstream values(line);
            std::vector<double> row;
            for (double v; values >> v;)
                row.push_back(v);
            lines.push_back(row);
        }
    }
    // The folder is removed whether or not the script ran.
    std::filesystem::remove_all(dir);
    return lines;
}

} // namespace

TEST(PluginAudioFilter, CoefficientsAndResponsesEqualTheCookbookReference)
{
    std::vector<setting> settings;
    // There are 8 types times 6 settings, so 48 rows. They span the cutoff extremes 0 and 1 and
    // rates from 22050 to 192000.
    for (int type = 0; type < 8; ++type)
        for (const setting& s :
             {setting{type, 1.0f, 0.5f, 0.5f, 44100}, setting{type, 0.0f, 0.0f, 0.0f, 48000},
              setting{type, 0.6f, 1.0f, 1.0f, 96000}, setting{type, 0.3f, 0.25f, 0.8f, 22050},
              setting{type, 0.85f, 0.7f, 0.2f, 192000},
              // 16 kHz at 32 kHz: kept below Nyquist.
              setting{type, 1.0f, 0.5f, 0.5f, 32000}})
            settings.push_back(s);

    const auto expected = reference(settings);
    // This stops the test when the script is missing or printed a different number of lines than
    // the settings it was given.
    ASSERT_EQ(expected.size(), settings.size()) << "the reference script did not run";
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const setting& s = settings[i];
        SCOPED_TRACE(testing::Message() << "type " << s.type << " cutoff " << s.cutoff << " p " << s.resonance
                                        << " gain " << s.gain << " rate " << s.rate);
        ASSERT_EQ(expected[i].size(), 5u + response_length);
        // The coefficients are compared to 1e-12 of their size, or absolutely below magnitude 1.
        // For example, an expected 1.8 allows 1.8e-12 and an expected 0.02 allows 1e-12.
        const auto c = plugin_audio_filter::compute(s.type, s.cutoff, s.resonance, s.gain, s.rate);
        // This order has to match the first five columns of each reference row.
        const double got[5] = {c.b0, c.b1, c.b2, c.a1, c.a2};
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(got[k], expected[i][k], 1e-12 * std::max(1.0, std::abs(expected[i][k])))
                << "coefficient " << k;

        // A fresh filter for each setting starts from zero history, so the response depends on the
        // setting alone.
        fake_host host;
        plugin_audio_filter f(&host, nullptr);
        configure(f, s);
        const auto response = impulse_response(f, response_length);
        for (int k = 0; k < response_length; ++k) {
            const double want = expected[i][5 + k];
            // The tolerance is looser than for the coefficients because the filter runs in float
            // while the reference runs in double.
            ASSERT_NEAR(response[k], want, 1e-5 * std::max(1.0, std::abs(want))) << "sample " << k;
        }
    }
}

TEST(PluginAudioFilter, ImpulseResponsesStayFiniteAtEveryCutoffAndRate)
{
    // NaN, 1.5 and -1 lie outside the parameter range and must still give a stable filter.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // There are 8 rates, 8 types, 10 cutoffs, 4 resonances and 2 gains: 5120 filters, each run for
    // 2048 samples.
    for (int rate : {22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000})
        for (int type = 0; type < 8; ++type)
            for (float cutoff : {0.0f, 0.2f, 0.5f, 0.8f, 0.9f, 0.95f, 1.0f, 1.5f, -1.0f, nan})
                for (float p : {0.0f, 0.5f, 1.0f, 4.0f})
                    for (float g : {0.0f, 1.0f}) {
                        fake_host host;
                        plugin_audio_filter f(&host, nullptr);
                        configure(f, {type, cutoff, p, g, rate});
                        const auto response = impulse_response(f, 2048);
                        float peak = 0.0f;
                        for (float v : response) {
                            ASSERT_TRUE(std::isfinite(v)) << rate << " " << type << " " << cutoff << " " << p;
                            peak = std::max(peak, std::abs(v));
                        }
                        // A finite but huge peak would still fail here, which bounds how far
                        // resonance may lift the response.
                        EXPECT_LT(peak, 100.0f) << rate << " " << type << " " << cutoff << " " << p;
                        // A NaN frequency would fail this comparison, so cutoff_frequency must
                        // turn every cutoff, NaN included, into a number below Nyquist.
                        EXPECT_LT(plugin_audio_filter::cutoff_frequency(cutoff, rate), rate / 2.0);
                    }
}

TEST(PluginAudioFilter, ParametersNamesAndTexts)
{
    fake_host host;
    plugin_audio_filter f(&host, nullptr);
    EXPECT_STREQ(f.id(), L"{B5BA2E8C-222E-46a7-A111-F37B04B2126B}");
    EXPECT_STREQ(f.name(), L"Filter");
    EXPECT_TRUE(f.is_effect());
    EXPECT_EQ(f.parameter_count(), 4);
    // Parameter 0 reports a different type from the float default 1 and has the integer range
    // 0..7. Parameter 1 keeps type 1.
    EXPECT_EQ(f.parameter_type(0), 2);
    EXPECT_EQ(f.parameter_type(1), 1);
    EXPECT_EQ(f.integer_maximum(0), 7);
    EXPECT_EQ(f.integer_default(0), 0);
    EXPECT_EQ(f.parameter_default(1), 1.0f);
    EXPECT_EQ(f.parameter_default(2), 0.5f);
    // The integer type parameter still answers the float default query, with 0.
    EXPECT_EQ(f.parameter_default(0), 0.0f);

    struct row {
        int type;
        const wchar_t *text, *second, *third;
    };
    // Only the names of parameters 2 and 3 change with the type. Types 0 to 4 have no gain
    // parameter, so its name is empty.
    const row rows[] = {{0, L"LP", L"Resonance", L""},     {1, L"HP", L"Resonance", L""},
                        {2, L"BP", L"Bandwidth", L""},     {3, L"BP2", L"Resonance", L""},
                        {4, L"BR", L"Bandwidth", L""},     {5, L"LS", L"Resonance", L"Gain"},
                        {6, L"HS", L"Resonance", L"Gain"}, {7, L"EQ", L"Bandwidth", L"Gain"}};
    for (const row& r : rows) {
        f.set_integer_parameter(0, r.type);
        EXPECT_EQ(f.get_integer_parameter(0), r.type);
        EXPECT_STREQ(f.parameter_display(0), r.text);
        EXPECT_STREQ(f.parameter_name(0), L"Type");
        EXPECT_STREQ(f.parameter_name(1), L"Cutoff");
        EXPECT_STREQ(f.parameter_name(2), r.second);
        EXPECT_STREQ(f.parameter_name(3), r.third);
    }
    // The first row sets the type the filter has: its names stay, and nothing is redrawn.
    EXPECT_EQ(host.display_updates, 7);

    // The type indexes an eight-entry table: values outside are kept inside.
    f.set_integer_parameter(0, 99);
    // 99 is clamped to the top of the table, type 7, and -4 below to type 0.
    EXPECT_EQ(f.get_integer_parameter(0), 7);
    EXPECT_STREQ(f.parameter_display(0), L"EQ");
    f.set_integer_parameter(0, -4);
    EXPECT_EQ(f.get_integer_parameter(0), 0);

    // A cutoff at its default of 1.0 shows as 16000 Hz. Parameter 2 shows its value times 100 as a
    // percent, so 0.25 gives 25.00 %.
    EXPECT_STREQ(f.parameter_display(1), L"16000.00 Hz");
    f.set_parameter(2, 0.25f);
    EXPECT_STREQ(f.parameter_display(2), L"25.00 %");
    EXPECT_STREQ(f.parameter_display(3), L"50.00 %");
}

// A program recall sets every parameter, the type included: one it already has (or one that
// clamps to it) must not cut the ringing tail, which a twin left alone still plays.
TEST(PluginAudioFilter, SettingTheTypeItHasKeepsTheHistory)
{
    // The first two cases set the type the filter already has. The last two pass values that clamp
    // to it: 99 becomes 7 and -5 becomes 0.
    const struct {
        int type, set;
    } cases[] = {{0, 0}, {7, 7}, {7, 99}, {0, -5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", set " << c.set);
        fake_host host;
        // The twin gets the same type, cutoff and impulse, so the two filters hold the same
        // history until `f` alone is set again.
        plugin_audio_filter f(&host, nullptr), twin(&host, nullptr);
        for (plugin_audio_filter* p : {&f, &twin}) {
            p->set_integer_parameter(0, c.type);
            p->set_parameter(1, 0.3f);
            impulse_response(*p, 8);
        }
        f.set_integer_parameter(0, c.set);
        EXPECT_EQ(f.get_integer_parameter(0), c.type);
        std::vector<float> silence(16, 0.0f), out_l(16), out_r(16);
        float* in[2] = {silence.data(), silence.data()};
        float* out[2] = {out_l.data(), out_r.data()};
        f.process(nullptr, in, out, 16);
        // This copy is needed because the twin writes into the same output buffers.
        const std::vector<float> tail = out_l;
        twin.process(nullptr, in, out, 16);
        EXPECT_EQ(tail, out_l);
        // A nonzero first sample proves there was a ringing tail to lose, so the equality above is
        // not a comparison of two silences.
        EXPECT_NE(tail[0], 0.0f);
    }
}

TEST(PluginAudioFilter, TypeChangeClearsTheHistoryAndRateTakesEffectNextBlock)
{
    fake_host host;
    plugin_audio_filter f(&host, nullptr);
    // A cutoff of 0.3 makes the filter ring well past the 32-sample impulse.
    f.set_parameter(1, 0.3f);
    // Ring the filter, then change the type: the next impulse response starts clean.
    impulse_response(f, 32);
    // Type 1 differs from the default type 0, so this is a real change and the filter state is
    // cleared.
    f.set_integer_parameter(0, 1);
    plugin_audio_filter fresh(&host, nullptr);
    fresh.set_parameter(1, 0.3f);
    fresh.set_integer_parameter(0, 1);
    // The comparison is exact: the cleared filter must match a filter that never ran, sample for
    // sample.
    EXPECT_EQ(impulse_response(f, 64), impulse_response(fresh, 64));

    // 16 kHz low pass at 44.1 kHz: the corner, where the gain is 1/sqrt(2) x Q-shaped peak.
    const auto c = plugin_audio_filter::compute(0, 1.0f, 0.5f, 0.5f, 44100);
    // w is 16 kHz as an angle per sample at 44.1 kHz, and H is the transfer function evaluated at
    // z = e^-jw.
    const double w = 2 * M_PI * 16000.0 / 44100;
    const std::complex<double> z = std::polar(1.0, -w);
    const auto h = (c.b0 + c.b1 * z + c.b2 * z * z) / (1.0 + c.a1 * z + c.a2 * z * z);
    EXPECT_NEAR(std::abs(h), 10 * std::pow(0.5, 4) + 0.01, 1e-9); // |H(w0)| = Q for the cookbook low pass

    f.set_sample_rate(96000);
    // The first sample of an impulse response is b0. It matching the 96 kHz coefficients shows the
    // new rate is used by the very next block.
    const auto response = impulse_response(f, 4);
    const auto at96 = plugin_audio_filter::compute(1, 0.3f, 0.5f, 0.5f, 96000);
    EXPECT_FLOAT_EQ(response[0], float(at96.b0));
    // A rate of 0 is ignored rather than dividing by it.
    f.set_sample_rate(0);
    EXPECT_TRUE(std::isfinite(impulse_response(f, 4)[0]));

    // EQ at gain 0.5 is nearly flat.
    const auto eq = plugin_audio_filter::compute(7, 0.5f, 0.5f, 0.5f, 44100);
    // With b0 near 1, the EQ type at gain 0.5 passes the signal almost unchanged.
    EXPECT_NEAR(eq.b0, 1.0, 0.01);
}
