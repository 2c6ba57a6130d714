// The floor of a POP3 receive over libcurl: one easy handle, one connection,
// the receiver's command sequence (LIST, UIDL, then RETR of every mail,
// newest first), each reply into one reused buffer that is then dropped.
// No parse, no store, no Qt.
//
//   bench_popCurlFloor HOST PORT USER PASSWORD CA-FILE
//
// Prints "FLOOR seconds mails bytes" and exits 0 when every RETR succeeded.

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Buffer
{
    std::vector<char> bytes;
    size_t size = 0;
};

size_t append(void* data, size_t size, size_t count, void* user)
{
    auto* b = static_cast<Buffer*>(user);
    const size_t n = size * count;
    if (b->size + n > b->bytes.size())
        b->bytes.resize((b->size + n) * 2);
    std::memcpy(b->bytes.data() + b->size, data, n);
    b->size += n;
    return n;
}

bool perform(CURL* h, const std::string& url, const char* request, Buffer& reply)
{
    reply.size = 0;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request);
    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        std::fprintf(stderr, "%s %s: %s\n", url.c_str(), request ? request : "RETR", curl_easy_strerror(rc));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s HOST PORT USER PASSWORD CA-FILE\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    curl_global_init(CURL_GLOBAL_ALL);
    CURL* h = curl_easy_init();
    if (!h)
        return 1;
    const std::string base = std::string("pop3s://") + argv[1] + ":" + argv[2];
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "pop3,pop3s");
    curl_easy_setopt(h, CURLOPT_USERNAME, argv[3]);
    curl_easy_setopt(h, CURLOPT_PASSWORD, argv[4]);
    curl_easy_setopt(h, CURLOPT_CAINFO, argv[5]);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    Buffer reply;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);

    if (!perform(h, base + "/", "LIST", reply))
        return 1;
    // One "n size" line per mail after nothing else: the count is the line count.
    int mails = 0;
    for (size_t i = 0; i < reply.size; ++i)
        mails += reply.bytes[i] == '\n';
    if (!perform(h, base + "/", "UIDL", reply))
        return 1;
    long long bytes = 0;
    for (int n = mails; n >= 1; --n) {
        if (!perform(h, base + "/" + std::to_string(n), nullptr, reply))
            return 1;
        bytes += (long long)reply.size;
    }
    curl_easy_cleanup(h);
    curl_global_cleanup();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("FLOOR %.6f %d %lld\n", seconds, mails, bytes);
    return 0;
}
