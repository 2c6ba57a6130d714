// The compose window and its editor page: the script calls, each argument a
// script string literal, and the page's answers, taken only for requests
// the window made and that are still open.
#include "mail/compose/WriteMail.h"

#include "mail/compose/editorEarlyInput.h"
#include "mail/compose/editorSurface.h"
#include "mail/compose/stationeryStyle.h"
#include "public/installSettings.h"
#include "public/scriptLiteral.h"

#include <QtDebug>

bool WriteMail::isEditorReady() const
{
    return m_earlyInput->isReady();
}

void WriteMail::runScript(const QString& script)
{
    m_editor->runScript(script);
}

void WriteMail::setContent(const QString& html)
{
    runScript(scriptCall(QStringLiteral("setContent"), {html}));
}

void WriteMail::changeSign(const QString& signature)
{
    runScript(scriptCall(QStringLiteral("changeSign"), {signature}));
}

void WriteMail::getPlainTxt()
{
    ++m_pendingPlain;
    runScript(scriptCall(QStringLiteral("getPlainTxt")));
}

void WriteMail::getHtmlTxt()
{
    ++m_pendingHtml;
    runScript(scriptCall(QStringLiteral("getHtmlTxt")));
}

void WriteMail::getContentForDraft(const QString& saveId)
{
    m_pendingDraftIds.append(saveId);
    runScript(scriptCall(QStringLiteral("getContentForDraft"), {saveId}));
}

void WriteMail::insertHtml(const QString& html)
{
    runScript(scriptCall(QStringLiteral("insertHtml"), {html}));
}

void WriteMail::setWrittingPaper(const QString& paperStyle)
{
    runScript(scriptCall(QStringLiteral("setWrittingPaper"), {paperStyle, QString::number(m_writeType)}));
}

void WriteMail::slotWebEngineViewLoadFinished(bool ok)
{
    // A request made to the page before it (re)loaded is never answered:
    // its mark must not let a later, unasked answer through. (A refused
    // navigation ends as a failed load and leaves the page as it was.)
    if (ok) {
        m_pendingPlain = 0;
        m_pendingHtml = 0;
        m_pendingDraftIds.clear();
    }
    // The form's blank page changes nothing; the editor page's fixed title
    // says it is there.
    if (m_editor->title() == QLatin1String("about:blank"))
        return;
    qDebug() << "compose window: editor page ready";
    loadSourceMail();
    // After the content: what was typed meanwhile goes in on top of it.
    m_earlyInput->pageReady();
}

void WriteMail::slotGetTextPlainFromJS(QString text)
{
    if (m_pendingPlain == 0) {
        qDebug() << "compose window: plain text the window did not ask for, ignored";
        return;
    }
    --m_pendingPlain;
    m_plainText = text;
    emit signalPlainTextAnswered(text);
}

void WriteMail::slotGetTextHtmlFromJS(QString html)
{
    if (m_pendingHtml == 0) {
        qDebug() << "compose window: HTML the window did not ask for, ignored";
        return;
    }
    --m_pendingHtml;
    emit signalHtmlAnswered(html);
}

void WriteMail::slotGetTextHtmlForDraftFromJS(QString html, QString saveId)
{
    if (!m_pendingDraftIds.removeOne(saveId)) {
        qDebug() << "compose window: draft content the window did not ask for, ignored";
        return;
    }
    emit signalDraftContentAnswered(html, saveId);
}

void WriteMail::slotRecvSelectWrittingPaper(QString paperStyle)
{
    bool refused = false;
    const QString style =
        stationeryStyleFromPaper(paperStyle, QUrl(InstallSettings::current().stationeryServer), &refused);
    if (refused) {
        qDebug() << "compose window: a paper that is no image of the stationery server, ignored";
        return;
    }
    setWrittingPaper(style);
}

#include "moc_editorSurface.cpp"
