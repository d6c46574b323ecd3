#pragma once

#include <cstdint>
#include <string>
#include <vector>

// WAV images made byte by byte, so a test can give the reader exactly the file it means.
struct WaveImage {
    std::uint16_t encoding = 1; // 1 is integer PCM
    std::uint16_t channels = 1;
    std::uint32_t sampleRate = 8000;
    std::uint16_t bitsPerSample = 16;
    std::vector<std::uint8_t> samples;
    // Chunks placed between "fmt " and "data", each as it appears in the file.
    std::vector<std::uint8_t> between;

    static void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
        out.push_back(static_cast<std::uint8_t>(value));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    static void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
        Put16(out, value & 0xFFFF);
        Put16(out, value >> 16);
    }
    static void PutTag(std::vector<std::uint8_t>& out, const std::string& tag) {
        for (const char c : tag)
            out.push_back(static_cast<std::uint8_t>(c));
    }
    // A chunk with its header and its padding byte.
    static std::vector<std::uint8_t> Chunk(const std::string& tag,
                                           const std::vector<std::uint8_t>& body) {
        std::vector<std::uint8_t> out;
        PutTag(out, tag);
        Put32(out, static_cast<std::uint32_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
        if (body.size() % 2 == 1)
            out.push_back(0);
        return out;
    }

    std::vector<std::uint8_t> FormatBody() const {
        std::vector<std::uint8_t> body;
        const std::uint32_t frame = channels * (bitsPerSample / 8u);
        Put16(body, encoding);
        Put16(body, channels);
        Put32(body, sampleRate);
        Put32(body, sampleRate * frame);
        Put16(body, frame);
        Put16(body, bitsPerSample);
        return body;
    }

    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> chunks;
        PutTag(chunks, "WAVE");
        for (const auto& part : {Chunk("fmt ", FormatBody()), between, Chunk("data", samples)})
            chunks.insert(chunks.end(), part.begin(), part.end());
        std::vector<std::uint8_t> out;
        PutTag(out, "RIFF");
        Put32(out, static_cast<std::uint32_t>(chunks.size()));
        out.insert(out.end(), chunks.begin(), chunks.end());
        return out;
    }

    // `ms` of a quiet 16-bit mono square wave of `period` samples; tones of different periods
    // never hold each other's whole sample run.
    static WaveImage Tone(int ms, std::size_t period = 16) {
        WaveImage wave;
        const std::size_t frames = wave.sampleRate * static_cast<std::size_t>(ms) / 1000;
        for (std::size_t i = 0; i < frames; ++i)
            Put16(wave.samples, i % period < period / 2 ? 0x0400 : 0xFC00);
        return wave;
    }
};
