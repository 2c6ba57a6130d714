#pragma once
// Transfer encodings and header-field codecs of outgoing mail.
//
// A codec works on one input: setInput() with the bytes and the direction,
// then outputLength() to size a buffer and output() to fill it (or the
// direction-specific encodedLength()/encode() and decodedLength()/decode()).
// Lengths are upper bounds; encode and decode never write more than the size
// they are given and report with isComplete() whether everything fitted.
//
// Where the code is: MimeCode.cpp (character classes, the copying base
// codec, the registry and the folding switch), MimeCode_transfer.cpp (7bit,
// quoted-printable, base64), MimeCode_field.cpp (encoded words and the
// header-field codecs); MimeCode_p.h holds what those files share.

#include <QByteArray>

#include <memory>
#include <vector>

class CMimeBody;

class CMimeCodeBase
{
public:
    CMimeCodeBase() = default;
    virtual ~CMimeCodeBase() = default;
    CMimeCodeBase(const CMimeCodeBase&) = delete;
    CMimeCodeBase& operator=(const CMimeCodeBase&) = delete;

    void setInput(const char* data, qint64 length, bool encoding);
    void setInput(const QByteArray& data, bool encoding) { setInput(data.constData(), data.size(), encoding); }
    const char* inputData() const { return m_input; }
    qint64 inputLength() const { return m_length; }
    bool isEncoding() const { return m_encoding; }

    virtual qint64 encodedLength() const;
    virtual qint64 decodedLength() const;
    virtual qint64 encode(char* out, qint64 size);
    virtual qint64 decode(char* out, qint64 size);

    // By the direction given to setInput().
    qint64 outputLength() const { return m_encoding ? encodedLength() : decodedLength(); }
    qint64 output(char* out, qint64 size) { return m_encoding ? encode(out, size) : decode(out, size); }
    QByteArray output();

    // False when the last encode/decode had to cut its output short.
    bool isComplete() const { return m_complete; }

protected:
    const unsigned char* in() const { return reinterpret_cast<const unsigned char*>(m_input); }

    const char* m_input = nullptr;
    qint64 m_length = 0;
    bool m_encoding = true;
    bool m_complete = true;
};

// 7bit/8bit content: a copy that breaks lines longer than 76 at white space.
class CMimeCode7bit : public CMimeCodeBase
{
public:
    qint64 encodedLength() const override;
    qint64 encode(char* out, qint64 size) override;
};

class CMimeCodeQP : public CMimeCodeBase
{
public:
    qint64 encodedLength() const override;
    qint64 encode(char* out, qint64 size) override;
    qint64 decode(char* out, qint64 size) override;
};

class CMimeCodeBase64 : public CMimeCodeBase
{
public:
    explicit CMimeCodeBase64(bool lineBreaks = true) : m_lineBreaks(lineBreaks) {}
    void setLineBreaks(bool on) { m_lineBreaks = on; }
    bool lineBreaks() const { return m_lineBreaks; }

    qint64 encodedLength() const override;
    qint64 decodedLength() const override;
    qint64 encode(char* out, qint64 size) override;
    qint64 decode(char* out, qint64 size) override;

private:
    bool m_lineBreaks;
};

// RFC 2047 encoded words. Encoding never splits a character of UTF-8 or of
// the GB and Big5 families across two words.
class CMimeEncodedWord : public CMimeCodeBase
{
public:
    void setEncoding(char letter, const QByteArray& charset)
    {
        m_letter = letter;
        m_charset = charset;
    }
    char letter() const { return m_letter; }
    QByteArray charset() const { return m_charset; }

    qint64 encodedLength() const override;
    qint64 encode(char* out, qint64 size) override;
    qint64 decode(char* out, qint64 size) override;

    // After decode(): charset and letter of the first word met (empty/0 when none).
    QByteArray decodedCharset() const { return m_decodedCharset; }
    char decodedLetter() const { return m_decodedLetter; }

    // The whole encoded text, words separated by one space.
    QByteArray encodeAll() const;

private:
    char m_letter = 'B';
    QByteArray m_charset;
    QByteArray m_decodedCharset;
    char m_decodedLetter = 0;
};

