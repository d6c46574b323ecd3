#include "core/Win1250.h"

#include "core/TNString.h"

#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <vector>

namespace {

// Conversions go through UCS-4 one code point at a time, so that iconv itself tells a malformed
// input byte from a character the target cannot hold, and each becomes one "?".
constexpr std::uint32_t kQuestionMark = '?';
// Code points travel as four little-endian bytes, whatever the machine's own order.
constexpr const char* kCodePoints = "UCS-4LE";

// One conversion descriptor per thread: iconv_t keeps state and must not be shared.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (usable())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    void reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

std::uint32_t LoadCodePoint(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
           std::uint32_t{b[3]} << 24;
}

void StoreCodePoint(std::uint32_t c, char* p) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((c >> (8 * i)) & 0xFF);
}

// Decodes `input` to code points with `converter`; every byte iconv refuses becomes
// one "?" and the conversion goes on after it.
std::vector<std::uint32_t> Decode(Converter& converter, std::string_view input) {
    std::vector<std::uint32_t> codePoints;
    converter.reset();
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    while (inLeft > 0) {
        char unit[4];
        char* out = unit;
        std::size_t outLeft = sizeof unit;
        const std::size_t rc = iconv(converter.get(), &in, &inLeft, &out, &outLeft);
        if (outLeft == 0)
            codePoints.push_back(LoadCodePoint(unit));
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // EILSEQ (malformed or unmapped byte) or EINVAL (sequence cut short at the end).
            codePoints.push_back(kQuestionMark);
            ++in;
            --inLeft;
            converter.reset();
        }
    }
    return codePoints;
}

// Encodes code points with `converter`; a code point the target cannot hold becomes "?".
std::string Encode(Converter& converter, const std::vector<std::uint32_t>& codePoints) {
    std::string output;
    output.reserve(codePoints.size());
    converter.reset();
    for (std::uint32_t c : codePoints) {
        char unit[4];
        StoreCodePoint(c, unit);
        char* in = unit;
        std::size_t inLeft = sizeof unit;
        char bytes[8];
        char* out = bytes;
        std::size_t outLeft = sizeof bytes;
        if (iconv(converter.get(), &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
            output.push_back('?');
            converter.reset();
            continue;
        }
        output.append(bytes, sizeof bytes - outLeft);
    }
    return output;
}

// Without the character set modules only ASCII can pass.
std::string AsciiOnly(std::string_view input) {
    std::string output(input);
    for (char& c : output) {
        if (static_cast<unsigned char>(c) >= 0x80)
            c = '?';
    }
    return output;
}

// One direction of conversion: source bytes to code points to target bytes.
class Direction {
public:
    Direction(const char* to, const char* from)
        : decoder_(kCodePoints, from), encoder_(to, kCodePoints) {}

    std::string operator()(std::string_view input) {
        if (!decoder_.usable() || !encoder_.usable())
            return AsciiOnly(input);
        return Encode(encoder_, Decode(decoder_, input));
    }

private:
    Converter decoder_;
    Converter encoder_;
};

} // namespace

std::string ToWin1250(std::string_view utf8) {
    thread_local Direction direction("WINDOWS-1250", "UTF-8");
    return direction(utf8);
}

std::string ToUtf8(std::string_view win1250) {
    thread_local Direction direction("UTF-8", "WINDOWS-1250");
    return direction(win1250);
}

TNString Cz(std::string_view utf8) {
    return TNString(std::string_view(ToWin1250(utf8)));
}
