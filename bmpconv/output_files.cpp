#include "bmpconv/output_files.h"
#include "bmpconv/system_files.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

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

// Whether the name is a temporary file of a process of this machine that
// no longer exists.
bool IsStaleTemporary(const std::string& name) {
    const std::string machinePart = "bmpconv-" + Machine() + "-";
    unsigned long process = 0, count = 0;
    int end = 0;
    return name.starts_with(machinePart) &&
           std::sscanf(name.c_str() + machinePart.size(), "%lu-%lu.tmp%n", &process, &count, &end) == 2 &&
           machinePart.size() + static_cast<std::size_t>(end) == name.size() && name[machinePart.size()] != '-' &&
           process != ThisProcess() && ProcessIsGone(process);
}

// The temporary names the run holds, and the steps an interrupt waits for:
// making a temporary name (so that none is made after the interrupt has
// removed them) and putting a file's outputs in place.
class HeldTemporaries {
public:
    // Waits for good once an interrupt is ending the run.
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
    // Once the steps under way are over: removes every temporary name held,
    // and lets no step begin again.
    void RemoveAll() {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        changed_.wait(lock, [&] { return steps_ == 0; });
        for (const auto& [folder, name] : held_) {
            folder->Remove(name);
        }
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

// A step that an interrupt waits for. Steps never nest.
class Step {
public:
    Step() { Held().BeginStep(); }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    ~Step() { Held().EndStep(); }
};

using Created = SystemFolder::Created;

// One output on its way: a file in the output folder that is not yet at
// its name, gone when the owner goes unless it was put in place. Where the
// system has unnamed files it is one, with no name until it is linked at
// its own (over an earlier file: under a temporary name, then renamed over
// it, so that the replacement is one step); elsewhere it has a temporary
// name from the start.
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
        unnamed_ = folder_.CreateUnnamed(file_);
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

    // Within a Step: over whatever stands at the name.
    [[nodiscard]] bool PlaceOver(const std::string& name) {
        if (unnamed_ && !TakeTemporaryName([&](const std::string& temporary) { return folder_.Link(file_, temporary); })) {
            return false;
        }
        if (!folder_.Replace(name_, name)) {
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
                Held().Hold(folder_, name_);
                return true;
            }
            if (made == Created::No) {
                return false;
            }
        }
        return false;
    }

    void Placed() {
        if (!name_.empty()) {
            Held().Release(folder_, name_);
            name_.clear();
        }
    }

    const SystemFolder& folder_;
    NewFile file_;
    bool unnamed_ = false;
    std::string name_;  // the temporary name, while it has one
};

// The outputs put at free names, removed again unless kept.
class PlacedAtFreeNames {
public:
    explicit PlacedAtFreeNames(const SystemFolder& folder) : folder_(folder) {}
    PlacedAtFreeNames(const PlacedAtFreeNames&) = delete;
    PlacedAtFreeNames& operator=(const PlacedAtFreeNames&) = delete;
    ~PlacedAtFreeNames() {
        for (const std::string* name : names_) {
            folder_.Remove(*name);
        }
    }
    void Add(const std::string& name) { names_.push_back(&name); }
    void Keep() { names_.clear(); }

private:
    const SystemFolder& folder_;
    std::vector<const std::string*> names_;
};

}  // namespace

OutputFolder::OutputFolder(std::string path) : folder_(std::move(path)) {
    if (!folder_.Opened()) {
        openError_ = SystemErrorText();
        return;
    }
    for (const std::string& name : folder_.Names()) {
        if (IsStaleTemporary(name)) {
            folder_.Remove(name);
        }
    }
}

OutputsWritten WriteOutputs(OutputFolder& folder, std::span<const NamedOutput> outputs) {
    using Outcome = OutputsWritten::Outcome;
    const auto failed = [&](Outcome outcome, const std::string& name, std::string reason) {
        return OutputsWritten{outcome, JoinPath(folder.Path(), name), std::move(reason)};
    };
    if (!folder.Opened()) {
        return failed(Outcome::CannotCreate, outputs.front().name, folder.OpenError());
    }
    const SystemFolder& system = folder.Folder();
    std::vector<std::unique_ptr<TemporaryOutput>> pending;
    for (const NamedOutput& output : outputs) {
        pending.push_back(std::make_unique<TemporaryOutput>(system));
        if (!pending.back()->Create()) {
            return failed(Outcome::CannotCreate, output.name, SystemErrorText());
        }
        if (!pending.back()->Write(output.bytes)) {
            return failed(Outcome::CannotWrite, output.name, SystemErrorText());
        }
    }
    // First every output whose name is free, then those that replace an
    // earlier file, once no name that refuses it is left: until then a
    // failure takes back what was placed and changes nothing.
    const Step step;
    PlacedAtFreeNames placed(system);
    std::vector<std::size_t> overEarlier;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const Created atFreeName = pending[i]->PlaceAtFreeName(outputs[i].name);
        if (atFreeName == Created::No) {
            return failed(Outcome::CannotCreate, outputs[i].name, SystemErrorText());
        }
        if (atFreeName == Created::Yes) {
            placed.Add(outputs[i].name);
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
    placed.Keep();
    return {};
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    if (folder.empty() || folder == ".") {
        return std::string(name);
    }
    const bool separated = folder.back() == '/' || folder.back() == '\\';
    return std::string(folder) + (separated ? "" : "/") + std::string(name);
}

void RemoveTemporariesOnInterrupt() {
    WatchForInterrupts([] { Held().RemoveAll(); });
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
