#pragma once
// What the user types into the compose window's editor before its page is
// ready. A click into the editor while the page still loads places no
// caret (and may leave the keyboard focus on the field before it), so the
// keys would be lost or land in the subject. Until the window says the
// page is ready, a click into the editor takes the focus there, and its
// keys are kept; then the kept text goes onto the page where the caret is.

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

class EditorEarlyInput : public QObject
{
    Q_OBJECT
public:
    // Watches the editor widget and every widget that appears inside it.
    EditorEarlyInput(QWidget* editor, QObject* parent);

    // The page has loaded and holds the window's content: watching ends.
    // Emits signalTypedBeforeReady when the editor was clicked or typed in
    // meanwhile, and gives the editor the keyboard focus then.
    void pageReady();

    bool isReady() const { return m_ready; }
    // The text kept so far ("\n" for Return).
    QString keptText() const { return m_text; }

signals:
    // clicked: the user clicked into the editor; text: what was typed.
    void signalTypedBeforeReady(QString text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QObject* object);
    bool isInEditor(QObject* object) const;

    QPointer<QWidget> m_editor;
    bool m_ready = false;
    bool m_wanted = false;
    QString m_text;
};
