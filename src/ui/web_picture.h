#pragma once

#include <QImage>

#include <cstddef>
#include <string>

namespace trelvik {

enum class StatusRule {
    any_status,          // whatever body decodes as a picture is taken
    error_status_fails,  // an answer of 400 to 599 is a failure
};

// Loads a picture from an http or https address (at most 5 s and max_bytes of body) and decodes
// it into 32 bits per pixel, premultiplied where it has alpha, ready for smooth scaling. Throws
// Error with the reason; other schemes are refused before any request.
QImage fetch_picture(const std::string& url, std::size_t max_bytes, StatusRule rule);

}  // namespace trelvik
