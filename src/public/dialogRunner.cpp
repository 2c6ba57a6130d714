#include "public/dialogRunner.h"

#include <QDialog>

namespace {
DialogRunner::Answerer& answerer()
{
    static DialogRunner::Answerer a;
    return a;
}
} // namespace

int DialogRunner::exec(QDialog* dialog)
{
    if (!dialog)
        return QDialog::Rejected;
    if (answerer())
        return answerer()(dialog);
    // exec() keeps its own guard and returns the result also when the
    // dialog was deleted while it ran.
    return dialog->exec();
}

void DialogRunner::setAnswerer(Answerer a)
{
    answerer() = std::move(a);
}
