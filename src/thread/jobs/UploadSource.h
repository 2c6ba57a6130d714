#pragma once
// Message bytes handed to libcurl for an upload (a send, a draft append),
// rewound for a retry.

#include <QByteArray>

#include <curl/curl.h>

#include <atomic>
#include <functional>

namespace jobs {

struct UploadSource
{
    const QByteArray* data = nullptr;
    qint64 offset = 0;
    // The user's stop: while bytes are left the transfer ends at the next
    // read, so a mail never reaches its final dot; once every byte is
    // handed over the server's answer is waited for.
    const std::atomic<bool>* stop = nullptr;

    // Makes the handle read its upload from this source, with its size.
    void attachTo(CURL* handle);
    bool allHandedOut() const { return data && offset >= data->size(); }

    static size_t read(char* buffer, size_t size, size_t count, void* userp);
    static int seek(void* userp, curl_off_t offset, int origin);

    // Tests: called in the transfer's thread after every read, with the
    // bytes handed out so far and the total.
    using ReadHook = std::function<void(qint64 handedOut, qint64 total)>;
    static void setReadHookForTests(ReadHook hook);
};

} // namespace jobs
