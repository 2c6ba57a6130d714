#pragma once
// The subjects the mail page's list shows, sorted, for tests that check
// what reached the shown Inbox. Header-only.

#include "mail/mailpage/MailInfoForm.h"
#include "mail/mailList/MailListController.h"
#include "mail/mailList/TreeModel.h"

#include <QAbstractItemModel>
#include <QStringList>

inline QStringList listedSubjects(MailInfoForm* page)
{
    QStringList out;
    const QAbstractItemModel* model = page->mailListController()->model();
    for (int g = 0; g < model->rowCount(); ++g) {
        const QModelIndex group = model->index(g, 0);
        for (int r = 0; r < model->rowCount(group); ++r)
            out << model->index(r, 4, group).data().toString();
    }
    out.sort();
    return out;
}
