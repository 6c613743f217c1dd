// The module of convert.html: bmpconv's conversion, called by the page's
// script (site/convert.js) once for each picture and each change of the
// options. There are no dialogs, files or downloads here: the page hands
// over the picture's bytes and makes the downloads from what comes back.
//
//   convert(words, fileName, bytes) -> { outputs: [{ name, bytes }] }
//                                    | { fault } | { usage }
//
// `words` is an array of bmpconv's command-line words up to the FILE, e.g.
// ["planes", "-d", "4"]; `bytes` a Uint8Array. Each output's `bytes` is a
// view of the module's memory, valid until the next call: the page copies
// it at once (into a Blob), so no other copy is made here.
#include <emscripten.h>
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <string>
#include <vector>

#include "platform/web/page_conversion.h"

namespace bmpconv::web {

namespace {

using emscripten::val;

// Copies the page's Uint8Array `bytes` into the module's memory at
// `destination`. (This embind's method calls keep a thread-local cache,
// which a build without threads cannot link, so the page's side is here.)
EM_JS(void, JsCopyBytes, (emscripten::EM_VAL bytes, std::uint8_t* destination), {
    HEAPU8.set(Emval.toValue(bytes), destination);
});

// The picture's bytes as the page holds them, read straight into the
// module's memory.
class PageSourceFile final : public SourceFile {
public:
    explicit PageSourceFile(val bytes) : bytes_(std::move(bytes)) {}

    std::uint64_t Length() override { return static_cast<std::uint64_t>(bytes_["length"].as<double>()); }

    bool ReadExactly(std::span<std::uint8_t> destination) override {
        if (destination.size() != Length()) {
            return false;
        }
        JsCopyBytes(bytes_.as_handle(), destination.data());
        return true;
    }

private:
    val bytes_;
};

// The last conversion, whose outputs the page is reading.
PageConversion& LastConversion() {
    static PageConversion conversion;
    return conversion;
}

val Convert(val words, std::string fileName, val bytes) {
    const std::vector<std::string> wordList = emscripten::vecFromJSArray<std::string>(words);
    PageConversion& conversion = LastConversion();
    conversion = PageConversion();  // the last outputs go before the next conversion takes memory
    conversion = ConvertForPage(wordList, fileName, std::make_unique<PageSourceFile>(std::move(bytes)));
    val result = val::object();
    switch (conversion.outcome) {
        case PageConversion::Outcome::UsageError:
            result.set("usage", conversion.text);
            return result;
        case PageConversion::Outcome::Fault:
            result.set("fault", conversion.text);
            return result;
        case PageConversion::Outcome::Converted:
            break;
    }
    val outputs = val::array();
    for (std::size_t i = 0; i < conversion.outputs.size(); ++i) {
        val entry = val::object();
        entry.set("name", conversion.outputs[i].name);
        const ByteView output = conversion.outputs[i].bytes;
        entry.set("bytes", val(emscripten::typed_memory_view(output.size(), output.data())));
        outputs.set(i, entry);
    }
    result.set("outputs", outputs);
    return result;
}

}  // namespace

EMSCRIPTEN_BINDINGS(bmpconv_convert) { emscripten::function("convert", &Convert); }

}  // namespace bmpconv::web
