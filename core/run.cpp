// The conversion run: the fixed order of steps that both programs take, from
// the greeting to "Done!". Every step that can fail ends the run with one
// message; the program's own steps come from its profile.
#include <cstdlib>
#include <memory>
#include <string>

#include "core/buffer.h"
#include "core/converter.h"
#include "core/messages.h"
#include "core/palette.h"
#include "core/paths.h"
#include "core/run_steps.h"
#include "core/source_bitmap.h"

namespace bmpconv {

SourceLoad LoadSourceFile(Platform& platform, std::string_view path) {
    return LoadOpenedSource(platform.OpenSourceFile(path));
}

// Takes ownership of the file, so it is closed by the time the caller has the result. A null file
// returns the load as constructed, with its outcome untouched.
SourceLoad LoadOpenedSource(std::unique_ptr<SourceFile> file) {
    SourceLoad load;
    if (!file) {
        return load;
    }
    // Set ahead of the steps that can fail, so each early return below reports a file error; only
    // a complete read replaces it.
    load.outcome = LoadOutcome::FileError;
    const std::uint64_t length = file->Length();
    // Checked at full width, before the length is cast to a signed type and memory is requested.
    if (length >= kSourceLengthLimit) {
        return load;
    }
    // A zero size yields no buffer, so an empty source file ends as a file error too.
    std::optional<ByteBuffer> buffer = MakeZeroedBuffer(static_cast<std::int64_t>(length));
    if (!buffer || !file->ReadExactly(buffer->Writable())) {
        return load;
    }
    load.outcome = LoadOutcome::Loaded;
    load.bytes = std::move(*buffer);
    return load;
}

// Shows its own message on failure, so callers only have to stop. On success the file is closed on
// return, before the next dialog appears.
bool SaveOutputFile(Platform& platform, std::string_view title, std::string_view proposedName,
                    ByteView bytes) {
    const std::string path =
        platform.AskSaveFile(title, proposedName, messages::kOutputPattern, 0);
    // A cancelled dialog gives an empty path and skips creation; it then gets the same message as
    // a file that cannot be created.
    const std::unique_ptr<OutputFile> file =
        path.empty() ? nullptr : platform.CreateOutputFile(path);
    if (!file) {
        platform.ShowMessage(messages::kConverterTitle, messages::kCannotCreateFile);
        return false;
    }
    // With no bytes to write, the newly created file stays empty and counts as saved.
    if (!bytes.empty() && !file->WriteAll(bytes)) {
        // Removed before the message, so no partial file remains on disk while the dialog waits.
        file->CloseAndRemove();
        platform.ShowMessage(messages::kConverterTitle, messages::kCannotWriteFile);
        return false;
    }
    return true;
}

void ConvertOneFile(const ConverterProfile& profile, Platform& platform) {
    platform.ShowMessage(messages::kUtilsTitle, profile.greetingText);

    const std::string sourcePath =
        platform.AskOpenFile(messages::kSelectFileTitle, "", messages::kSourcePattern, 0);
    SourceLoad load = LoadSourceFile(platform, sourcePath);
    if (load.outcome == LoadOutcome::FileError) {
        platform.ShowMessage(messages::kConverterTitle, messages::kFileError);
        return;
    }
    const std::string baseName = TakeBaseName(sourcePath, platform.Paths());
    if (load.outcome == LoadOutcome::NotOpened) {
        platform.ShowMessage(profile.noSourceTitle, messages::kNoSourceFile);
        return;
    }

    SourceImage image;
    image.fileBytes = std::move(load.bytes);
    if (const Fault fault = CheckSourceImage(image)) {
        platform.ShowMessage(messages::kSpriteConverterTitle, *fault);
        return;
    }
    // Runs before the setting question and the work buffer, so a picture of the wrong size costs
    // the user no further answers.
    if (const Fault fault = profile.sizeRule(image.width, image.height)) {
        platform.ShowMessage(messages::kSpriteConverterTitle, *fault);
        return;
    }
    // A profile without a question passes 0 to its conversion.
    const int setting =
        profile.questionBeforeWorkBuffer ? profile.questionBeforeWorkBuffer(platform) : 0;

    const std::optional<WorkBuffer> work = MakeWorkBuffer(image);
    if (!work) {
        platform.ShowMessage(profile.workBufferTitle, messages::kNoWorkBuffer);
        return;
    }
    const std::optional<ConvertedData> data =
        profile.convert(*work, image.width, image.height, setting);
    if (!data) {
        platform.ShowMessage(profile.destinationBufferTitle, messages::kNoDestinationBuffer);
        return;
    }
    // A failed or cancelled save ends the run here, before the palette question.
    if (!SaveOutputFile(platform, profile.dataSaveTitle, baseName + std::string(profile.dataNameEnding),
                        data->Produced())) {
        return;
    }

    // The palette: asked once and never refused; only the exact answer "12"
    // gives the 12-bit form.
    const std::string paletteAnswer = platform.AskText(profile.paletteQuestionTitle, messages::kPaletteQuestion,
                                                       messages::kPaletteDefault);
    const PaletteFormat format = DecidePaletteFormat(paletteAnswer);
    // Reads the colour table from the source bytes, so the image has to keep them until this
    // point.
    const PaletteBytes palette = EncodePalette(image.fileBytes, format);
    // Stopping here leaves the data file already saved in place; only the final message is
    // skipped.
    if (!SaveOutputFile(platform, messages::kSavePaletteTitle, PaletteFileName(baseName, format), palette.View())) {
        return;
    }
    platform.ShowMessage(messages::kUtilsTitle, messages::kDone);
}

// Faults and cancelled dialogs return here like a finished run, so they end with the same exit
// code. ConvertOneFile's buffers are released by then, which matters because EndRun does not
// return.
void RunConversion(const ConverterProfile& profile, Platform& platform) {
    ConvertOneFile(profile, platform);
    platform.EndRun();
    std::exit(0);  // not reached: every platform's EndRun ends the process
}

}  // namespace bmpconv
