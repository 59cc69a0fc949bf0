/*
 * Turns a JSON recipe into mono 16-bit samples. The synthesise method adds free-standing voices
 * and then music tracks into one buffer of doubles, where addTrack turns each note into a voice
 * and addVoice computes its samples. Only when the buffer has its final length is it scaled to the
 * wanted peak and converted, so overlapping voices can add up past 1 without clipping on the way.
 * Exceptions from the JSON library become error messages, and the output is written only on
 * success.
 */
#include "SoundSynth.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <nlohmann/json.hpp>

namespace artgen {

using nlohmann::json;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Voice {
    std::string wave = "sine";
    double start = 0, length = 0.1;
    double from = 440, to = 440;
    double gain = 1, attack = 0.005, release = 0.05;
    double vibratoRate = 0, vibratoDepth = 0; // Hz, fraction of the pitch
    double lowpass = 0;                       // cut-off in Hz, 0 for none
    double duty = 0.5;
    uint32_t seed = 1;
};

// A small linear congruential generator: the same seed gives the same noise everywhere.
struct Noise {
    uint32_t state;
    // The state wraps at 32 bits. Its upper 24 bits, which vary better than the low ones, are
    // mapped to the range from -1 up to but not including 1; seed 1 first gives about -0.527.
    double next() {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 23) - 1.0;
    }
};

double waveAt(const std::string& wave, double phase, double duty, Noise& noise) {
    // Phase counts whole cycles, so only its fraction matters: a triangle is -1 at 0, 0 at 0.25
    // and 1 at 0.5. A wave name that matches none of the tests gives noise and ignores the phase.
    const double f = phase - std::floor(phase);
    if (wave == "sine")
        return std::sin(2 * kPi * f);
    if (wave == "square")
        return f < duty ? 1.0 : -1.0;
    if (wave == "triangle")
        return f < 0.5 ? 4 * f - 1 : 3 - 4 * f;
    if (wave == "saw")
        return 2 * f - 1;
    return noise.next();
}

void addVoice(const Voice& v, int rate, std::vector<double>& mix) {
    const size_t first = size_t(std::lround(v.start * rate));
    const size_t count = size_t(std::lround(v.length * rate));
    // The buffer only grows here, filled with silence, so voices may overlap and come in any
    // order.
    if (mix.size() < first + count)
        mix.resize(first + count, 0.0);
    Noise noise{v.seed};
    double phase = 0, filtered = 0;
    // Weight of a one-pole low-pass filter: 1000 Hz at a rate of 22050 gives about 0.248, so each
    // sample moves a quarter of the way to the new value. A weight of 1 passes the wave through
    // unchanged.
    const double alpha = v.lowpass > 0 ? 1 - std::exp(-2 * kPi * v.lowpass / rate) : 1.0;
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / rate;
        // Runs from 0 at the first sample to 1 at the last; a single sample would otherwise divide
        // by zero. Halfway through a sweep from 440 to 880 Hz the pitch is about 622 Hz.
        const double k = count > 1 ? double(i) / double(count - 1) : 0.0;
        // Exponential sweep: equal musical steps per unit of time.
        double freq = v.from * std::pow(v.to / v.from, k);
        if (v.vibratoRate > 0)
            freq *= 1 + v.vibratoDepth * std::sin(2 * kPi * v.vibratoRate * t);
        // Adding up the phase step by step keeps the wave continuous while the pitch moves;
        // computing it from the time and the current pitch would make it jump.
        phase += freq / rate;
        double s = waveAt(v.wave, phase, v.duty, noise);
        filtered += alpha * (s - filtered);
        // Attack and release ramps keep the ends from clicking, and where they overlap in a short
        // voice the lower one wins. With the default values the level is one half at 0.0025 s and
        // again at 0.075 s.
        double env = 1.0;
        if (v.attack > 0 && t < v.attack)
            env = t / v.attack;
        const double left = v.length - t;
        if (v.release > 0 && left < v.release)
            env = std::min(env, std::max(0.0, left / v.release));
        mix[first + i] += filtered * env * v.gain;
    }
}

Voice readVoice(const json& j, const Voice& base) {
    Voice v = base;
    v.wave = j.value("wave", v.wave);
    v.start = j.value("start", v.start);
    v.length = j.value("length", v.length);
    v.from = j.value("from", v.from);
    // A voice that gives only "from" holds that pitch. Taking the base's "to" instead would make a
    // voice at 880 Hz slide down to 440.
    v.to = j.value("to", j.value("from", v.to));
    v.gain = j.value("gain", v.gain);
    v.attack = j.value("attack", v.attack);
    v.release = j.value("release", v.release);
    v.vibratoRate = j.value("vibratoRate", v.vibratoRate);
    v.vibratoDepth = j.value("vibratoDepth", v.vibratoDepth);
    v.lowpass = j.value("lowpass", v.lowpass);
    v.duty = j.value("duty", v.duty);
    v.seed = j.value("seed", v.seed);
    return v;
}

