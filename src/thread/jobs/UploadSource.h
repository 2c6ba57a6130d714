#pragma once
// Message bytes handed to libcurl for an upload (a send, a draft append),
// rewound for a retry.

#include <QByteArray>

#include <curl/curl.h>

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
};

} // namespace jobs
