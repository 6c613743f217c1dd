#include "bmpconv/output_files.h"

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "bmpconv/system_files.h"

namespace bmpconv::cli {

namespace {

const std::string& Machine() {
    static const std::string machine = ThisMachine();
    return machine;
}

std::string NewTemporaryName() {
    static std::atomic<unsigned long> count{0};
    return "bmpconv-" + Machine() + "-" + std::to_string(ThisProcess()) + "-" + std::to_string(count++) + ".tmp";
}

// A temporary file of a process of this machine that no longer exists.
bool IsStaleTemporary(const std::string& name) {
    const std::string ours = "bmpconv-" + Machine() + "-";
    unsigned long process = 0, count = 0;
    int end = 0;
    return name.starts_with(ours) && std::isdigit(static_cast<unsigned char>(name[ours.size()])) &&
           std::sscanf(name.c_str() + ours.size(), "%lu-%lu.tmp%n", &process, &count, &end) == 2 &&
           ours.size() + static_cast<std::size_t>(end) == name.size() && process != ThisProcess() &&
           ProcessIsGone(process);
}

// The temporary names the run holds, and how many steps are under way
// that an interrupt waits for.
struct RunState {
    std::mutex mutex;
    std::condition_variable changed;
    unsigned steps = 0;
    bool interrupted = false;
    std::vector<std::pair<const SystemFolder*, std::string>> held;
};

RunState& Run() {
    static RunState run;
    return run;
}

// A step that an interrupt lets finish before it removes the temporary
// names: making one (so that none is made after), and putting a file's
// outputs in place. Once interrupted, no step begins. Steps never nest.
class Step {
public:
    Step() {
        std::unique_lock lock(Run().mutex);
        Run().changed.wait(lock, [] { return !Run().interrupted; });
        ++Run().steps;
    }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    ~Step() {
        const std::lock_guard lock(Run().mutex);
        --Run().steps;
        Run().changed.notify_all();
    }
    static void Hold(const SystemFolder& folder, const std::string& name) {
        const std::lock_guard lock(Run().mutex);
        Run().held.emplace_back(&folder, name);
    }
    static void Release(const SystemFolder& folder, const std::string& name) {
        const std::lock_guard lock(Run().mutex);
        std::erase(Run().held, std::pair(&folder, name));
    }
};

using Created = SystemFolder::Created;

// One output on its way: a file in the output folder that is not yet at
// its name, gone when the owner goes unless it was put in place. Where the
// system has unnamed files it is one until it is linked at its name (over
// an earlier file: at a temporary name, then renamed over it in one step);
// elsewhere it has a temporary name from the start.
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
            Step::Release(folder_, name_);
        }
    }

    // Unnamed only at a name that was free: a batch over earlier outputs
    // takes half the time with temporary names made before the writing.
    [[nodiscard]] bool Create(bool nameTaken) {
        unnamed_ = !nameTaken && folder_.CreateUnnamed(file_);
        if (unnamed_) {
            return true;
        }
        const Step step;
        return TakeTemporaryName([&](const std::string& name) { return folder_.CreateNew(name, file_); });
    }

    // An unnamed file stays open until it is linked.
    [[nodiscard]] bool Write(ByteView bytes) { return file_.WriteAll(bytes) && (unnamed_ || file_.Close()); }

    // Within a Step: only if nothing stands at the name.
    [[nodiscard]] Created PlaceAtFreeName(const std::string& name) {
        const Created placed = unnamed_ ? folder_.Link(file_, name) : folder_.RenameToFreeName(name_, name);
        if (placed == Created::Yes) {
            Placed();
        }
        return placed;
    }

    // Within a Step: over what stands at the name.
    [[nodiscard]] bool PlaceOver(const std::string& name) {
        const bool named = !unnamed_ || TakeTemporaryName([&](const std::string& temporary) {
            return folder_.Link(file_, temporary);
        });
        if (!named || !folder_.Replace(name_, name)) {
            return false;
        }
        Placed();
        return true;
    }

