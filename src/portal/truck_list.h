#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/config.h"

namespace trelvik {

struct HttpResponse;

struct TruckList {
    std::vector<Json> trucks;  // records only, at most the limit given
    std::size_t skipped = 0;   // entries that were no records
    std::size_t dropped = 0;   // records beyond the limit
};

// Reads the truck-list answer: an error status or a body that is no JSON object throws
// trelvik::Error; a missing or null "trucks" is an empty fleet.
TruckList read_truck_list(const HttpResponse& response, std::size_t max_trucks);

}  // namespace trelvik
