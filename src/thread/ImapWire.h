#pragma once
// IMAP wire text shared by the receiver, the socket sessions and the jobs:
// framing of responses (lines and byte-counted literals), a small value
// parser, and the few reply forms the workers read (LIST, SEARCH, EXISTS,
// FETCH UID, CAPABILITY). Nothing here talks to a network.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace imapwire {

// Longest literal a worker accepts (a whole mail of the largest size the
// client handles, with room to spare); beyond it the reply is refused.
constexpr qint64 maxLiteralBytes = 512LL * 1024 * 1024;

// One response as read from the wire: its lines joined without their line
// ends, every literal still marked by its "{n}" in the text, and the
// literal bytes in order.
struct Response
{
    QByteArray text;
    QList<QByteArray> literals;

    bool isUntagged() const { return text.startsWith("* "); }
    bool isContinuation() const { return text.startsWith('+'); }
    // The tag of a tagged response ("" for untagged and continuation lines).
    QByteArray tag() const;
};

enum class FrameResult { Complete, NeedMore, Invalid };

// Frames the response that starts at `pos` of `buffer`. On Complete, `out`
// holds it and `next` is the position after it. NeedMore: the buffer ends
// inside it. Invalid: a literal larger than maxLiteralBytes was announced.
// Lines end with CR LF; a lone LF is taken as a line end too.
FrameResult frameResponse(const QByteArray& buffer, int pos, Response& out, int& next);

// Every complete response of a buffer (libcurl hands over whole replies).
QList<Response> splitResponses(const QByteArray& buffer);

// One parsed value of a response.
struct Value
{
    enum Kind { Atom, String, Nil, List };
    Kind kind = Atom;
    QByteArray text;       // atom text, or the bytes of a quoted string or literal
    QList<Value> items;    // List only

    bool isList() const { return kind == List; }
    bool isString() const { return kind == String; }
    // Atom or string bytes; empty for NIL and lists.
    QByteArray bytes() const { return kind == Atom || kind == String ? text : QByteArray(); }
};

// The values of a response's text, literals put in place of their markers.
// An atom keeps a bracketed section and a partial range ("BODY[HEADER]",
// "BODY[HEADER.FIELDS (A B)]<0.100>") in one piece. False when the text is
// not well formed (unbalanced brackets, an unclosed string).
bool parseValues(const Response& response, QList<Value>& out);

// An IMAP astring for a command: the bytes as a quoted string, with every
// backslash and double quote escaped. Empty when the value cannot be one
// (CR, LF or NUL in it); `needsLiteral` then tells the caller to send a
// literal instead (false for NUL, which no form carries).
QByteArray quoted(const QByteArray& value, bool* needsLiteral = nullptr);
QByteArray quoted(const QString& value, bool* needsLiteral = nullptr);
// True when the mailbox name can travel as a quoted string (7-bit, no CR,
// LF or NUL). Modified UTF-7 names always can.
bool isSendableMailboxName(const QString& name);

// A mailbox name as a path of an imap:// URL: percent-encoded, '/' kept.
QByteArray urlPathOfMailbox(const QString& name);

// Compact UID set ("3:5,9") of the numbers, in the order given for the
// runs; duplicates are dropped.
QByteArray uidSet(const QList<quint32>& uids);

// ---- reply forms

// The number of the last "* n EXISTS" response of a reply, wherever it
// stands among the other lines; -1 when the reply has none.
int existsCount(const QByteArray& reply);

// The folder's UIDVALIDITY from an untagged "OK [UIDVALIDITY n]" of a
// SELECT or EXAMINE reply (the last one when there are several); 0, never a
// valid value, when the reply has none.
quint32 uidValidity(const QList<Response>& responses);
quint32 uidValidity(const QByteArray& reply);

// Numbers of every "* SEARCH" response of a reply.
QStringList searchNumbers(const QByteArray& reply);

// Capability words of "* CAPABILITY" responses or of a "[CAPABILITY ...]"
// response code, upper-cased.
QStringList capabilities(const QList<Response>& responses);

// One LIST response.
struct ListEntry
{
    QStringList attributes;   // as sent, e.g. "\HasNoChildren"
    QByteArray delimiter;     // "" for NIL
    QByteArray name;          // mailbox name as the server has it
};
// False for anything that is not a well-formed "* LIST" response.
bool parseListResponse(const Response& response, ListEntry& out);

// A standard folder: INBOX or a standard box's name (whole, any case), or
// a special-use attribute (\Sent, \Drafts, \Trash, \Junk, \All, \Flagged).
bool isStandardFolder(const ListEntry& entry);

// The user's own folders of a LIST reply as "display|server" entries, in
// the reply's order: the standard folders and the provider's parent of
// user-made folders are left out, the display name is decoded from
// modified UTF-7 without that parent, and names that cannot travel in a
// command or that hold the stored list's separators ('|', ';') are
// dropped. The receiver and the folder jobs share this one reading.
QStringList archiveFolderEntries(const QByteArray& listReply);

// Message data items of a "* n FETCH (...)" response, by upper-cased item
// name ("UID", "FLAGS", "BODY[HEADER]", ...). False when the response is
// not a FETCH response.
struct FetchData
{
    int sequence = 0;
    QMap<QByteArray, Value> items;

    bool has(const QByteArray& name) const { return items.contains(name); }
    // The UID as a number; 0 when absent or not a number.
    quint32 uid() const;
    // RFC822.SIZE; -1 when absent.
    qint64 size() const;
    // FLAGS words, as sent.
    QStringList flags() const;
    bool hasFlag(const QString& flag) const;   // compared without case
    // The bytes of a body section item (literal, string; NIL gives "").
    QByteArray section(const QByteArray& name) const;
};
bool parseFetchResponse(const Response& response, FetchData& out);

// Whether a BODYSTRUCTURE value names an attachment: a part with a file
// name (the type's "name" or the disposition's "filename" parameter), a
// part whose disposition is "attachment", or an attached message.
bool bodyStructureHasAttachment(const Value& structure);

// The tagged OK's response code, e.g. "APPENDUID" of
// "A1 OK [APPENDUID 38505 3955] done": the words inside the brackets.
QList<QByteArray> responseCode(const QByteArray& taggedLine);

} // namespace imapwire
