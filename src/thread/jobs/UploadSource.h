#pragma once
// Message bytes handed to libcurl for an upload (a send, a draft append),
// rewound for a retry.

#include <QByteArray>

#include <curl/curl.h>

#include <functional>

namespace jobs {

struct UploadSource
{
    const QByteArray* data = nullptr;
    qint64 offset = 0;

    // Makes the handle read its upload from this source, with its size.
    void attachTo(CURL* handle);
    bool allHandedOut() const { return data && offset >= data->size(); }

    static size_t read(char* buffer, size_t size, size_t count, void* userp);
    static int seek(void* userp, curl_off_t offset, int origin);

    // Tests: called in the transfer's thread after every read, with the
    // bytes handed out so far and the total; `end` for the read that ends
    // the data (every byte before it has gone out).
    using ReadHook = std::function<void(qint64 handedOut, qint64 total, bool end)>;
    static void setReadHookForTests(ReadHook hook);
};

} // namespace jobs
