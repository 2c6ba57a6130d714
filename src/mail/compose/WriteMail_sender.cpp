// The sender box of the compose window: the signed-in accounts with their
// icons, the signature switch and the key-pair job of an account without
// keys.
#include "mail/compose/WriteMail.h"
#include "ui_WriteMail.h"

#include "public/constants.h"
#include "public/windowFactory.h"
#include "thread/ThreadPublic.h"

#include <QComboBox>
#include <QFile>
#include <QIcon>
#include <QtDebug>

namespace {

// ":/Skin/icon/<domain>.ico", or the generic account icon for a domain the
// skin has none for (and for a line without "@").
QIcon senderIcon(const QString& address)
{
    const QStringList parts = address.split(QLatin1Char('@'));
    if (parts.size() > 1) {
        const QString domainIcon = QStringLiteral(":/Skin/icon/%1.ico").arg(parts.at(1));
        if (QFile::exists(domainIcon))
            return QIcon(domainIcon);
    }
    return QIcon(QStringLiteral(":/Skin/icon/brelmond_account_default.ico"));
}

} // namespace

void WriteMail::fillSenderBox(const QString& account)
{
    QStringList names;
    m_userInfo.getUserNameList(names);
    for (const QString& address : qAsConst(names))
        ui->comboBoxNewMessageSender->addItem(senderIcon(address), address);
    const int given = ui->comboBoxNewMessageSender->findText(account, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (given >= 0)
        ui->comboBoxNewMessageSender->setCurrentIndex(given);
    m_currentSender = account;
}

void WriteMail::slotComboBoxNewMessageSenderTextChanged(QString text)
{
    if (!m_currentSender.isEmpty()) {
        // With the signature switched off the block stays on the page,
        // empty, so a later switch can fill it again.
        const bool enabled = m_store.getVariantFromLocalDB(text, settingTableName, QStringLiteral("enablesign")).toBool();
        const QString signature =
            enabled ? shownSignature(
                          m_store.getVariantFromLocalDB(text, settingTableName, QStringLiteral("signstring")).toString())
                    : QString();
        changeSign(signature);
    }
    m_currentSender = text;
    if (accountKeyPairsCopy(text).isEmpty())
        startThreadGetRSA(text);
    getCurrentUserContacts(text);
}

void WriteMail::startThreadGetRSA(const QString& account)
{
    if (account.isEmpty() || keyPairWorkers.contains(account))
        return;
    ThreadPublic* job = WindowFactory::instance().createThreadPublic(account, ThreadPublic::ModeKeyPair, QString(),
                                                                     QString(), QString(), this);
    if (!job)
        return;
    job->setObjectName(account);
    keyPairWorkers.insert(account, job);
    connect(job, SIGNAL(signalThreadPublicProcessOver(QString, QString)), this,
            SLOT(slotThreadPublicGetRSAProcessOver(QString, QString)));
    job->start();
}

void WriteMail::slotThreadPublicGetRSAProcessOver(QString account, QString result)
{
    ThreadPublic* job = keyPairWorkers.take(account);
    if (!job)
        return;
    // Why no keys came, for the box of the next send or draft that needs
    // them (the result is empty when they came).
    if (accountKeyPairsCopy(account).isEmpty()) {
        qDebug().noquote() << QStringLiteral("compose window: no key pair for %1 (%2)").arg(account, result);
        m_keyPairFailures.insert(account, result);
    } else {
        m_keyPairFailures.remove(account);
    }
    // Its run has ended or is about to: the delete waits for it.
    job->deleteLater();
}
