#pragma once
// One contact as the account server lists it and as a row of the account's
// contact table holds it: what the contact worker hands to the store.

#include <QString>

struct contact_info
{
    QString dataid;            // the server's id of the contact; the row's key
    bool important = false;    // starred; stored as 1 or 0
    QString friendnickname;
    QString friendmail;
    QString usermail;          // the account whose store holds the row
    QString portrait;          // ":/Skin/officialAccounts/<icon>.png" for a known sender, else empty
    QString friendnamepinyin;  // pinyin of the lower-cased nickname: the sort key
};
