/*
 * Gives access to the current window factory and holds the default answers for windows and workers
 * that this build lacks. instance() prefers the factory set by setInstance and otherwise uses one
 * shared default object. Each default answer here logs through logMissingOnce and returns nullptr,
 * so callers must test the pointer before they connect or start anything.
 */
#include "public/windowFactory.h"


#include <QSet>
#include <QtDebug>

namespace {
WindowFactory*& installed()
{
    static WindowFactory* factory = nullptr;
    return factory;
}
} // namespace

WindowFactory::~WindowFactory() = default;

WindowFactory& WindowFactory::instance()
{
    static WindowFactory programFactory;
    return installed() ? *installed() : programFactory;
}

void WindowFactory::setInstance(WindowFactory* factory)
{
    // The pointer is not owned, so it has to be reset before the installed factory is destroyed.
    installed() = factory;
}

void WindowFactory::logMissingOnce(const char* window)
{
    // Shared by all factories and compared by text, so equal names count as one. Nothing locks the
    // set: call this from one thread only.
    static QSet<QByteArray> logged;
    const QByteArray name(window);
    if (logged.contains(name))
        return;
    logged.insert(name);
    qDebug() << "not available in this build:" << window;
}

QDialog* WindowFactory::createSystemSetting(int, int, int, QWidget*)
{
    logMissingOnce("settings dialog");
    return nullptr;
}

QDialog* WindowFactory::createCheckVersionDialog(QWidget*)
{
    logMissingOnce("version-check dialog");
    return nullptr;
}

// createViewMail and createAttachmentDisplay live in mail/reading/ViewMail_factory.cpp,
// createContactsPage in contact/ContactInfoForm_factory.cpp.

QDialog* WindowFactory::createGmailAuth(QWidget*)
{
    logMissingOnce("Google sign-in dialog");
    return nullptr;
}


QThread* WindowFactory::createThreadGmail(QObject*)
{
    logMissingOnce("Gmail receiver");
    return nullptr;
}

QThread* WindowFactory::createThreadGmailPublic(int, const QString&, const QString&, QObject*)
{
    logMissingOnce("Gmail job worker");
    return nullptr;
}

QWidget* WindowFactory::createAbout(QWidget*)
{
    logMissingOnce("about dialog");
    return nullptr;
}
QThread* WindowFactory::createThreadCloud(QObject*)
{
    logMissingOnce("cloud transfer worker");
    return nullptr;
}
QThread* WindowFactory::createGmailAttachmentDownload(const QString&, const QStringList&, const QString&,
                                                      const QString&, const QString&, const QString&, QObject*)
{
    // With nullptr no end signal will ever arrive, so a caller must not wait for one.
    logMissingOnce("Gmail attachment download");
    return nullptr;
}

QThread* WindowFactory::createCloudDownload(QObject*)
{
    logMissingOnce("cloud download worker");
    return nullptr;
}
