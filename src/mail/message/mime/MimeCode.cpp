/*
 * Classifies bytes and charsets, supplies the copying codec that other transfer codecs derive
 * from, and turns names into codec and body part objects. Look-ups go through one process-wide set
 * of lists guarded by a read-write lock; a name without an entry, or a factory that returns null,
 * ends in a plain base object, so callers get an object either way. The folding switch is kept per
 * thread outside that lock and is consulted before the transfer list. A codec is used in the order
 * setInput(), output(), isComplete(), since each output call overwrites the completeness flag.
 */
#include "mail/message/mime/MimeCode.h"

#include "mail/message/mime/Mime.h"

#include <QReadWriteLock>
#include <QVector>

#include <climits>
#include <cstring>

namespace mimechar {

bool isSpecial(unsigned char c)
{
    switch (c) {
    case '(': case ')': case ',': case '.': case ':': case ';': case '<':
    case '=': case '>': case '@': case '[': case '\\': case ']': case '"':
        return true;
    default:
        return false;
    }
}

// Unknown and empty charset names count as single-byte, so their text may be split after any byte.
// The older GB names share the GB18030 rules, whose two-byte form covers them.
CharsetKind charsetKind(const QByteArray& charset)
{
    const QByteArray l = charset.trimmed().toLower();
    if (l == "utf-8" || l == "utf8")
        return Utf8;
    if (l == "gb18030" || l == "gbk" || l == "gb2312" || l == "cp936" || l == "ms936"
        || l == "windows-936" || l == "x-gbk" || l == "euc-cn" || l == "x-euc-cn"
        || l == "csgb2312")
        return Gb18030;
    if (l.startsWith("big5") || l == "euc-kr" || l == "cp949" || l == "ks_c_5601-1987")
        return DoubleByte;
    return SingleByte;
}

// Returns 0 only when nothing is available and otherwise at least 1, so a loop that advances by
// the result always moves on and stays within the input.
int charLength(CharsetKind kind, const unsigned char* p, qint64 available)
{
    if (available <= 0)
        return 0;
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;
    switch (kind) {
    case Utf8: {
        // The lead byte gives the wanted length and the loop stops at the first byte that is not a
        // continuation. E4 B8 AD gives 3, but E4 B8 followed by 'A' gives 2, leaving the 'A' as
        // its own character.
        const int want = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        int len = 1;
        while (len < want && len < available && (p[len] & 0xC0) == 0x80)
            ++len;
        return len;
    }
    case Gb18030:
        if (b == 0x80 || b == 0xFF)
            return 1;
        // The four-byte form has to be tested first, because only a digit as second byte tells it
        // apart: 81 30 81 30 gives 4, while B0 A1 falls through to 2.
        if (available >= 4 && p[1] >= 0x30 && p[1] <= 0x39 && p[2] >= 0x81 && p[2] <= 0xFE
            && p[3] >= 0x30 && p[3] <= 0x39)
            return 4;
        return available >= 2 ? 2 : 1;
    case DoubleByte:
        return (b >= 0x81 && b <= 0xFE && available >= 2) ? 2 : 1;
    case SingleByte:
        break;
    }
    return 1;
}

} // namespace mimechar

using namespace mimechar;

namespace {

bool iequals(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() && qstrnicmp(a.constData(), b.constData(), uint(a.size())) == 0;
}

// ---- registries

template <typename Factory>
struct Entry
{
    QByteArray name;
    Factory factory;
};

template <typename Factory>
void replaceEntry(QVector<Entry<Factory>>& list, const QByteArray& name, Factory factory)
{
    // Runs backwards so that removing an entry does not shift one that is still to be checked. A
    // null factory therefore just unregisters the name.
    for (int i = list.size() - 1; i >= 0; --i)
        if (iequals(list.at(i).name, name))
            list.remove(i);
    if (factory)
        list.append({name, factory});
}

template <typename Factory>
Factory findEntry(const QVector<Entry<Factory>>& list, const QByteArray& name)
{
    for (const auto& e : list)
        if (iequals(e.name, name))
            return e.factory;
    return nullptr;
}

// Gives each class a plain function with the exact signature of the factory pointer types,
// returning the object as its base.
template <typename T, typename Base>
std::unique_ptr<Base> make() { return std::make_unique<T>(); }

std::unique_ptr<CMimeCodeBase> makeBase64() { return std::make_unique<CMimeCodeBase64>(true); }

// The lock guards all three lists. The part list starts empty, and 7bit and 8bit have no transfer
// entry, so they are copied unless folding is on or a codec is registered for them.
struct Registry
{
    QReadWriteLock lock;
    QVector<Entry<MimeTransferCodecFactory>> transfer;
    QVector<Entry<MimeFieldCodecFactory>> field;
    QVector<Entry<MimeBodyPartFactory>> part;

    Registry()
    {
        transfer.append({"quoted-printable", &make<CMimeCodeQP, CMimeCodeBase>});
        transfer.append({"base64", &makeBase64});
        for (const char* n : {"Subject", "Comments", "Content-Description"})
            field.append({n, &make<CFieldCodeText, CFieldCodeBase>});
        for (const char* n : {"From", "To", "Resent-To", "Cc", "Resent-Cc", "Bcc", "Resent-Bcc",
                              "Reply-To", "Resent-Reply-To"})
            field.append({n, &make<CFieldCodeAddress, CFieldCodeBase>});
        for (const char* n : {"Content-Type", "Content-Disposition"})
            field.append({n, &make<CFieldCodeParameter, CFieldCodeBase>});
    }
};

Registry& registry()
{
    // Built on first use, and the language makes that initialisation thread-safe.
    static Registry r;
    return r;
}

// Per thread, so that one builder switching it cannot change another's output.
thread_local bool t_headerFolding = false;

} // namespace

