// Every text and title that the shared run shows, in one place. Texts that
// belong to one program alone live in that program's profile and steps.
// "\r" ends most messages: that is how they are shown to the user.
#pragma once

#include <string_view>

namespace bmpconv::messages {

inline constexpr std::string_view kUtilsTitle = "Quindle's Utils..";
inline constexpr std::string_view kConverterTitle = "BMP converter";
inline constexpr std::string_view kSpriteConverterTitle = "BMP sprite converter";

inline constexpr std::string_view kFileError = "File error\r";
inline constexpr std::string_view kNoSourceFile = "No Source File Selected\r";
inline constexpr std::string_view kNotBmp = "Error! Not a .BMP format file\r";
inline constexpr std::string_view kNot256Colours = "Error! Must be 256 colour pic!\r";
inline constexpr std::string_view kCompressed = "Error! Pic must have no compression!\r";
inline constexpr std::string_view kPixelDataPastEnd =
    "Error! Pixel data runs past the end of the file!\r";
inline constexpr std::string_view kNoWorkBuffer = "Cant create work buffer!\r";
inline constexpr std::string_view kNoDestinationBuffer = "Cant create destination buffer!\r";
inline constexpr std::string_view kCannotCreateFile = "Can't create file\r";
inline constexpr std::string_view kCannotWriteFile = "Can't write file\r";
inline constexpr std::string_view kDone = "Done!\r";

inline constexpr std::string_view kSelectFileTitle = "Select a file";
inline constexpr std::string_view kSavePaletteTitle = "Save Palette Data As..";

inline constexpr std::string_view kSourcePattern = "BMP files (.bmp)|*.bmp|All Files(*.*)|*.*";
inline constexpr std::string_view kOutputPattern = "Binary (.bin)|*.bin|All files (*.*)|*.*";

inline constexpr std::string_view kPaletteQuestion =
    "12 bit ($0R,$GB..) or 24 bit ($RR,$GG,$BB..) palette";
inline constexpr std::string_view kPaletteDefault = "12";

}  // namespace bmpconv::messages
