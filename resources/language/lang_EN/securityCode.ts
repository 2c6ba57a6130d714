<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>SecurityCodeSetting</name>
    <message>
        <source>Set security code</source>
        <translation>Set security code</translation>
    </message>
    <message>
        <source>Set the binding account</source>
        <translation>Set the binding account</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Please set 4 bits security code</source>
        <translation>Set a 4-digit security code</translation>
    </message>
    <message>
        <source>Input code</source>
        <translation>New code</translation>
    </message>
    <message>
        <source>Input again</source>
        <translation>Repeat code</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>securityCodeSet_title</source>
        <translation>Set security code</translation>
    </message>
    <message>
        <source>securityCodeSetTitle</source>
        <translation>Set security code</translation>
    </message>
    <message>
        <source>securityCodeSet_lineEdit_bindingAccount</source>
        <translation>Phone number or mail address</translation>
    </message>
    <message>
        <source>securityCodeSetLineEditBindingAccount</source>
        <translation>Phone number or mail address</translation>
    </message>
    <message>
        <source>securityCodeSet_lineEdit_verificationCode</source>
        <translation>6-digit code</translation>
    </message>
    <message>
        <source>securityCodeSetLineEditVerificationCode</source>
        <translation>6-digit code</translation>
    </message>
    <message>
        <source>securityCodeSet_tryAgainLater</source>
        <translation>Try again later</translation>
    </message>
    <message>
        <source>securityCodeSet_sendValidationCode</source>
        <translation>Send code</translation>
    </message>
    <message>
        <source>securityCodeSetSendValidationCode</source>
        <translation>Send code</translation>
    </message>
    <message>
        <source>securityCodeSet_resendAfterSeconds</source>
        <translation> s</translation>
    </message>
    <message>
        <source>securityCodeSetResendAfterSeconds</source>
        <translation> s</translation>
    </message>
    <message>
        <source>securityCodeSet_resendBeforeSeconds</source>
        <translation>Resend in </translation>
    </message>
    <message>
        <source>securityCodeSetResendBeforeSeconds</source>
        <translation>Resend in </translation>
    </message>
    <message>
        <source>msg_content_inputCannotBeNull</source>
        <translation>Please fill in the field.</translation>
    </message>
    <message>
        <source>msgContentInputCannotBeNull</source>
        <translation>Please fill in the field.</translation>
    </message>
    <message>
        <source>msg_content_inputsLengthMustBeSix</source>
        <translation>The verification code has 6 digits.</translation>
    </message>
    <message>
        <source>msgContentInputsLengthMustBeSix</source>
        <translation>The verification code has 6 digits.</translation>
    </message>
    <message>
        <source>msg_content_inputsLengthMustBeFour</source>
        <translation>The security code has 4 digits.</translation>
    </message>
    <message>
        <source>msgContentInputsLengthMustBeFour</source>
        <translation>The security code has 4 digits.</translation>
    </message>
    <message>
        <source>msg_content_inputsNotBeSame</source>
        <translation>The codes do not match.</translation>
    </message>
    <message>
        <source>msgContentInputsNotBeSame</source>
        <translation>The codes do not match.</translation>
    </message>
    <message>
        <source>wrong_verification_code</source>
        <translation>Wrong verification code.</translation>
    </message>
    <message>
        <source>wrongVerificationCode</source>
        <translation>Wrong verification code.</translation>
    </message>
    <message>
        <source>msg_content_modifyFailed</source>
        <translation>The code could not be set. Please try again.</translation>
    </message>
    <message>
        <source>msgContentModifyFailed</source>
        <translation>The code could not be set. Please try again.</translation>
    </message>
    <message>
        <source>securityCode_serverUnreachable</source>
        <translation>Server not reachable. Please try again later.</translation>
    </message>
    <message>
        <source>securityCodeServerUnreachable</source>
        <translation>Server not reachable. Please try again later.</translation>
    </message>
    <message>
        <source>securityCode_sendCodeFailed</source>
        <translation>The code could not be sent. Please try again.</translation>
    </message>
    <message>
        <source>securityCodeSendCodeFailed</source>
        <translation>The code could not be sent. Please try again.</translation>
    </message>
</context>
<context>
    <name>SecurityCodeInput</name>
    <message>
        <source>Input security code</source>
        <translation>Enter security code</translation>
    </message>
    <message>
        <source>Please input 4 bits security code</source>
        <translation>Enter your 4-digit security code</translation>
    </message>
    <message>
        <source>Forget?</source>
        <translation>Forgot?</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>securityCodeInput_title</source>
        <translation>Enter security code</translation>
    </message>
    <message>
        <source>securityCodeInputTitle</source>
        <translation>Enter security code</translation>
    </message>
    <message>
        <source>msg_content_inputCannotBeNull</source>
        <translation>Please fill in the field.</translation>
    </message>
    <message>
        <source>msgContentInputCannotBeNull</source>
        <translation>Please fill in the field.</translation>
    </message>
    <message>
        <source>msg_content_inputsLengthMustBeFour</source>
        <translation>The security code has 4 digits.</translation>
    </message>
    <message>
        <source>msgContentInputsLengthMustBeFour</source>
        <translation>The security code has 4 digits.</translation>
    </message>
    <message>
        <source>msg_content_retrievePassword</source>
        <translation>Too many wrong codes. Please retrieve your code.</translation>
    </message>
    <message>
        <source>msgContentRetrievePassword</source>
        <translation>Too many wrong codes. Please retrieve your code.</translation>
    </message>
    <message>
        <source>msg_content_securityTimesLeft</source>
        <translation>Wrong code. Attempts left: </translation>
    </message>
    <message>
        <source>msgContentSecurityTimesLeft</source>
        <translation>Wrong code. Attempts left: </translation>
    </message>
    <message>
        <source>msg_content_securityTimesRight</source>
        <translation>.</translation>
    </message>
    <message>
        <source>msgContentSecurityTimesRight</source>
        <translation>.</translation>
    </message>
    <message>
        <source>msgBox_retrieveSecurityCode</source>
        <translation>Retrieve</translation>
    </message>
    <message>
        <source>msgBoxRetrieveSecurityCode</source>
        <translation>Retrieve</translation>
    </message>
    <message>
        <source>securityCode_checkUnreachable</source>
        <translation>Server not reached; no attempt was used.</translation>
    </message>
    <message>
        <source>securityCodeCheckUnreachable</source>
        <translation>Server not reached; no attempt was used.</translation>
    </message>
    <message>
        <source>securityCode_replyUnreadable</source>
        <translation>Unreadable server reply; no attempt was used.</translation>
    </message>
    <message>
        <source>securityCodeReplyUnreadable</source>
        <translation>Unreadable server reply; no attempt was used.</translation>
    </message>
