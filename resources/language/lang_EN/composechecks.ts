<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>WriteMail</name>
    <message>
        <source>msg_content_receiverError</source>
        <comment>msgContentReceiverError</comment>
        <translation>Please check the recipients: give at least one, and every address in To must be a valid mail address.</translation>
    </message>
    <message>
        <source>msg_content_ccError</source>
        <comment>msgContentCCError</comment>
        <translation>An address in CC is not a valid mail address.</translation>
    </message>
    <message>
        <source>msg_content_bccError</source>
        <comment>msgContentBCCError</comment>
        <translation>An address in BCC is not a valid mail address.</translation>
    </message>
    <message>
        <source>msg_title_confirm </source>
        <comment>msgTitleConfirm</comment>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>msg_content_subjectBlank</source>
        <comment>msgContentSubjectBlank</comment>
        <translation>This mail has no subject. Send it anyway?</translation>
    </message>
    <message>
        <source>msg_content_sendFailed</source>
        <comment>msgContentSendFailed</comment>
        <translation>The mail was not sent: %1. It stays in this window and in Sending.</translation>
    </message>
    <message>
        <source>writeMail_sendFailure_stopped</source>
        <comment>writeMailSendFailureStopped</comment>
        <translation>the send was stopped before the server had the whole mail</translation>
    </message>
    <message>
        <source>writeMail_sendFailure_file</source>
        <comment>writeMailSendFailureFile</comment>
        <translation>the mail file could not be read</translation>
    </message>
    <message>
        <source>writeMail_sendFailure_serverAddress</source>
        <comment>writeMailSendFailureServerAddress</comment>
        <translation>the outgoing server named in the account settings cannot be used</translation>
    </message>
    <message>
        <source>writeMail_sendFailure_password</source>
        <comment>writeMailSendFailurePassword</comment>
        <translation>the stored password cannot be opened on this computer; please sign in to the account again</translation>
    </message>
    <message>
        <source>writeMail_sendFailure_login</source>
        <comment>writeMailSendFailureLogin</comment>
        <translation>the server refused the login (user name or password)</translation>
    </message>
    <message>
        <source>writeMail_sendFailure_unreachable</source>
        <comment>writeMailSendFailureUnreachable</comment>
        <translation>the outgoing mail server cannot be reached</translation>
    </message>
    <message>
        <source>writeMail_sendFailure_noAnswer</source>
        <comment>writeMailSendFailureNoAnswer</comment>
        <translation>the outgoing mail server stopped answering</translation>
    </message>
    <message>
        <source>writeMail_sendFailure_noEncryption</source>
        <comment>writeMailSendFailureNoEncryption</comment>
        <translation>the server offers no encrypted connection, so the password was not sent</translation>
    </message>
    <message>
        <source>writeMail_sendFailure_certificate</source>
        <comment>writeMailSendFailureCertificate</comment>
        <translation>the secure connection failed: the server's certificate is not trusted</translation>
    </message>
    <message>
        <source>writeMail_sendFailure_refused</source>
        <comment>writeMailSendFailureRefused</comment>
        <translation>the server did not accept the mail (the sender or a recipient was refused)</translation>
    </message>
    <message>
        <source>writeMail_sendFailure_connectionLost</source>
        <comment>writeMailSendFailureConnectionLost</comment>
        <translation>the connection to the server broke off</translation>
    </message>
    <message>
        <source>writeMail_sendFailure_other</source>
        <comment>writeMailSendFailureOther</comment>
        <translation>the transfer failed</translation>
    </message>
    <message>
        <source>writeMail_buildFailure_unreadable</source>
        <comment>writeMailBuildFailureUnreadable</comment>
        <translation>the file %1 cannot be read</translation>
    </message>
    <message>
        <source>writeMail_buildFailure_notWritten</source>
        <comment>writeMailBuildFailureNotWritten</comment>
        <translation>the mail file %1 cannot be written (is the disk full?)</translation>
    </message>
    <message>
        <source>writeMail_buildFailure_sealFailed</source>
        <comment>writeMailBuildFailureSealFailed</comment>
        <translation>the mail could not be encrypted</translation>
    </message>
    <message>
        <source>writeMail_keyFailure_unreachable</source>
        <comment>writeMailKeyFailureUnreachable</comment>
        <translation>the account server cannot be reached</translation>
    </message>
    <message>
        <source>writeMail_keyFailure_serverError</source>
        <comment>writeMailKeyFailureServerError</comment>
        <translation>the account server answered with an error</translation>
    </message>
    <message>
        <source>writeMail_keyFailure_notKeys</source>
        <comment>writeMailKeyFailureNotKeys</comment>
        <translation>the account server's answer holds no keys</translation>
    </message>
    <message>
        <source>writeMail_keyFailure_refused</source>
        <comment>writeMailKeyFailureRefused</comment>
        <translation>the account server refused to hand them out</translation>
    </message>
    <message>
        <source>msg_content_keyPairFailed</source>
        <comment>msgContentKeyPairFailed</comment>
        <translation>The encryption keys of this account could not be fetched: %1. They are being fetched again; please try again in a moment, or send without encryption.</translation>
    </message>
    <message>
        <source>msg_content_closeUnsaved</source>
        <comment>msgContentCloseUnsaved</comment>
        <translation>This mail has changes that are not saved. Save it as a draft before closing?</translation>
    </message>
    <message>
        <source>msg_okButton_saveDraft</source>
        <comment>msgOkButtonSaveDraft</comment>
        <translation>Save draft</translation>
    </message>
    <message>
        <source>msg_okButton_discard</source>
        <comment>msgOkButtonDiscard</comment>
        <translation>Discard</translation>
    </message>
    <message>
        <source>msg_okButton_goBack</source>
        <comment>msgOkButtonGoBack</comment>
        <translation>Go back</translation>
    </message>
</context>
</TS>
