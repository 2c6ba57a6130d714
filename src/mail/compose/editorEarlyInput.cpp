/*
 * Catches what the user types into an editor widget before its page can take input, and hands it
 * over once. Until pageReady is called, the event filter on the editor and its child widgets
 * collects keys in m_text and notes in m_wanted that the user pressed a mouse button or a key
 * there. pageReady then removes the filters, and if the editor was wanted, focuses it and emits
 * the text, which is empty after a mere click.
 */
#include "mail/compose/editorEarlyInput.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

EditorEarlyInput::EditorEarlyInput(QWidget* editor, QObject* parent) : QObject(parent), m_editor(editor)
{
    if (editor)
        watch(editor);
}

// Goes down the whole widget tree, because keys are delivered to the focused child rather than to
// the editor itself.
void EditorEarlyInput::watch(QObject* object)
{
    object->installEventFilter(this);
    for (QObject* child : object->children())
        if (child->isWidgetType())
            watch(child);
}

bool EditorEarlyInput::isInEditor(QObject* object) const
{
    for (QObject* o = object; o; o = o->parent())
        if (o == m_editor)
            return true;
    return false;
}

void EditorEarlyInput::pageReady()
{
    if (m_ready)
        return;
    // Set first, so that events caused by the focus change below pass the filter.
    m_ready = true;
    if (m_editor) {
        QList<QObject*> watched{m_editor.data()};
        // The list grows while it is walked, hence the index instead of iterators.
        for (int i = 0; i < watched.size(); ++i) {
            watched.at(i)->removeEventFilter(this);
            for (QObject* child : watched.at(i)->children())
                if (child->isWidgetType())
                    watched << child;
        }
    }
    if (!m_wanted)
        return;
    if (m_editor)
        m_editor->setFocus(Qt::OtherFocusReason);
    const QString text = m_text;
    m_text.clear();
    emit signalTypedBeforeReady(text);
}

bool EditorEarlyInput::eventFilter(QObject* watched, QEvent* event)
{
    if (m_ready || !isInEditor(watched))
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ChildAdded: {
        // The engine makes its input widget when the page starts loading.
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child && child->isWidgetType())
            watch(child);
        break;
    }
    case QEvent::MouseButtonPress:
        // The editor takes the focus although the page cannot yet: its keys
        // are ours until it can.
        m_wanted = true;
        if (m_editor && !m_editor->hasFocus() && !m_editor->isAncestorOf(QApplication::focusWidget()))
            m_editor->setFocus(Qt::MouseFocusReason);
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers command = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            break;   // moving on to another field works as always
        m_wanted = true;
        // Typing a, b, Backspace, Enter, c leaves "a", a line end and "c"; Backspace on empty text
        // does nothing.
        if (key->key() == Qt::Key_Backspace)
            m_text.chop(1);
        else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            m_text += QLatin1Char('\n');
        else if (!(key->modifiers() & command) && !key->text().isEmpty() && key->text().at(0).isPrint())
            m_text += key->text();
        // Swallowed, so that a collected key does not reach the page as well.
        return true;
    }
    case QEvent::KeyRelease:
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