</context>
<context>
    <name>SecurityCodeForget</name>
    <message>
        <source>Forget security code</source>
        <translation>Forgot security code</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Please reset your security code</source>
        <translation>Set a new security code</translation>
    </message>
    <message>
        <source>Input code</source>
        <translation>New code</translation>
    </message>
    <message>
        <source>再次输入新安全码</source>
        <translation>Repeat new code</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>securityCodeForget_title</source>
        <translation>Reset security code</translation>
    </message>
    <message>
        <source>securityCodeForgetTitle</source>
        <translation>Reset security code</translation>
    </message>
    <message>
        <source>securityCodeForget_lineEdit_verificationCode</source>
        <translation>6-digit code</translation>
    </message>
    <message>
        <source>securityCodeForgetLineEditVerificationCode</source>
        <translation>6-digit code</translation>
    </message>
    <message>
        <source>securityCodeSet_tryAgainLater</source>
        <translation>Try again later</translation>
    </message>
    <message>
        <source>securityCodeSet_sendValidationCode</source>
        <translation>Send code</translation>
    </message>
    <message>
        <source>securityCodeSetSendValidationCode</source>
        <translation>Send code</translation>
    </message>
    <message>
        <source>securityCodeSet_resendAfterSeconds</source>
        <translation> s</translation>
    </message>
    <message>
        <source>securityCodeSetResendAfterSeconds</source>
        <translation> s</translation>
    </message>
    <message>
        <source>securityCodeSet_resendBeforeSeconds</source>
        <translation>Resend in </translation>
    </message>
    <message>
        <source>securityCodeSetResendBeforeSeconds</source>
        <translation>Resend in </translation>
    </message>
    <message>
        <source>securityCode_bindingMailTip</source>
        <translation>A verification code will be sent to your bound mail address:</translation>
    </message>
    <message>
        <source>securityCodeBindingMailTip</source>
        <translation>A verification code will be sent to your bound mail address:</translation>
    </message>
    <message>
        <source>securityCode_bindingPhoneTip</source>
        <translation>A verification code will be sent to your bound phone:</translation>
    </message>
    <message>
        <source>securityCodeBindingPhoneTip</source>
        <translation>A verification code will be sent to your bound phone:</translation>
    </message>
    <message>
        <source>securityCode_noBind</source>
        <translation>No phone number or mail address is bound: no code can be sent.</translation>
    </message>
    <message>
        <source>securityCodeNoBind</source>
        <translation>No phone number or mail address is bound: no code can be sent.</translation>
    </message>
    <message>
        <source>msg_content_inputCannotBeNull</source>
        <translation>Please fill in the field.</translation>
    </message>
    <message>
        <source>msgContentInputCannotBeNull</source>
        <translation>Please fill in the field.</translation>
    </message>
    <message>
        <source>msg_content_inputsLengthMustBeSix</source>
        <translation>The verification code has 6 digits.</translation>
    </message>
    <message>
        <source>msgContentInputsLengthMustBeSix</source>
        <translation>The verification code has 6 digits.</translation>
    </message>
    <message>
        <source>securityCodeForget_wrongVerificationCode</source>
        <translation>Wrong verification code.</translation>
    </message>
    <message>
        <source>securityCodeForgetWrongVerificationCode</source>
        <translation>Wrong verification code.</translation>
    </message>
    <message>
        <source>msg_content_inputsLengthMustBeFour</source>
        <translation>The security code has 4 digits.</translation>
    </message>
    <message>
        <source>msgContentInputsLengthMustBeFour</source>
        <translation>The security code has 4 digits.</translation>
    </message>
    <message>
        <source>msg_content_inputsNotBeSame</source>
        <translation>The codes do not match.</translation>
    </message>
    <message>
        <source>msgContentInputsNotBeSame</source>
        <translation>The codes do not match.</translation>
    </message>
    <message>
        <source>msg_content_newSecurityCodeSettingFailed</source>
        <translation>The new code could not be saved. Please try again.</translation>
    </message>
    <message>
        <source>msgContentNewSecurityCodeSettingFailed</source>
        <translation>The new code could not be saved. Please try again.</translation>
    </message>
    <message>
        <source>securityCode_serverUnreachable</source>
        <translation>Server not reachable. Please try again later.</translation>
    </message>
    <message>
        <source>securityCodeServerUnreachable</source>
        <translation>Server not reachable. Please try again later.</translation>
    </message>
    <message>
        <source>securityCode_sendCodeFailed</source>
        <translation>The code could not be sent. Please try again.</translation>
    </message>
    <message>
        <source>securityCodeSendCodeFailed</source>
        <translation>The code could not be sent. Please try again.</translation>
    </message>
</context>
</TS>