private:
    // Makes the file at a fresh temporary name, held for an interrupt to
    // remove. Within a Step.
    template <typename MakeAt>
    [[nodiscard]] bool TakeTemporaryName(MakeAt makeAt) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = NewTemporaryName();
            const Created made = makeAt(name);
            if (made == Created::Yes) {
                name_ = std::move(name);
                Step::Hold(folder_, name_);
            }
            if (made != Created::NameTaken) {
                return made == Created::Yes;
            }
        }
        return false;
    }

    void Placed() {
        if (!name_.empty()) {
            Step::Release(folder_, std::exchange(name_, {}));
        }
    }

    const SystemFolder& folder_;
    NewFile file_;
    bool unnamed_ = false;
    std::string name_;  // the temporary name, while it has one
};

}  // namespace

OutputFolder::OutputFolder(std::string path) : folder_(std::move(path)) {
    if (!folder_.Opened()) {
        openError_ = SystemErrorText();
    }
    for (std::string& name : folder_.Names()) {
        if (IsStaleTemporary(name)) {
            folder_.Remove(name);
        } else {
            namesAtStart_.insert(std::move(name));
        }
    }
}

OutputsWritten WriteOutputs(OutputFolder& folder, std::span<const NamedOutput> outputs) {
    using Outcome = OutputsWritten::Outcome;
    std::vector<const std::string*> placedAtFreeNames;
    const SystemFolder& system = folder.Folder();
    const auto failed = [&](Outcome outcome, const std::string& name, std::string reason) {
        for (const std::string* placed : placedAtFreeNames) {
            system.Remove(*placed);
        }
        return OutputsWritten{outcome, JoinPath(folder.Path(), name), std::move(reason)};
    };
    if (!folder.Opened()) {
        return failed(Outcome::CannotCreate, outputs.front().name, folder.OpenError());
    }
    std::vector<std::unique_ptr<TemporaryOutput>> pending;
    for (const NamedOutput& output : outputs) {
        pending.push_back(std::make_unique<TemporaryOutput>(system));
        if (!pending.back()->Create(folder.NamesAtStart().contains(output.name))) {
            return failed(Outcome::CannotCreate, output.name, SystemErrorText());
        }
        if (!pending.back()->Write(output.bytes)) {
            return failed(Outcome::CannotWrite, output.name, SystemErrorText());
        }
    }
    // First every output whose name is free, then those that replace an
    // earlier file once no name is left that refuses its output: until
    // then a failure takes back what was placed and changes nothing.
    const Step step;
    std::vector<std::size_t> overEarlier;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const Created atFreeName = pending[i]->PlaceAtFreeName(outputs[i].name);
        if (atFreeName == Created::No) {
            return failed(Outcome::CannotCreate, outputs[i].name, SystemErrorText());
        }
        if (atFreeName == Created::Yes) {
            placedAtFreeNames.push_back(&outputs[i].name);
        } else {
            overEarlier.push_back(i);
        }
    }
    for (const std::size_t i : overEarlier) {
        if (system.IsFolder(outputs[i].name)) {
            return failed(Outcome::CannotCreate, outputs[i].name,
                          std::make_error_code(std::errc::is_a_directory).message());
        }
    }
    for (const std::size_t i : overEarlier) {
        if (!pending[i]->PlaceOver(outputs[i].name)) {
            return failed(Outcome::CannotCreate, outputs[i].name, SystemErrorText());
        }
    }
    return {};
}

void RemoveTemporariesOnInterrupt() {
    WatchForInterrupts([] {
        std::unique_lock lock(Run().mutex);
        Run().interrupted = true;
        Run().changed.wait(lock, [] { return Run().steps == 0; });
        for (const auto& [folder, name] : Run().held) {
            folder->Remove(name);
        }
    });
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    if (folder.empty() || folder == ".") {
        return std::string(name);
    }
    const bool separated = folder.back() == '/' || folder.back() == '\\';
    return std::string(folder) + (separated ? "" : "/") + std::string(name);
}

std::string MakeFolders(std::string_view path) {
    const std::filesystem::path folder(std::u8string(path.begin(), path.end()));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error && !std::filesystem::is_directory(folder, error) && !error) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    return error ? error.message() : std::string();
}

}  // namespace bmpconv::cli
