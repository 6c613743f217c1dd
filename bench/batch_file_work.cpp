// bmpconv's file work for a batch with no conversion: each file loaded, a
// data file of the picture's size and a 512-byte palette file put in place
// through the same output step, with the same number of jobs. The floor
// that no batch conversion of these files on this machine can go below.
//
// Usage: batch_file_work JOBS OUTPUT_FOLDER SOURCE.bmp...
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bmpconv/output_files.h"
#include "bmpconv/system_files.h"
#include "core/buffer.h"
#include "core/source_bitmap.h"

namespace {

using namespace bmpconv;

bool FileWork(const std::string& path, cli::OutputFolder& folder, std::size_t index) {
    cli::LoadedSource source = cli::LoadSource(path);
    if (source.load.outcome != LoadOutcome::Loaded) {
        return false;
    }
    SourceImage image;
    image.fileBytes = std::move(source.load.bytes);
    if (CheckSourceImage(image)) {
        return false;
    }
    std::optional<ByteBuffer> destination = MakeZeroedBuffer(PixelCount(image.width, image.height));
    if (!destination) {
        return false;
    }
    const std::string name = std::to_string(index);
    const std::vector<cli::NamedOutput> outputs{{name + "_bitplanes.bin", *destination},
                                           {name + "_12bit_palette.bin", ByteView(*destination).first(512)}};
    return cli::WriteOutputs(folder, outputs).outcome == cli::OutputsWritten::Outcome::All;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: batch_file_work JOBS OUTPUT_FOLDER SOURCE.bmp...\n");
        return 2;
    }
    const unsigned jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[1])));
    const std::vector<std::string> files(argv + 3, argv + argc);
    cli::OutputFolder folder(argv[2]);
    cli::KeepFreedMemoryForReuse();  // as bmpconv does
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::jthread> workers;
    for (unsigned i = 0; i < jobs; ++i) {
        workers.emplace_back([&] {
            for (std::size_t index = next++; index < files.size(); index = next++) {
                if (!FileWork(files[index], folder, index)) {
                    failed = true;
                }
            }
        });
    }
    workers.clear();
    return failed ? 1 : 0;
}
