#pragma once
// A local HTTP catcher on a free port of 127.0.0.1: every connection and
// every request line it reads is kept, and each request gets a small PNG,
// so a page that reaches it loads what it asked for. Tests of what a page
// may not load assert that it heard nothing, and a control case shows that
// it does hear a page that is let through.
#include <QByteArray>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

class HttpCatcher : public QObject
{
public:
    HttpCatcher()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                ++m_connections;
                connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    bool listening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // "127.0.0.1:port", to be put into a page's addresses.
    QString base() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    int connections() const { return m_connections; }
    // The request lines heard, "GET /path HTTP/1.1".
    QStringList requests() const { return m_requests; }
    QString heard() const
    {
        return QStringLiteral("%1 connection(s): %2").arg(m_connections).arg(m_requests.join(QStringLiteral(", ")));
    }

private:
    void answer(QTcpSocket* s)
    {
        QByteArray& pending = m_buffers[s];
        pending += s->readAll();
        const int end = pending.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        m_requests << QString::fromLatin1(pending.left(pending.indexOf("\r\n")));
        m_buffers.remove(s);
        static const QByteArray png = QByteArray::fromBase64(
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
        s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nAccess-Control-Allow-Origin: *\r\nContent-Length: "
                 + QByteArray::number(png.size()) + "\r\nConnection: close\r\n\r\n" + png);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    int m_connections = 0;
    QStringList m_requests;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};
