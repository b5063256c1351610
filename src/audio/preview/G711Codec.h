#pragma once

#include <cstdint>
#include <vector>

namespace quindra::preview {

// The two companding laws of G.711: µ-law (North America, Japan) and A-law
// (most other networks).
enum class Companding { MuLaw, ALaw };

// Encodes 16-bit samples into G.711 bytes, one a sample, and decodes them
// back, as a digital telephone channel does. The coding is libsndfile's,
// written to and read from memory. Throws WaveError when libsndfile refuses.
std::vector<std::uint8_t> EncodeG711(const std::vector<std::int16_t>& samples, Companding law);
std::vector<std::int16_t> DecodeG711(const std::vector<std::uint8_t>& codes, Companding law);

inline std::vector<std::int16_t> RoundTripG711(const std::vector<std::int16_t>& samples,
                                               Companding law) {
    return DecodeG711(EncodeG711(samples, law), law);
}

}  // namespace quindra::preview
