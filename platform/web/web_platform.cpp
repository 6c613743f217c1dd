#include "platform/web/web_platform.h"

#include <emscripten.h>

#include <cstdlib>
#include <cstdint>

#include "core/paths.h"

namespace bmpconv::web {
namespace {

// ---------------------------------------------------------------------------
// The calls into the page's script (site/dialogs.js, the object bmpconvWeb).
// A text goes in as a pointer and a byte count; a dialog's answer stays with
// the script until it is fetched with TakeAnswer.

EM_ASYNC_JS(void, JsShowMessage, (const char* title, int titleLength, const char* text, int textLength), {
    await bmpconvWeb.showMessage(UTF8ToString(title, titleLength), UTF8ToString(text, textLength));
});

EM_JS(void, JsBeginFilters, (), { bmpconvWeb.filters = []; });

EM_JS(void, JsAddFilter, (const char* description, int descriptionLength, const char* pattern, int patternLength), {
    bmpconvWeb.filters.push({description: UTF8ToString(description, descriptionLength),
                             pattern: UTF8ToString(pattern, patternLength)});
});

// kind 0: open dialog, 1: save dialog. Returns the answer's length in bytes.
EM_ASYNC_JS(int, JsAskFile, (int kind, const char* title, int titleLength, const char* name, int nameLength,
                             int position), {
    const ask = kind === 0 ? bmpconvWeb.askOpenFile : bmpconvWeb.askSaveFile;
    const answer = await ask(UTF8ToString(title, titleLength), UTF8ToString(name, nameLength),
                             bmpconvWeb.filters, position);
    bmpconvWeb.answer = answer;
    return lengthBytesUTF8(answer);
});

EM_ASYNC_JS(int, JsAskText, (const char* title, int titleLength, const char* prompt, int promptLength,
                             const char* text, int textLength), {
    bmpconvWeb.answer = await bmpconvWeb.askText(UTF8ToString(title, titleLength), UTF8ToString(prompt, promptLength),
                                                 UTF8ToString(text, textLength));
    return lengthBytesUTF8(bmpconvWeb.answer);
});

// Copies the last answer (length + 1 bytes with its terminating NUL).
EM_JS(void, JsCopyAnswer, (char* destination, int size), {
    stringToUTF8(bmpconvWeb.answer, destination, size);
    bmpconvWeb.answer = "";
});

// Opens the picked file, if `name` is its name, and begins to read it.
// Returns 1 when it can be read.
EM_ASYNC_JS(int, JsOpenSource, (const char* name, int nameLength), {
    return (await bmpconvWeb.openSource(UTF8ToString(name, nameLength))) ? 1 : 0;
});

EM_JS(double, JsSourceLength, (), { return bmpconvWeb.source.size; });

// Reads the source's first `size` bytes straight into `destination`, piece
// by piece as the browser delivers them; returns how many there were, or -1.
EM_ASYNC_JS(double, JsReadSource, (std::uint8_t* destination, double size), {
    return await bmpconvWeb.readSource(size, (piece, offset) => HEAPU8.set(piece, destination + offset));
});

EM_JS(void, JsCloseSource, (), { bmpconvWeb.closeSource(); });

EM_JS(int, JsCreateOutput, (const char* name, int nameLength), {
    return bmpconvWeb.createOutput(UTF8ToString(name, nameLength));
});

EM_JS(int, JsWriteOutput, (int output, const std::uint8_t* bytes, double count), {
    return bmpconvWeb.writeOutput(output, HEAPU8.subarray(bytes, bytes + count)) ? 1 : 0;
});

EM_JS(void, JsCloseOutput, (int output, int keep), { bmpconvWeb.closeOutput(output, keep !== 0); });

EM_ASYNC_JS(void, JsEndRun, (), {
    bmpconvWeb.runEnded();
    await new Promise(() => {});
});

int LengthOf(std::string_view text) { return static_cast<int>(text.size()); }

std::string TakeAnswer(int length) {
    std::string answer(static_cast<std::size_t>(length) + 1, '\0');
    JsCopyAnswer(answer.data(), length + 1);
    answer.resize(static_cast<std::size_t>(length));
    return answer;
}

std::string AskFile(int kind, std::string_view title, std::string_view defaultFile, std::string_view pattern,
                    int patternPosition) {
    // A page cannot choose the folder a browser's file chooser opens in, so
    // the initial folder (which the run never gives) goes unused.
    const DefaultFileParts parts = SplitDefaultFile(defaultFile, kWebPaths);
    JsBeginFilters();
    for (const FileFilter& filter : ParseFileFilters(pattern)) {
        JsAddFilter(filter.description.data(), LengthOf(filter.description), filter.pattern.data(),
                    LengthOf(filter.pattern));
    }
    const int length = JsAskFile(kind, title.data(), LengthOf(title), parts.proposedName.data(),
                                 LengthOf(parts.proposedName), patternPosition);
    std::string answer = TakeAnswer(length);
    if (answer.size() > kLongestAnswer) {
        return {};
    }
    return answer;
}

class PickedSourceFile final : public SourceFile {
public:
    ~PickedSourceFile() override { JsCloseSource(); }

