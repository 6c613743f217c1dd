#include "bmpconv/output_files.h"

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace bmpconv::cli {

namespace {

constexpr std::string_view kTemporaryPrefix = "bmpconv-";
constexpr std::string_view kTemporaryEnding = ".tmp";

const std::string& Machine() {
    static const std::string machine = ThisMachine();
    return machine;
}

std::string NewTemporaryName() {
    static std::atomic<unsigned long> count{0};
    return std::string(kTemporaryPrefix) + Machine() + "-" + std::to_string(ThisProcess()) + "-" +
           std::to_string(count++) + std::string(kTemporaryEnding);
}

// The process that made a temporary file of this machine; none for any
// other name.
std::optional<unsigned long> MakerOf(std::string_view name) {
    const std::string machinePart = std::string(kTemporaryPrefix) + Machine() + "-";
    if (!name.starts_with(machinePart) || !name.ends_with(kTemporaryEnding)) {
        return std::nullopt;
    }
    name.remove_prefix(machinePart.size());
    name.remove_suffix(kTemporaryEnding.size());
    unsigned long process = 0, count = 0;
    const char* end = name.data() + name.size();
    const auto [afterProcess, processError] = std::from_chars(name.data(), end, process);
    if (processError != std::errc() || afterProcess == end || *afterProcess != '-') {
        return std::nullopt;
    }
    const auto [afterCount, countError] = std::from_chars(afterProcess + 1, end, count);
    if (countError != std::errc() || afterCount != end) {
        return std::nullopt;
    }
    return process;
}

// The temporary files the run holds, and the steps that an interrupt must
// wait for: creating a temporary file (so that none is made after the
// interrupt has removed them) and renaming a file's outputs into place.
class HeldTemporaries {
public:
    // Waits while an interrupt is ending the run, for good.
    void BeginStep() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !stopping_; });
        ++steps_;
    }
    void EndStep() {
        const std::lock_guard lock(mutex_);
        --steps_;
        changed_.notify_all();
    }
    void Hold(const SystemFolder& folder, const std::string& name) {
        const std::lock_guard lock(mutex_);
        held_.emplace_back(&folder, name);
    }
    void Release(const SystemFolder& folder, const std::string& name) {
        const std::lock_guard lock(mutex_);
        std::erase(held_, std::pair(&folder, name));
    }
    // Once every step under way is over: removes every temporary file held,
    // and lets no step begin again.
    void RemoveAll() {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        changed_.wait(lock, [&] { return steps_ == 0; });
        for (const auto& [folder, name] : held_) {
            folder->Remove(name);
        }
        held_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned steps_ = 0;
    bool stopping_ = false;
    std::vector<std::pair<const SystemFolder*, std::string>> held_;
};

HeldTemporaries& Held() {
    static HeldTemporaries held;
    return held;
}

// A step that an interrupt waits for.
class Step {
public:
    Step() { Held().BeginStep(); }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    ~Step() { Held().EndStep(); }
};

// One output on its way: a temporary file in the output folder, removed
// when the owner goes unless it was renamed into place.
class TemporaryOutput {
public:
    explicit TemporaryOutput(const SystemFolder& folder) : folder_(folder) {}
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;
    ~TemporaryOutput() {
        file_.Close();
        if (!name_.empty()) {
            const Step step;
            folder_.Remove(name_);
            Held().Release(folder_, name_);
        }
    }

    [[nodiscard]] bool Create() {
        const Step step;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = NewTemporaryName();
            const SystemFolder::Created created = folder_.CreateNew(name, file_);
            if (created == SystemFolder::Created::Yes) {
                name_ = std::move(name);
                Held().Hold(folder_, name_);
                return true;
            }
            if (created == SystemFolder::Created::No) {
                return false;
            }
        }
        return false;
    }

    [[nodiscard]] bool WriteAndClose(ByteView bytes) { return file_.WriteAll(bytes) && file_.Close(); }

    // Within a Step.
    [[nodiscard]] bool RenameTo(const std::string& name) {
        if (!folder_.Replace(name_, name)) {
            return false;
        }
        Held().Release(folder_, name_);
        name_.clear();
        return true;
    }

private:
    const SystemFolder& folder_;
    std::string name_;  // empty once renamed
    NewFile file_;
};

OutputsWritten Failed(OutputsWritten::Outcome outcome, const OutputFolder& folder, const std::string& name,
                      std::string reason) {
    return {outcome, JoinPath(folder.Path(), name), std::move(reason)};
}

}  // namespace

OutputFolder::OutputFolder(std::string path) : folder_(std::move(path)) {
    if (!folder_.Opened()) {
        openError_ = SystemErrorText();
        return;
    }
    for (const std::string& name : folder_.Names()) {
        const std::optional<unsigned long> maker = MakerOf(name);
        if (maker && *maker != ThisProcess() && ProcessIsGone(*maker)) {
            folder_.Remove(name);
        }
    }
}

OutputsWritten WriteOutputs(OutputFolder& folder, std::span<const NamedOutput> outputs) {
    using Outcome = OutputsWritten::Outcome;
    const SystemFolder& system = folder.Folder();
    if (!folder.Opened()) {
        return Failed(Outcome::CannotCreate, folder, outputs.front().name, folder.OpenError());
    }
    // A folder at an output's name, or a name the folder cannot take, would
    // refuse its rename after the others were placed: known now, nothing is
    // started. Whether each name is free
    // decides what a failed rename takes back.
    std::vector<bool> nameWasFree;
    for (const NamedOutput& output : outputs) {
        const Entry entry = system.EntryAt(output.name);
        if (entry == Entry::Refused) {
            return Failed(Outcome::CannotCreate, folder, output.name, SystemErrorText());
        }
        if (entry == Entry::Folder) {
            return Failed(Outcome::CannotCreate, folder, output.name,
                          std::make_error_code(std::errc::is_a_directory).message());
        }
        nameWasFree.push_back(entry == Entry::Nothing);
    }
    std::vector<std::unique_ptr<TemporaryOutput>> pending;
    for (const NamedOutput& output : outputs) {
        pending.push_back(std::make_unique<TemporaryOutput>(system));
        if (!pending.back()->Create()) {
            return Failed(Outcome::CannotCreate, folder, output.name, SystemErrorText());
        }
        if (!pending.back()->WriteAndClose(output.bytes)) {
            return Failed(Outcome::CannotWrite, folder, output.name, SystemErrorText());
        }
    }
    const Step step;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (!pending[i]->RenameTo(outputs[i].name)) {
            OutputsWritten failed = Failed(Outcome::CannotCreate, folder, outputs[i].name, SystemErrorText());
            for (std::size_t placed = 0; placed < i; ++placed) {
                if (nameWasFree[placed]) {
                    system.Remove(outputs[placed].name);
                }
            }
            return failed;
        }
    }
    return {};
}

void RemoveTemporariesOnInterrupt() {
    WatchForInterrupts([] { Held().RemoveAll(); });
}

std::string MakeFolders(std::string_view path) {
    const std::u8string utf8(path.begin(), path.end());
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(utf8), error);
    if (!error && !std::filesystem::is_directory(std::filesystem::path(utf8), error) && !error) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    return error ? error.message() : std::string();
}

}  // namespace bmpconv::cli
