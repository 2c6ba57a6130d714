#pragma once
// Senders whose mails show an organisation's icon instead of initials.

struct OfficialAccountRow
{
    const char* key;    // sender domain, or a provider system sender's whole address
    const char* icon;   // image ":/Skin/officialAccounts/<icon>.png"
};

extern const OfficialAccountRow officialAccountRows[];
extern const int officialAccountRowCount;

// The public mail provider whose own system senders are listed by whole
// address: its users' domain says nothing about the sender.
extern const char officialAccountProviderDomain[];
