#pragma once
// Runs a modal dialog. The program calls exec(); tests install an answerer
// that decides the result without a user, so no timer pokes at widgets.

#include <functional>

class QDialog;

class DialogRunner
{
public:
    // Returns the dialog's result; the answerer gets the dialog after it
    // has been made and may look at it before answering.
    using Answerer = std::function<int(QDialog* dialog)>;

    // The dialog may delete itself while it runs (delete on close): the
    // caller gets the result and must not touch a dialog it did not keep.
    static int exec(QDialog* dialog);
    // An empty answerer restores exec().
    static void setAnswerer(Answerer answerer);
};
