// The mails of the conversation, oldest first. The program fills the block
// between the outer brackets once per mail, every value a complete script
// literal; each filled copy ends in a comma.
var mailDataList = [
{
key: %%%MailKey%%%,
senderNick: %%%SenderNick%%%,
receiversNick: %%%ReceiversNick%%%,
toNick: %%%ToNick%%%,
ccNick: %%%CcNick%%%,
bccNick: %%%BccNick%%%,
dateTimeNumber: %%%DateTimeNumber%%%,
from: %%%FromValue%%%,
to: %%%ToValue%%%,
cc: %%%CcValue%%%,
bcc: %%%BccValue%%%,
dateTime: %%%DateTime%%%,
size: %%%SizeValue%%%,
textPlain: %%%TextPlain%%%,
content: %%%Content%%%,
attachments: [%%%attachmentList%%%],
canReply: %%%BCanReply%%%,
isReplied: %%%BIsReplayed%%%,
replyStyle: %%%Style%%%,
replyMsg: %%%Msg%%%,
read: %%%readState%%%,
star: %%%starState%%%,
lock: %%%lockState%%%
},
];
