#pragma once

#include <QImage>

#include <cstddef>
#include <functional>
#include <string>

#include "ui/ui_fetch.h"

namespace trelvik {

enum class StatusRule {
    any_status,          // whatever body decodes as a picture is taken
    error_status_fails,  // an answer of 400 to 599 is a failure
};

// Makes the decoded picture what the caller shows (scaling it, say); runs on a background task, so
// it touches nothing but the picture. Throws Error with the reason when it cannot.
using PictureShape = std::function<QImage(const QImage&)>;

// Loads a picture from an http or https address (at most 5 s and max_bytes of body), decodes it
// into 32 bits per pixel, premultiplied where it has alpha, ready for smooth scaling, and shapes
// it, as fetch_and_read does: `done` runs on the UI thread, before this returns where other schemes
// are refused without a request.
void fetch_picture(const std::string& url, std::size_t max_bytes, StatusRule rule, PictureShape shape,
                   std::function<void(const Fetched<QImage>&)> done);

}  // namespace trelvik
