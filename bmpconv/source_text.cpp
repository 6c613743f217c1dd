/*
 * Writes a converted output's bytes as assembler or C source and derives the symbol and file
 * extension that go with it. The chosen text form sets the opening line, the prefixes and the
 * closing line, while one loop prints the bytes for both.
 */
#include "bmpconv/source_text.h"

namespace bmpconv::cli {

namespace {

constexpr std::size_t kBytesALine = 16;
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsSymbolCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string_view FileExtensionOf(TextForm form) {
    switch (form) {
        case TextForm::Asm:
            return ".s";
        case TextForm::C:
            return ".h";
        case TextForm::Binary:
            break;
    }
    return ".bin";
}

std::string SymbolOf(std::string_view name) {
    std::string symbol;
    if (!name.empty() && name.front() >= '0' && name.front() <= '9') {
        symbol += '_';
    }
    // Works byte by byte, so a UTF-8 letter of two bytes becomes two underscores; "8ball-x"
    // becomes "_8ball_x".
    for (const char c : name) {
        symbol += IsSymbolCharacter(c) ? c : '_';
    }
    return symbol;
}

std::string SourceTextOf(ByteView bytes, std::string_view symbol, TextForm form) {
    const bool asmText = form == TextForm::Asm;
    const std::string_view linePrefix = asmText ? "\tdc.b\t" : "\t";
    const std::string_view bytePrefix = asmText ? "$" : "0x";
    std::string text;
    // A byte takes six characters in C, as in " 0x1F,", so this about covers the text; the string
    // grows past it when needed.
    text.reserve(bytes.size() * 6 + 64);
    if (asmText) {
        text.append(symbol).append(":\n");
    } else {
        text.append("static const unsigned char ").append(symbol).append("[").append(std::to_string(bytes.size()));
        text.append("] = {\n");
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const std::size_t column = at % kBytesALine;
        // Twenty bytes give a line of 16 and one of 4; without bytes no line is written.
        const bool lastOfLine = column == kBytesALine - 1 || at + 1 == bytes.size();
        text.append(column == 0 ? linePrefix : (asmText ? "," : " "));
        text.append(bytePrefix);
        text += kHexDigits[bytes[at] >> 4];
        text += kHexDigits[bytes[at] & 0x0F];
        if (!asmText) {
            text += ',';
        }
        if (lastOfLine) {
            text += '\n';
        }
    }
    if (!asmText) {
        text.append("};\n");
    }
    return text;
}

}  // namespace bmpconv::cli
