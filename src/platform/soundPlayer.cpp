/*
 * Each sound request goes to the installed handler if there is one, and otherwise, when the path
 * names an existing file, to a media player kept by the singleton.
 */
#include "platform/soundPlayer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>
#include <QtDebug>

namespace platform {

namespace {
SoundPlayer::Handler& handler()
{
    static SoundPlayer::Handler h;
    return h;
}
} // namespace

// The parent is taken once, when the singleton is made, so the first use has to come after the
// application object exists.
SoundPlayer::SoundPlayer() : QObject(QCoreApplication::instance()) {}

SoundPlayer& SoundPlayer::instance()
{
    // Child of the application object, so it goes with it.
    static SoundPlayer* player = new SoundPlayer;
    return *player;
}

void SoundPlayer::play(const QString& absolutePath)
{
    if (handler()) {
        handler()(absolutePath);
        return;
    }
    if (!QFileInfo(absolutePath).isFile()) {
        qDebug() << "new-mail sound not found:" << absolutePath;
        return;
    }
    if (!player)
        player = new QMediaPlayer(this);
    // A sound still playing is cut off here, so a quick second call starts afresh.
    player->stop();
    player->setMedia(QUrl::fromLocalFile(absolutePath));
    player->setVolume(100);
    player->play();
}

void SoundPlayer::setHandler(Handler h)
{
    handler() = std::move(h);
}

} // namespace platform

#include "moc_soundPlayer.cpp"
