/*
 * Hands a byte array to libcurl piece by piece. attachTo registers read and seek with this object
 * as their user pointer, and both work on its shared offset, so the object and its bytes must stay
 * in place while the handle may transfer.
 */
#include "thread/jobs/UploadSource.h"

#include <QtGlobal>

#include <cstring>

namespace jobs {

void UploadSource::attachTo(CURL* handle)
{
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &UploadSource::read);
    curl_easy_setopt(handle, CURLOPT_READDATA, this);
    curl_easy_setopt(handle, CURLOPT_SEEKFUNCTION, &UploadSource::seek);
    curl_easy_setopt(handle, CURLOPT_SEEKDATA, this);
    // data must be set before this call, since the size announced here is read from it.
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(data->size()));
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
}

size_t UploadSource::read(char* buffer, size_t size, size_t count, void* userp)
{
    auto* src = static_cast<UploadSource*>(userp);
    // The last piece is cut to what is left: with 10 bytes, offset 8 and room for 16, n is 2, and
    // the next call returns 0, which tells libcurl the upload has ended.
    const qint64 n = qMin(qint64(size * count), src->data->size() - src->offset);
    if (n <= 0)
        return 0;
    std::memcpy(buffer, src->data->constData() + src->offset, size_t(n));
    src->offset += n;
    return size_t(n);
}

int UploadSource::seek(void* userp, curl_off_t offset, int origin)
{
    auto* src = static_cast<UploadSource*>(userp);
    if (origin != SEEK_SET || offset < 0 || offset > src->data->size())
        return CURL_SEEKFUNC_CANTSEEK;
    src->offset = qint64(offset);
    return CURL_SEEKFUNC_OK;
}

} // namespace jobs