// ---------------------------------------------------------------- base (copy)

void CMimeCodeBase::setInput(const char* data, qint64 length, bool encoding)
{
    // Only the pointer is kept, so the caller's bytes must stay alive and unchanged until the
    // output has been produced. Null data counts as empty input.
    m_input = data;
    m_length = data ? qMax<qint64>(0, length) : 0;
    m_encoding = encoding;
    m_complete = true;
}

qint64 CMimeCodeBase::encodedLength() const { return m_length; }
qint64 CMimeCodeBase::decodedLength() const { return m_length; }

qint64 CMimeCodeBase::encode(char* out, qint64 size)
{
    // With 10 input bytes and a size of 4, four bytes are written and isComplete() turns false. A
    // negative size counts as 0.
    const qint64 n = qMin(qMax<qint64>(0, size), m_length);
    if (n > 0)
        memcpy(out, m_input, size_t(n));
    m_complete = n == m_length;
    return n;
}

qint64 CMimeCodeBase::decode(char* out, qint64 size)
{
    // The qualified call bypasses virtual dispatch: a subclass that overrides only encode(), such
    // as CMimeCode7bit, still decodes by plain copying.
    return CMimeCodeBase::encode(out, size);
}

QByteArray CMimeCodeBase::output()
{
    const qint64 len = outputLength();
    // QByteArray sizes are int here, so a larger bound is refused before the narrowing cast. The
    // result is then empty, and only isComplete() tells this from empty input.
    if (len > INT_MAX - 64) {
        m_complete = false;
        return QByteArray();
    }
    QByteArray buf(int(len), Qt::Uninitialized);
    const qint64 n = output(buf.data(), len);
    // The length was an upper bound, so the buffer is cut to the bytes really written.
    buf.resize(int(n));
    return buf;
}

// ---------------------------------------------------------------- registry

void MimeCoderRegistry::registerTransferCodec(const QByteArray& name, MimeTransferCodecFactory factory)
{
    // Replacing also works for the built-in names. Codecs already handed out are separate objects
    // and are not affected.
    Registry& r = registry();
    QWriteLocker locker(&r.lock);
    replaceEntry(r.transfer, name.trimmed(), factory);
}

void MimeCoderRegistry::registerFieldCodec(const QByteArray& name, MimeFieldCodecFactory factory)
{
    Registry& r = registry();
    QWriteLocker locker(&r.lock);
    replaceEntry(r.field, name.trimmed(), factory);
}

void MimeCoderRegistry::registerBodyPart(const QByteArray& mediaType, MimeBodyPartFactory factory)
{
    Registry& r = registry();
    QWriteLocker locker(&r.lock);
    replaceEntry(r.part, mediaType.trimmed(), factory);
}

// While folding is on, 7bit and 8bit bypass the list, so even a codec registered under those names
// is not used. The switch is read at creation; changing it later does not alter the kind of codec
// already returned.
std::unique_ptr<CMimeCodeBase> MimeCoderRegistry::createTransferCodec(const QByteArray& name)
{
    QByteArray n = name.trimmed();
    if (n.isEmpty())
        n = "7bit";
    // The folding entries are those of the calling thread's switch.
    if (headerFolding() && (iequals(n, "7bit") || iequals(n, "8bit")))
        return std::make_unique<CMimeCode7bit>();
    MimeTransferCodecFactory f;
    {
        // The lock covers only the look-up. The factory runs after its release, so it may use the
        // registry itself without deadlocking.
        Registry& r = registry();
        QReadLocker locker(&r.lock);
        f = findEntry(r.transfer, n);
    }
    if (f)
        if (auto codec = f())
            return codec;
    return std::make_unique<CMimeCodeBase>();
}

// A field name without an entry gets the base field codec, which still tokenizes and encodes,
// rather than a plain copy.
std::unique_ptr<CFieldCodeBase> MimeCoderRegistry::createFieldCodec(const QByteArray& name)
{
    MimeFieldCodecFactory f;
    {
        Registry& r = registry();
        QReadLocker locker(&r.lock);
        f = findEntry(r.field, name.trimmed());
    }
    if (f)
        if (auto codec = f())
            return codec;
    return std::make_unique<CFieldCodeBase>();
}

std::unique_ptr<CMimeBody> MimeCoderRegistry::createBodyPart(const QByteArray& mediaType)
{
    QByteArray type = mediaType.trimmed();
    if (type.isEmpty())
        type = "text";
    MimeBodyPartFactory f;
    {
        Registry& r = registry();
        QReadLocker locker(&r.lock);
        f = findEntry(r.part, type);
    }
    if (f)
        if (auto part = f())
            return part;
    return std::make_unique<CMimeBody>();
}

void setHeaderFolding(bool on)
{
    t_headerFolding = on;
}

bool headerFolding()
{
    return t_headerFolding;
}
