/*
 * Runs conversions against memory in place of dialogs and disk. The dialog methods first append a
 * DialogCall to calls, and the questions then take the next entry of answers. The open and create
 * methods hand out file objects that work directly on the shared files map, so what a run wrote
 * can be looked up there afterwards. The failure switches are read when a file is opened or
 * created, so set them before the run. With realFiles set, both file methods go straight to the
 * POSIX functions and leave the map, switches and counters alone.
 */
#include "tests/support/scripted_platform.h"

#include <algorithm>
#include <cstring>

#include "platform/posix/posix_files.h"

namespace bmpconv::testing {

namespace {

// Refers to the bytes in the map without copying them, so the entry must outlive this object. The
// constructor and destructor keep openCount in step, and copying is deleted because a copy would
// be counted down without having been counted up.
class MemorySourceFile final : public SourceFile {
public:
    MemorySourceFile(const Bytes& bytes, std::uint64_t length, bool shortRead, int& openCount)
        : bytes_(bytes), length_(length), shortRead_(shortRead), openCount_(openCount) {
        ++openCount_;
    }
    ~MemorySourceFile() override { --openCount_; }
    MemorySourceFile(const MemorySourceFile&) = delete;
    MemorySourceFile& operator=(const MemorySourceFile&) = delete;

    std::uint64_t Length() override { return length_; }
    // Copies from the first byte on each call, as no read position is kept. With 10 bytes held and
    // 16 asked for, 10 are copied and the result is false; shortRead gives false even when the
    // destination was filled.
    bool ReadExactly(std::span<std::uint8_t> destination) override {
        const std::size_t available = std::min(destination.size(), bytes_.size());
        std::memcpy(destination.data(), bytes_.data(), available);
        return !shortRead_ && available == destination.size();
    }

private:
    const Bytes& bytes_;
    std::uint64_t length_;
    bool shortRead_;
    int& openCount_;
};

class MemoryOutputFile final : public OutputFile {
public:
    MemoryOutputFile(std::map<std::string, Bytes>& files, std::string path, bool failWrite)
        : files_(files), path_(std::move(path)), failWrite_(failWrite) {
        // Indexing creates the entry or empties an existing one, so the output is there before the
        // first write.
        files_[path_].clear();
    }
    bool WriteAll(ByteView bytes) override {
        Bytes& content = files_[path_];
        if (failWrite_) {
            // Keeps the first half, as a write that stops midway would: 2 of 5 bytes. They stay in
            // the map until CloseAndRemove erases the entry.
            content.insert(content.end(), bytes.begin(), bytes.begin() + bytes.size() / 2);
            return false;
        }
        content.insert(content.end(), bytes.begin(), bytes.end());
        return true;
    }
    void CloseAndRemove() override { files_.erase(path_); }

private:
    std::map<std::string, Bytes>& files_;
    std::string path_;
    bool failWrite_;
};

}  // namespace

void ScriptedPlatform::ShowMessage(std::string_view title, std::string_view text) {
    calls.push_back({DialogKind::Message, std::string(title), std::string(text), {}, {}, 0});
}

std::string ScriptedPlatform::AskOpenFile(std::string_view title, std::string_view defaultFile,
                                          std::string_view pattern, int patternPosition) {
    calls.push_back({DialogKind::OpenFile, std::string(title), {}, std::string(defaultFile),
                     std::string(pattern), patternPosition});
    return NextAnswer();
}

std::string ScriptedPlatform::AskSaveFile(std::string_view title, std::string_view defaultFile,
                                          std::string_view pattern, int patternPosition) {
    calls.push_back({DialogKind::SaveFile, std::string(title), {}, std::string(defaultFile),
                     std::string(pattern), patternPosition});
    return NextAnswer();
}

std::string ScriptedPlatform::AskText(std::string_view title, std::string_view prompt,
                                      std::string_view defaultText) {
    calls.push_back(
        {DialogKind::Text, std::string(title), std::string(prompt), std::string(defaultText), {}, 0});
    return NextAnswer();
}

std::string ScriptedPlatform::NextAnswer() {
    // The question is already recorded when this throws, so calls ends with the one that had no
    // answer.
    if (answers.empty()) {
        throw ScriptExhausted();
    }
    std::string answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

std::unique_ptr<SourceFile> ScriptedPlatform::OpenSourceFile(std::string_view path) {
    if (realFiles) {
        return posix::OpenSourceFile(path);
    }
    const auto found = files.find(std::string(path));
    if (found == files.end()) {
        return nullptr;
    }
    const std::uint64_t length = reportedSourceLength.value_or(found->second.size());
    return std::make_unique<MemorySourceFile>(found->second, length, shortSourceRead,
                                              openSourceFiles);
}

std::unique_ptr<OutputFile> ScriptedPlatform::CreateOutputFile(std::string_view path) {
    if (realFiles) {
        return posix::CreateOutputFile(path);
    }
    std::string name(path);
    if (name.empty() || uncreatable.count(name) != 0) {
        return nullptr;
    }
    // The name is recorded here and looked up in failingWrites before it is moved into the file
    // object.
    createdOutputs.push_back(name);
    const bool failWrite = failingWrites.count(name) != 0;
    return std::make_unique<MemoryOutputFile>(files, std::move(name), failWrite);
}

void ScriptedPlatform::EndRun() { throw RunEnded{}; }

std::vector<std::pair<std::string, std::string>> ScriptedPlatform::Messages() const {
    std::vector<std::pair<std::string, std::string>> shown;
    for (const DialogCall& call : calls) {
        if (call.kind == DialogKind::Message) {
            shown.emplace_back(call.title, call.text);
        }
    }
    return shown;
}

// The reference points into calls, so a further dialog can invalidate it.
const DialogCall& ScriptedPlatform::LastCall() const {
    if (calls.empty()) {
        throw std::logic_error("no dialog was shown");
    }
    return calls.back();
}

std::size_t ScriptedPlatform::CountOf(DialogKind kind) const {
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), calls.end(), [kind](const DialogCall& c) { return c.kind == kind; }));
}

}  // namespace bmpconv::testing
