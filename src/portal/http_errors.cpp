#include "portal/http_errors.h"

namespace trelvik {

std::string http_too_large_message(std::size_t max_body) {
    const std::string size = max_body >= 1024 * 1024 ? std::to_string(max_body / (1024 * 1024)) + " MiB"
                                                     : std::to_string(max_body) + " Bytes";
    return "Antwort zu groß (mehr als " + size + ")";
}

std::string http_timeout_message(std::chrono::milliseconds timeout) {
    return "Zeitüberschreitung: keine vollständige Antwort nach " + std::to_string(timeout.count()) + " ms";
}

std::string certificate_refusal(const QList<QSslError>& errors, const QSslCertificate& peer) {
    static const std::string self_signed = "selbst signiert und nicht vertrauenswürdig";
    static const std::string untrusted_issuer = "ausgestellt von einer nicht vertrauenswürdigen Stelle";
    std::string reason = "nicht prüfbar";
    if (!errors.isEmpty()) {
        const QSslError& first = errors.first();
        switch (first.error()) {
            case QSslError::SelfSignedCertificate:
                reason = self_signed;
                break;
            case QSslError::CertificateUntrusted:
                // Windows' Schannel has no error of its own for a self-signed server certificate: it
                // names the server's own certificate as the untrusted root.
                reason = !peer.isNull() && peer.isSelfSigned() && first.certificate() == peer
                             ? self_signed
                             : untrusted_issuer;
                break;
            case QSslError::SelfSignedCertificateInChain:
            case QSslError::UnableToGetLocalIssuerCertificate:
            case QSslError::UnableToGetIssuerCertificate:
            case QSslError::UnableToVerifyFirstCertificate:
            case QSslError::CertificateRejected:
                reason = untrusted_issuer;
                break;
            case QSslError::HostNameMismatch:
                reason = "ausgestellt für einen anderen Namen als den aufgerufenen";
                break;
            case QSslError::CertificateExpired:
                reason = "abgelaufen";
                break;
            case QSslError::CertificateNotYetValid:
                reason = "noch nicht gültig";
                break;
            case QSslError::CertificateRevoked:
                reason = "widerrufen";
                break;
            case QSslError::NoPeerCertificate:
                reason = "der Server zeigt keines";
                break;
            default:
                // Rarer reasons keep Qt's number, so that they can still be told apart.
                reason = "nicht prüfbar (Zertifikatsfehler " +
                         std::to_string(static_cast<int>(first.error())) + ")";
                break;
        }
    }
    return "Zertifikat abgelehnt: " + reason;
}

std::string network_failure(QNetworkReply::NetworkError error, const std::string& authority,
                            bool answer_started) {
    // Qt's own texts are English; reasons without a German text here keep Qt's number.
    const std::string number = " (Netzwerkfehler " + std::to_string(static_cast<int>(error)) + ")";
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
            return "Verbindung zu " + authority + " fehlgeschlagen: Verbindung abgelehnt";
        case QNetworkReply::HostNotFoundError:
            return "Verbindung zu " + authority + " fehlgeschlagen: Name nicht auflösbar";
        case QNetworkReply::TimeoutError:
            return "Verbindung zu " + authority + " fehlgeschlagen: keine Antwort beim Verbindungsaufbau";
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::ContentReSendError:  // closed before an answer; not sent again
            return answer_started ? "Verbindung vor dem Ende der Antwort geschlossen"
                                  : "Verbindung ohne Antwort geschlossen";
        case QNetworkReply::SslHandshakeFailedError:
            return "TLS-Verbindung zu " + authority +
                   " fehlgeschlagen: Aushandlung der Verschlüsselung gescheitert";
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
            return "Verbindung zu " + authority + " fehlgeschlagen: Netzwerk nicht verfügbar";
        case QNetworkReply::OperationCanceledError:
            return "Anfrage an " + authority + " abgebrochen";
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
            return "Proxy nicht erreichbar" + number;
        case QNetworkReply::ProxyConnectionClosedError:
            return "Proxy hat die Verbindung geschlossen";
        case QNetworkReply::ProxyTimeoutError:
            return "Proxy antwortet nicht";
        case QNetworkReply::ProxyAuthenticationRequiredError:
            return "Proxy verlangt eine Anmeldung";
        case QNetworkReply::ProtocolUnknownError:
            return "Ungültige Adresse: Protokoll nicht unterstützt";
        case QNetworkReply::ProtocolFailure:
        case QNetworkReply::ProtocolInvalidOperationError:
            return "Ungültige HTTP-Antwort" + number;
        default:
            return "Anfrage an " + authority + " fehlgeschlagen" + number;
    }
}

}  // namespace trelvik