    std::uint64_t Length() override { return static_cast<std::uint64_t>(JsSourceLength()); }

    bool ReadExactly(std::span<std::uint8_t> destination) override {
        const double wanted = static_cast<double>(destination.size());
        return JsReadSource(destination.data(), wanted) == wanted;
    }
};

class DownloadFile final : public OutputFile {
public:
    explicit DownloadFile(int output) : output_(output) {}
    ~DownloadFile() override {
        if (!removed_) {
            JsCloseOutput(output_, 1);
        }
    }

    bool WriteAll(ByteView bytes) override {
        return JsWriteOutput(output_, bytes.data(), static_cast<double>(bytes.size())) != 0;
    }

    void CloseAndRemove() override {
        if (!removed_) {
            JsCloseOutput(output_, 0);
            removed_ = true;
        }
    }

private:
    int output_;
    bool removed_ = false;
};

}  // namespace

void WebPlatform::ShowMessage(std::string_view title, std::string_view text) {
    JsShowMessage(title.data(), LengthOf(title), text.data(), LengthOf(text));
}

std::string WebPlatform::AskOpenFile(std::string_view title, std::string_view defaultFile,
                                     std::string_view pattern, int patternPosition) {
    return AskFile(0, title, defaultFile, pattern, patternPosition);
}

std::string WebPlatform::AskSaveFile(std::string_view title, std::string_view defaultFile,
                                     std::string_view pattern, int patternPosition) {
    return AskFile(1, title, defaultFile, pattern, patternPosition);
}

std::string WebPlatform::AskText(std::string_view title, std::string_view prompt, std::string_view defaultText) {
    const int length =
        JsAskText(title.data(), LengthOf(title), prompt.data(), LengthOf(prompt), defaultText.data(),
                  LengthOf(defaultText));
    std::string answer = TakeAnswer(length);
    if (answer.size() > kLongestAnswer) {
        answer.resize(kLongestAnswer);
    }
    return answer;
}

std::unique_ptr<SourceFile> WebPlatform::OpenSourceFile(std::string_view path) {
    if (path.empty() || JsOpenSource(path.data(), LengthOf(path)) == 0) {
        return nullptr;
    }
    return std::make_unique<PickedSourceFile>();
}

std::unique_ptr<OutputFile> WebPlatform::CreateOutputFile(std::string_view path) {
    return std::make_unique<DownloadFile>(JsCreateOutput(path.data(), LengthOf(path)));
}

void WebPlatform::EndRun() {
    JsEndRun();
    std::abort();  // not reached: the wait above never ends
}

}  // namespace bmpconv::web
