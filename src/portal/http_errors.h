#pragma once

#include <QList>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslError>

#include <chrono>
#include <cstddef>
#include <string>

namespace trelvik {

// The German texts of the HTTP client's failures. Qt's own texts are English; the log and the
// message boxes name each reason in German.

std::string http_too_large_message(std::size_t max_body);
std::string http_timeout_message(std::chrono::milliseconds timeout);

// "Zertifikat abgelehnt: " and the reason of the first error. peer is the server's own certificate,
// null where the handshake did not get that far.
std::string certificate_refusal(const QList<QSslError>& errors, const QSslCertificate& peer);

// A request that ended without an answer. authority is "host:port"; answer_started tells whether the
// status line had arrived.
std::string network_failure(QNetworkReply::NetworkError error, const std::string& authority,
                            bool answer_started);

}  // namespace trelvik