// "C5/1 E5/0.5 -/0.5": note or rest, slash, length in beats.
bool addTrack(const json& track, double bpm, int rate, std::vector<double>& mix, const std::string& fileName,
              std::string& error) {
    // The track doubles as the voice shared by its notes, while start and length are set anew for
    // each note. At 120 bpm a beat lasts 0.5 s, so with the default legato "C5/1 E5/0.5" plays C5
    // at 0 for 0.45 s and E5 at 0.5 for 0.225 s.
    Voice base = readVoice(track, Voice{});
    const double beat = 60.0 / bpm;
    std::istringstream notes(track.value("notes", std::string()));
    std::string token;
    double at = 0;
    uint32_t hit = 0;
    while (notes >> token) {
        const size_t slash = token.find('/');
        if (slash == std::string::npos) {
            error = fileName + ": note \"" + token + "\" needs a length (C5/1)";
            return false;
        }
        const std::string pitch = token.substr(0, slash);
        double beats = 0;
        try {
            beats = std::stod(token.substr(slash + 1));
        } catch (...) {
            error = fileName + ": bad length in \"" + token + "\"";
            return false;
        }
        // Written as a negated range so that NaN, which stod accepts, is refused too.
        if (!(beats > 0 && beats < 1000)) {
            error = fileName + ": bad length in \"" + token + "\"";
            return false;
        }
        if (pitch != "-") {
            Voice v = base;
            v.start = at;
            v.length = beats * beat * track.value("legato", 0.9);
            if (pitch == "x") {
                v.wave = "noise";
                // Each hit gets the next seed, so repeated hits differ from one another but come
                // out the same on every run.
                v.seed = base.seed + hit++;
            } else {
                v.from = v.to = SoundSynth::noteFrequency(pitch);
                if (v.from <= 0) {
                    error = fileName + ": \"" + pitch + "\" is not a note";
                    return false;
                }
            }
            addVoice(v, rate, mix);
        }
        // Time moves on by the full note length, not the legato one, and for rests too, which
        // keeps the tracks in step.
        at += beats * beat;
    }
    return true;
}

} // namespace

double SoundSynth::noteFrequency(const std::string& note) {
    static const int semitone[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G from C
    if (note.size() < 2 || note[0] < 'A' || note[0] > 'G')
        return 0;
    int n = semitone[note[0] - 'A'];
    size_t i = 1;
    if (note[i] == '#')
        n += 1, ++i;
    else if (note[i] == 'b')
        n -= 1, ++i;
    // The length test comes first, so "C#" with no octave is refused before a character past its
    // end is read. The octave is a single digit from 0 to 8.
    if (i + 1 != note.size() || note[i] < '0' || note[i] > '8')
        return 0;
    const int octave = note[i] - '0';
    // Semitones above A4: C5 gives 0 - 9 + 12 = 3, about 523.25 Hz. Cb4 starts from -1 and lands
    // correctly on B3.
    const int fromA4 = n - 9 + (octave - 4) * 12;
    return 440.0 * std::pow(2.0, fromA4 / 12.0);
}

bool SoundSynth::synthesise(const std::string& recipeText, const std::string& fileName, Pcm& out,
                            std::string& error) {
    std::vector<double> mix;
    int rate = 22050;
    double peak = 0.8;
    try {
        const json recipe = json::parse(recipeText);
        rate = recipe.value("sampleRate", rate);
        if (rate < 8000 || rate > 48000) {
            error = fileName + ": sample rate out of range";
            return false;
        }
        peak = recipe.value("peak", peak);
        for (const json& v : recipe.value("voices", json::array()))
            addVoice(readVoice(v, Voice{}), rate, mix);
        if (recipe.contains("music")) {
            const json& music = recipe.at("music");
            const double bpm = music.value("bpm", 120.0);
            if (!(bpm > 20 && bpm < 400)) {
                error = fileName + ": bpm out of range";
                return false;
            }
            for (const json& track : music.value("tracks", json::array()))
                if (!addTrack(track, bpm, rate, mix, fileName, error))
                    return false;
            // A loop is exactly its beats long, so it joins itself without a gap.
            mix.resize(size_t(std::lround(music.value("beats", 16.0) * 60.0 / bpm * rate)), 0.0);
        }
        // Applied last, so it overrides the music's length as well: a longer mix is cut and a
        // shorter one is filled with silence.
        if (recipe.contains("length"))
            mix.resize(size_t(std::lround(recipe.at("length").get<double>() * rate)), 0.0);
    } catch (const std::exception& e) {
        error = fileName + ": " + e.what();
        return false;
    }
    if (mix.empty()) {
        error = fileName + ": the recipe makes no sound";
        return false;
    }
    double loudest = 0;
    for (double s : mix)
        loudest = std::max(loudest, std::fabs(s));
    // Quiet mixes are raised as well as loud ones lowered: a loudest value of 2 with peak 0.8
    // gives a scale of 0.4 and a top sample of 26214. Pure silence keeps scale 0, which avoids a
    // division by zero.
    const double scale = loudest > 0 ? peak / loudest : 0;
    out.sampleRate = rate;
    out.samples.resize(mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
        out.samples[i] = int16_t(std::lround(std::clamp(mix[i] * scale, -1.0, 1.0) * 32767));
    return true;
}

} // namespace artgen
