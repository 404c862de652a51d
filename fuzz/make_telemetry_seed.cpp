// Writes the telemetry target's seeds: blocks as the plugin writes them, in fuzz_telemetry's input
// form (a mode byte, then the block without its trailing zeros, which that mode pads back).
//   make_telemetry_seed <folder>

#include <cstddef>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "telemetry/telemetry_layout.h"

namespace {

void write_seed(const std::string& path, const trelvik::TelemetrySample& sample) {
    std::vector<unsigned char> block(trelvik::TELEMETRY_BLOCK_SIZE, 0);
    trelvik::encode_telemetry_block(sample, block);
    std::size_t used = block.size();
    while (used > 0 && block[used - 1] == 0) --used;
    std::ofstream out(path, std::ios::binary);
    out.put(static_cast<char>(0x01));  // full size, zero padding, revision as written
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(used));
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_telemetry_seed <folder>\n";
        return 2;
    }
    const std::string folder = argv[1];

    trelvik::TelemetrySample on_job;
    on_job.game = 1;
    on_job.scale = 19;
    on_job.speed = 23.61;
    on_job.plannedDistanceKm = 612;
    on_job.routeDistance = 587340.5;
    on_job.routeTime = 21480;
    on_job.onJob = true;
    on_job.citySrc = "Düsseldorf";
    on_job.cityDst = "Győr";
    on_job.cargo = "Gekühlte Lebensmittel";
    on_job.coordinateX = -31520.25;
    on_job.coordinateY = 10874.0625;
    write_seed(folder + "/ets2_on_job", on_job);

    trelvik::TelemetrySample free_drive;
    free_drive.game = 2;
    free_drive.scale = 20;
    free_drive.speed = -2.5;
    free_drive.coordinateX = 102345.5;
    free_drive.coordinateY = -8731.75;
    write_seed(folder + "/ats_free_drive", free_drive);
    return 0;
}
