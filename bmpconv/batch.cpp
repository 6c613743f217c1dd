#include "bmpconv/batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "bmpconv/fault_text.h"
#include "bmpconv/system_files.h"
#include "core/messages.h"

namespace bmpconv::cli {

std::string ConvertFile(const std::string& path, const BatchRequest& request, OutputFolder& folder) {
    LoadedSource source = LoadSource(path);
    if (source.load.outcome == LoadOutcome::FileError) {
        return WithFound(messages::kFileError, source.reason);
    }
    if (source.load.outcome == LoadOutcome::NotOpened) {
        return WithFound(messages::kNoSourceFile, source.reason);
    }
    const std::string baseName = request.baseName.empty() ? BaseNameOf(path) : request.baseName;
    const FileOutcome outcome = ConvertSource(std::move(source.load.bytes), baseName, request.choice);
    if (!outcome.Converted()) {
        return outcome.fault;
    }
    std::vector<NamedOutput> outputs;
    for (const NamedData& output : outcome.outputs) {
        outputs.push_back({output.name, output.data.Produced()});
    }
    const OutputsWritten written = WriteOutputs(folder, outputs);
    const std::string shownPath = Shown(written.path);
    switch (written.outcome) {
        case OutputsWritten::Outcome::All:
            return {};
        case OutputsWritten::Outcome::CannotWrite:
            return WithFound(WithoutReturn(messages::kCannotWriteFile) + " " + shownPath, written.reason);
        case OutputsWritten::Outcome::CannotCreate:
            break;
    }
    return WithFound(WithoutReturn(messages::kCannotCreateFile) + " " + shownPath, written.reason);
}

namespace {

// The messages of the files, each filled in by the job that converts the
// file and taken in file order by the thread that prints them.
class Results {
public:
    explicit Results(std::size_t count) : faults_(count) {}

    void Put(std::size_t index, std::string fault) {
        bool awaited = false;
        {
            const std::lock_guard lock(mutex_);
            faults_[index] = std::move(fault);
            awaited = index == awaited_;
        }
        // Only the file the printing thread waits for wakes it: most files
        // are done before their turn comes.
        if (awaited) {
            ready_.notify_one();
        }
    }

    // Waits until the file's job is done; its fault, empty when converted.
    std::string Take(std::size_t index) {
        std::unique_lock lock(mutex_);
        awaited_ = index;
        ready_.wait(lock, [&] { return faults_[index].has_value(); });
        awaited_ = kNone;
        std::string fault = std::move(*faults_[index]);
        faults_[index] = std::string();
        return fault;
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::optional<std::string>> faults_;
    std::size_t awaited_ = kNone;  // the file the printing thread waits for
};

std::size_t JobsWithinHandleLimit(std::size_t jobs) {
    // A job holds its source open, and then its outputs (three at most)
    // until they are in place. A few are left for the rest of the process.
    constexpr std::size_t kHandlesPerJob = 3, kHandlesBeside = 2;
    const std::size_t free = FreeFileHandles();
    const std::size_t allowed = free > kHandlesBeside ? (free - kHandlesBeside) / kHandlesPerJob : 0;
    return std::clamp<std::size_t>(allowed, 1, jobs);
}

}  // namespace

int RunBatch(const BatchRequest& request, std::FILE* errors) {
    const std::size_t count = request.files.size();
    Results results(count);
    OutputFolder folder(request.outputFolder);
    RemoveTemporariesOnInterrupt();
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t index = next++; index < count; index = next++) {
            // Every fault is a value; memory that a library or a container
            // cannot get (or a size no container takes) is the last that
            // could throw, and it is this file's fault alone.
            std::string fault;
            try {
                fault = ConvertFile(request.files[index], request, folder);
            } catch (const std::bad_alloc&) {
                fault = WithoutReturn(messages::kNoWorkBuffer);
            } catch (const std::length_error&) {
                fault = WithoutReturn(messages::kNoWorkBuffer);
            }
            results.Put(index, std::move(fault));
        }
    };
    const std::size_t jobs = JobsWithinHandleLimit(std::clamp<std::size_t>(request.jobs, 1, std::max<std::size_t>(count, 1)));
    std::vector<std::jthread> workers;
    workers.reserve(jobs);
    for (std::size_t i = 0; i < jobs; ++i) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the system has no more threads: the jobs started so far share the files
        }
    }
    if (workers.empty()) {
        work();
    }
    int status = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const std::string fault = results.Take(index);
        if (!fault.empty()) {
            std::fprintf(errors, "bmpconv: %s: %s\n", Shown(request.files[index]).c_str(), fault.c_str());
            status = 1;
        }
    }
    return status;
}

}  // namespace bmpconv::cli
