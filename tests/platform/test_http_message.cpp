#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"
#include "platform/http.h"

namespace trelvik::platform {
namespace {

TEST(HttpUrlParser, TakesHttpAndHttpsAddressesApart) {
    struct Case {
        const char* url;
        bool secure;
        const char* host;
        int port;
        const char* host_header;
        const char* target;
        bool ip;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8765/api/x?y=1#teil", false, "127.0.0.1", 8765, "127.0.0.1:8765", "/api/x?y=1", true},
        {"HTTPS://Portal.example.de", true, "Portal.example.de", 443, "Portal.example.de", "/", false},
        {"http://h.de:80/", false, "h.de", 80, "h.de", "/", false},
        {"https://h.de:80/", true, "h.de", 80, "h.de:80", "/", false},
        {"https://[::1]:8443/a", true, "::1", 8443, "[::1]:8443", "/a", true},
        {"http://h.de?x=1", false, "h.de", 80, "h.de", "/?x=1", false},
        {"http://bilder.h.de/Lkw_\xC3\xA4.png", false, "bilder.h.de", 80, "bilder.h.de", "/Lkw_%C3%A4.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const HttpUrl url = parse_http_url(c.url);
        EXPECT_EQ(url.secure, c.secure);
        EXPECT_EQ(url.host, c.host);
        EXPECT_EQ(url.port, c.port);
        EXPECT_EQ(url.host_header, c.host_header);
        EXPECT_EQ(url.target, c.target);
        EXPECT_EQ(url.host_is_ip, c.ip);
    }
}

TEST(HttpUrlParser, RefusesWhatIsNoPlainWebAddress) {
    const char* refused[] = {
        "ftp://h.de/",          "file:///etc/hostname", "h.de/x",           "http://user:pw@h.de/",
        "http://h.de:0/",       "http://h.de:70000/",   "http://h.de:8a/",  "http://h de/",
        "http://h.de/a\r\nX: y", "http://[::1/",        "http:///x",        "http://h.de/\x7f",
        "http://[::1]x/",       "http://h%41.de/",
    };
    for (const char* url : refused) {
        EXPECT_THROW(parse_http_url(url), Error) << url;
    }
}

struct Read {
    long status = 0;
    std::string body;
};

// Feeds the answer whole or one byte at a time, then reports the end of the connection.
Read read_answer(const std::string& bytes, std::size_t max_body, bool byte_by_byte) {
    HttpResponseReader reader(max_body);
    bool done = false;
    if (byte_by_byte) {
        for (std::size_t i = 0; i < bytes.size() && !done; ++i) done = reader.feed(&bytes[i], 1);
    } else {
        done = reader.feed(bytes.data(), bytes.size());
    }
    if (!done) reader.finish_at_close();
    return {reader.status(), reader.body()};
}

TEST(HttpResponseReader, ReadsEachWayOfFramingABody) {
    struct Case {
        const char* name;
        std::string bytes;
        long status;
        const char* body;
    };
    const Case cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhallo", 200, "hallo"},
        {"bytes after the body", "HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\nokNICHT", 200, "ok"},
        {"chunked with extension and trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n4;x=1\r\nhall\r\n1\r\no\r\n0\r\nX-T: 1\r\n\r\n",
         200, "hallo"},
        {"until the connection ends", "HTTP/1.0 404 Not Found\r\n\r\nweg", 404, "weg"},
        {"interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok",
         201, "ok"},
        {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", 200, "ok"},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", 204, ""},
        {"no reason phrase", "HTTP/1.1 301\r\nLocation: ftp://x/\r\nContent-Length: 0\r\n\r\n", 301, ""},
    };
    for (const Case& c : cases) {
        for (bool byte_by_byte : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byte_by_byte ? ", byte by byte" : ", whole"));
            const Read read = read_answer(c.bytes, 1000, byte_by_byte);
            EXPECT_EQ(read.status, c.status);
            EXPECT_EQ(read.body, c.body);
        }
    }
}

TEST(HttpResponseReader, RefusesMissingCutMalformedAndOversizedAnswers) {
    const std::string head = "HTTP/1.1 200 OK\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        const char* message_part;
    };
    const Case cases[] = {
        {"nothing", "", "Verbindung ohne Antwort geschlossen"},
        {"cut head", head + "Content-Le", "vor dem Ende der Antwort"},
        {"cut body", head + "Content-Length: 10\r\n\r\nkurz", "vor dem Ende der Antwort"},
        {"cut chunk", head + "Transfer-Encoding: chunked\r\n\r\n5\r\nab", "vor dem Ende der Antwort"},
        {"no status line", "SSH-2.0-OpenSSH_9.2\r\n\r\n", "keine Statuszeile"},
        {"status below 100", "HTTP/1.1 099 OK\r\n\r\n", "ungültiger Status 099"},
        {"negative length", head + "Content-Length: -1\r\n\r\n", "Content-Length"},
        {"two lengths", head + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab", "Content-Length"},
        {"bad chunk size", head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", "Chunk-Größe"},
        {"chunk without line end", head + "Transfer-Encoding: chunked\r\n\r\n1\r\nabc\r\n", "Zeilenende"},
        {"protocol switch", "HTTP/1.1 101 Switching Protocols\r\n\r\n", "Protokollwechsel"},
        {"endless head", head + "X: " + std::string(70 * 1024, 'a'), "Kopf zu groß"},
        {"length over the cap", head + "Content-Length: 1001\r\n\r\n", "Antwort zu groß (mehr als 1000 Bytes)"},
        {"chunks over the cap", head + "Transfer-Encoding: chunked\r\n\r\n3e8\r\n" + std::string(1000, 'x') + "\r\n1\r\n",
         "Antwort zu groß"},
        {"unframed body over the cap", head + "\r\n" + std::string(1001, 'x'), "Antwort zu groß"},
    };
    for (const Case& c : cases) {
        for (bool byte_by_byte : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byte_by_byte ? ", byte by byte" : ", whole"));
            try {
                const Read read = read_answer(c.bytes, 1000, byte_by_byte);
                ADD_FAILURE() << "read as " << read.status << " with " << read.body.size() << " bytes";
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
            }
        }
    }
}

}  // namespace
}  // namespace trelvik::platform
