// Feeds arbitrary bytes to the bitmap texture's file loading, as a file of one of the formats
// OpenImageIO reads (the first byte picks the extension): the header check, the pixels and
// their summed-area table, and mip-mapped lookups through the texture system. A file that
// cannot be shown must be refused with a reason; a crash, a hang or a leak is a find.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "host/image_files.h"

namespace {

std::string folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/tmp/fuzz_image_file_XXXXXX";
    if (!mkdtemp(name)) {
        std::perror("fuzz_image_file: mkdtemp");
        std::exit(1);
    }
    folder = name;
    // Small enough that a declared size within it never exhausts the fuzzer's memory.
    setImagePixelLimit(uint64_t(1) << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const extensions[] = {".png", ".jpg", ".tif", ".exr", ".hdr", ".dds",
                                             ".bmp", ".tga", ".psd", ".gif", ".ppm", ".tx"};
    if (size < 1) return 0;
    const std::string path =
        folder + "/image" + extensions[data[0] % (sizeof extensions / sizeof extensions[0])];
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    {
        ImageFile file(path);
        if (file.usable()) {
            file.pixels();
            file.summedArea();
            AColor c;
            file.filtered(0.5f, 0.5f, 0.1f, 0.1f, true, true, c);
            file.filtered(0.01f, 0.99f, 0.001f, 0.002f, false, false, c);
        }
        if (!file.usable() && file.error().empty()) {
            std::fprintf(stderr, "fuzz_image_file: %s refused without a reason\n", path.c_str());
            std::abort();
        }
    }
    ::unlink(path.c_str());
    return 0;
}
