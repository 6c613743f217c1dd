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

#include "core/messages.h"

namespace bmpconv::cli {

std::string ConvertFile(const std::string& path, const BatchRequest& request, OutputFolder& folder) {
    SourceLoad load = LoadSource(path);
    if (load.outcome == LoadOutcome::FileError) {
        return WithoutReturn(messages::kFileError);
    }
    if (load.outcome == LoadOutcome::NotOpened) {
        return WithoutReturn(messages::kNoSourceFile);
    }
    const FileOutcome outcome =
        ConvertSource(std::move(load.bytes), BaseNameOf(path), request.choice);
    if (!outcome.Converted()) {
        return outcome.fault;
    }
    std::vector<NamedOutput> outputs;
    for (const NamedData& output : outcome.outputs) {
        outputs.push_back({output.name, output.data.Produced()});
    }
    switch (WriteOutputs(folder, outputs)) {
        case OutputsWritten::All:
            return {};
        case OutputsWritten::CannotWrite:
            return WithoutReturn(messages::kCannotWriteFile);
        case OutputsWritten::CannotCreate:
            break;
    }
    return WithoutReturn(messages::kCannotCreateFile);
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

}  // namespace

int RunBatch(const BatchRequest& request, std::FILE* errors) {
    const std::size_t count = request.files.size();
    Results results(count);
    OutputFolder folder(request.outputFolder, count);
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
    const std::size_t jobs = std::clamp<std::size_t>(request.jobs, 1, std::max<std::size_t>(count, 1));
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
            std::fprintf(errors, "bmpconv: %s: %s\n", request.files[index].c_str(), fault.c_str());
            status = 1;
        }
    }
    return status;
}

}  // namespace bmpconv::cli
