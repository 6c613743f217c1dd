// The layout of one fuzz input, read by the fuzz target and written by the
// seed maker, so that the two cannot drift apart.
//
//   byte 0   the program (low four bits, modulo the number of programs) and
//            the path convention (bit 4 set: Windows, else POSIX)
//   byte 1   the faults to inject (FuzzInput::Faults)
//   byte 2   how many answers to the question before the work buffer
//            follow (low two bits: 0 to 3)
//   fields   the source path, those answers, then the palette answer: each
//            one length byte (taken modulo 65, so 0 to 64) and that many
//            bytes of any value; a field cut short by the end of the input
//            keeps what there is
//   rest     the source file
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/converter.h"

namespace bmpconv::fuzzing {

inline constexpr std::size_t kMaxFieldLength = 64;
inline constexpr std::size_t kMaxSettingAnswers = 3;

struct FuzzInput {
    // The rarer faults take two bits each, so that most runs go all the way.
    struct Faults {
        std::uint8_t bits = 0;
        [[nodiscard]] bool SourceMissing() const { return (bits & 0x03) == 0x03; }
        [[nodiscard]] bool DataSaveCancelled() const { return (bits & 0x0C) == 0x0C; }
        [[nodiscard]] bool DataWriteFails() const { return (bits & 0x0C) == 0x08; }
        [[nodiscard]] bool PaletteSaveCancelled() const { return (bits & 0x30) == 0x30; }
        [[nodiscard]] bool PaletteWriteFails() const { return (bits & 0x30) == 0x20; }
        [[nodiscard]] bool ShortRead() const { return (bits & 0xC0) == 0xC0; }
    };

    std::uint8_t programIndex = 0;  // before the modulo
    bool windowsPaths = false;
    Faults faults;
    std::string sourcePath;  // empty: the source dialog is cancelled
    std::vector<std::string> settingAnswers;
    std::string paletteAnswer;
    Bytes file;
};

// Nothing when the input is too short to hold the three leading bytes.
inline std::optional<FuzzInput> ReadFuzzInput(std::span<const std::uint8_t> data) {
    if (data.size() < 3) {
        return std::nullopt;
    }
    FuzzInput input;
    input.programIndex = data[0] & 0x0F;
    input.windowsPaths = (data[0] & 0x10) != 0;
    input.faults.bits = data[1];
    const std::size_t answers = data[2] & 0x03;
    std::size_t at = 3;
    const auto field = [&] {
        std::string text;
        if (at < data.size()) {
            const std::size_t length = data[at++] % (kMaxFieldLength + 1);
            const std::size_t taken = length < data.size() - at ? length : data.size() - at;
            text.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                        data.begin() + static_cast<std::ptrdiff_t>(at + taken));
            at += taken;
        }
        return text;
    };
    input.sourcePath = field();
    for (std::size_t i = 0; i < answers; ++i) {
        input.settingAnswers.push_back(field());
    }
    input.paletteAnswer = field();
    input.file.assign(data.begin() + static_cast<std::ptrdiff_t>(at), data.end());
    return input;
}

// The bytes that ReadFuzzInput reads back as `input` (fields longer than
// the limit and answers past the third are cut).
inline Bytes WriteFuzzInput(const FuzzInput& input) {
    Bytes out = {static_cast<std::uint8_t>((input.programIndex & 0x0F) | (input.windowsPaths ? 0x10 : 0)),
                 input.faults.bits,
                 static_cast<std::uint8_t>(std::min(input.settingAnswers.size(), kMaxSettingAnswers))};
    const auto field = [&](const std::string& text) {
        const std::size_t length = std::min(text.size(), kMaxFieldLength);
        out.push_back(static_cast<std::uint8_t>(length));
        out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
    };
    field(input.sourcePath);
    for (std::size_t i = 0; i < out[2]; ++i) {
        field(input.settingAnswers[i]);
    }
    field(input.paletteAnswer);
    out.insert(out.end(), input.file.begin(), input.file.end());
    return out;
}

}  // namespace bmpconv::fuzzing