// Header-field value codec: splits the value into tokens, writes non-ASCII
// tokens as encoded words in the field's charset and folds long values.
class CFieldCodeBase : public CMimeCodeBase
{
public:
    void setCharset(const QByteArray& charset) { m_charset = charset; }
    QByteArray charset() const { return m_charset; }

    qint64 encodedLength() const override;
    qint64 encode(char* out, qint64 size) override;
    qint64 decode(char* out, qint64 size) override;

    // Bytes after which the encoder starts a continuation line.
    virtual bool isDelimiter(unsigned char c) const;
    // Quote state the tokenizer starts with (255: the whole value is one token).
    virtual int initialQuote() const;

    struct Piece
    {
        QByteArray text;        // raw token, or the bytes to put into encoded words
        bool encoded = false;
        char letter = 'Q';
        int endByte = -1;       // byte that ended the token, written after it
        bool continuation = false;  // CR LF TAB after the ending byte
    };
    // The tokens of the value as the encoder writes them.
    virtual std::vector<Piece> plan() const;

protected:
    // Display names of address fields become one run of encoded words.
    virtual bool encodesPhrases() const { return false; }

    QByteArray m_charset;
};

class CFieldCodeText : public CFieldCodeBase
{
public:
    int initialQuote() const override { return 255; }
};

class CFieldCodeAddress : public CFieldCodeBase
{
public:
    bool isDelimiter(unsigned char c) const override { return c == ',' || c == ':'; }

protected:
    bool encodesPhrases() const override { return true; }
};

class CFieldCodeParameter : public CFieldCodeBase
{
public:
    bool isDelimiter(unsigned char c) const override { return c == ';'; }
};

using MimeTransferCodecFactory = std::unique_ptr<CMimeCodeBase> (*)();
using MimeFieldCodecFactory = std::unique_ptr<CFieldCodeBase> (*)();
using MimeBodyPartFactory = std::unique_ptr<CMimeBody> (*)();

// Codec and part factories by name; names compare without regard to case.
// Registration and look-up may happen from any thread.
class MimeCoderRegistry
{
public:
    // Removes every entry of that name, then adds the factory when one is given.
    static void registerTransferCodec(const QByteArray& name, MimeTransferCodecFactory factory);
    static void registerFieldCodec(const QByteArray& name, MimeFieldCodecFactory factory);
    static void registerBodyPart(const QByteArray& mediaType, MimeBodyPartFactory factory);

    // An absent or empty name counts as "7bit"; unknown names copy.
    static std::unique_ptr<CMimeCodeBase> createTransferCodec(const QByteArray& name = QByteArray());
    static std::unique_ptr<CFieldCodeBase> createFieldCodec(const QByteArray& name);
    // A registered part for the media type, else a plain CMimeBody.
    static std::unique_ptr<CMimeBody> createBodyPart(const QByteArray& mediaType);
};

// Header folding (and 7bit line folding) on or off. The switch belongs to the
// calling thread, so builders in different threads never see each other's
// setting; every thread starts with it off.
void setHeaderFolding(bool on);
bool headerFolding();

// Sets the folding switch of this thread for a scope and restores it after.
class HeaderFoldingScope
{
public:
    explicit HeaderFoldingScope(bool on) : m_previous(headerFolding()) { setHeaderFolding(on); }
    ~HeaderFoldingScope() { setHeaderFolding(m_previous); }
    HeaderFoldingScope(const HeaderFoldingScope&) = delete;
    HeaderFoldingScope& operator=(const HeaderFoldingScope&) = delete;

private:
    bool m_previous;
};

namespace mimechar {
// White space: HT, LF, VT, FF, CR, space.
inline bool isWhite(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
// ( ) , . : ; < = > @ [ \ ] and the quotation mark.
bool isSpecial(unsigned char c);
inline bool isAlnum(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
enum CharsetKind { SingleByte, Utf8, DoubleByte, Gb18030 };
CharsetKind charsetKind(const QByteArray& charset);
// Length of the character that starts at p (1 for single-byte charsets and
// for malformed sequences).
int charLength(CharsetKind kind, const unsigned char* p, qint64 available);
}
