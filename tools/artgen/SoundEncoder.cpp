/*
 * Encodes mono 16-bit samples in memory, either as a complete WAV file or as MP3 data. The WAV
 * side writes a fixed header and then the samples, byte by byte; the MP3 side sets up LAME,
 * encodes everything in one call and flushes the rest, closing the encoder on every way out.
 */
#include "SoundEncoder.h"

#include <lame/lame.h>

namespace artgen {

namespace {

// Shifting the bytes out lowest first gives WAV's little-endian order on any host.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void putTag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

} // namespace

std::vector<uint8_t> SoundEncoder::wav(const Pcm& pcm) {
    const uint32_t dataBytes = uint32_t(pcm.samples.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    // The RIFF size leaves out its own 8-byte header: 22050 samples make 44100 data bytes, a size
    // field of 44136 and a file of 44144 bytes.
    put32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, uint32_t(pcm.sampleRate));
    put32(out, uint32_t(pcm.sampleRate) * 2);
    put16(out, 2);
    put16(out, 16);
    putTag(out, "data");
    put32(out, dataBytes);
    for (int16_t s : pcm.samples)
        put16(out, uint16_t(s));
    return out;
}

bool SoundEncoder::mp3(const Pcm& pcm, std::vector<uint8_t>& out, std::string& error) {
    lame_global_flags* lame = lame_init();
    if (!lame) {
        error = "mp3: cannot start the encoder";
        return false;
    }
    lame_set_in_samplerate(lame, pcm.sampleRate);
    // Setting the output rate as well keeps LAME from choosing a lower one and resampling.
    lame_set_out_samplerate(lame, pcm.sampleRate);
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 64);
    lame_set_quality(lame, 2);
    lame_set_bWriteVbrTag(lame, 0);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        error = "mp3: encoder rejects the settings";
        return false;
    }
    std::vector<short> samples(pcm.samples.begin(), pcm.samples.end());
    // LAME's worst case is 1.25 times the sample count plus 7200 bytes; the rest is spare room,
    // and the same buffer serves the flush.
    std::vector<unsigned char> buffer(samples.size() * 5 / 4 + 7200 + 16384);
    int n = lame_encode_buffer(lame, samples.data(), samples.data(), int(samples.size()), buffer.data(),
                               int(buffer.size()));
    if (n < 0) {
        lame_close(lame);
        error = "mp3: encoding failed (" + std::to_string(n) + ")";
        return false;
    }
    out.assign(buffer.begin(), buffer.begin() + n);
    // LAME holds back samples until a frame is full, so without the flush the end of the sound
    // would be missing.
    n = lame_encode_flush(lame, buffer.data(), int(buffer.size()));
    lame_close(lame);
    if (n < 0) {
        error = "mp3: flushing failed";
        return false;
    }
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    return true;
}

} // namespace artgen
