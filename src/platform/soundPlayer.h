#pragma once
#include <QObject>
#include <QString>

#include <functional>

class QMediaPlayer;

namespace platform {

// Plays the new-mail sound. One media player for the whole program, made on
// first use and reused, so a burst of announcements does not pile up
// players. Tests install a handler that records the path instead.
class SoundPlayer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const QString& absolutePath)>;

    static SoundPlayer& instance();
    // A path that names no playable file plays nothing; nothing is reported.
    void play(const QString& absolutePath);
    // An empty handler restores the media player.
    static void setHandler(Handler handler);

private:
    SoundPlayer();
    QMediaPlayer* player = nullptr;
};

} // namespace platform
