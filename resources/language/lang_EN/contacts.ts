<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ContactInfoForm</name>
    <message>
        <source>Form</source>
        <translation>Contacts</translation>
    </message>
    <message>
        <source>New contact</source>
        <translation>New contact</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Email</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Search contact</source>
        <translation>Search contacts</translation>
    </message>
    <message>
        <source>Sort:Name</source>
        <translation>Sort: Name</translation>
    </message>
    <message>
        <source>A-Z</source>
        <translation>A-Z</translation>
    </message>
    <message>
        <source>Relate mails</source>
        <translation>Related mails</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Email:</source>
        <translation>Email:</translation>
    </message>
    <message>
        <source>mail address</source>
        <translation>Mail address</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>contact_list_others</source>
        <comment>contactListOthers</comment>
        <translation>Others</translation>
    </message>
    <message>
        <source>contact_action_write</source>
        <comment>contactActionWrite</comment>
        <translation>Write mail</translation>
    </message>
    <message>
        <source>contact_action_delete</source>
        <comment>contactActionDelete</comment>
        <translation>Delete</translation>
    </message>
    <message>
        <source>contact_action_new</source>
        <comment>contactActionNew</comment>
        <translation>New contact</translation>
    </message>
    <message>
        <source>contact_action_manage</source>
        <comment>contactActionManage</comment>
        <translation>Accounts</translation>
    </message>
    <message>
        <source>contact_action_setting</source>
        <comment>contactActionSetting</comment>
        <translation>Settings</translation>
    </message>
    <message>
        <source>contact_action_help</source>
        <comment>contactActionHelp</comment>
        <translation>Help</translation>
    </message>
    <message>
        <source>contact_action_about</source>
        <comment>contactActionAbout</comment>
        <translation>About</translation>
    </message>
    <message>
        <source>contact_action_quit</source>
        <comment>contactActionQuit</comment>
        <translation>Quit</translation>
    </message>
    <message>
        <source>mail_action_changeLanguage</source>
        <comment>mailActionChangeLanguage</comment>
        <translation>Language</translation>
    </message>
    <message>
        <source>mail_action_languageSubMenuEN</source>
        <comment>mailActionLanguageSubMenuEN</comment>
        <translation>English</translation>
    </message>
    <message>
        <source>mail_action_languageSubMenuCH</source>
        <comment>mailActionLanguageSubMenuCH</comment>
        <translation>简体中文</translation>
    </message>
    <message>
        <source>mail_action_languageSubMenuTC</source>
        <comment>mailActionLanguageSubMenuTC</comment>
        <translation>繁體中文</translation>
    </message>
    <message>
        <source>msg_title_tip</source>
        <comment>msgTitleTip</comment>
        <translation>Tip</translation>
    </message>
    <message>
        <source>msg_title_error</source>
        <comment>msgTitleError</comment>
        <translation>Error</translation>
    </message>
    <message>
        <source>msg_title_confirm</source>
        <comment>msgTitleConfirm</comment>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>msg_content_selectRecord</source>
        <comment>msgContentSelectRecord</comment>
        <translation>Please select a contact first.</translation>
    </message>
    <message>
        <source>msg_content_confrimDelete</source>
        <comment>msgContentConfirmDelete</comment>
        <translation>Delete the selected contacts?</translation>
    </message>
    <message>
        <source>msg_content_accountOrMailError</source>
        <comment>msgContentAccountOrMailError</comment>
        <translation>Please enter a name and one valid mail address.</translation>
    </message>
    <message>
        <source>msg_content_updateContactFailed</source>
        <comment>msgContentUpdateContactFailed</comment>
        <translation>The server did not take the change. At the next update the contact shows what the server keeps.</translation>
    </message>
    <message>
        <source>msg_content_deleteContactFailed</source>
        <comment>msgContentDeleteContactFailed</comment>
        <translation>The server did not delete the contact. It is listed again at the next update.</translation>
    </message>
</context>
<context>
    <name>NewContact</name>
    <message>
        <source>Contact</source>
        <translation>Contact</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Email:</source>
        <translation>Email:</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>newContact_title</source>
        <comment>newContactTitle</comment>
        <translation>New contact</translation>
    </message>
    <message>
        <source>msg_title_error</source>
        <comment>msgTitleError</comment>
        <translation>Error</translation>
    </message>
    <message>
        <source>msg_content_accountOrMailError</source>
        <comment>msgContentAccountOrMailError</comment>
        <translation>Please enter a name and one valid mail address.</translation>
    </message>
    <message>
        <source>msg_content_saveContactFailed</source>
        <comment>msgContentSaveContactFailed</comment>
        <translation>The contact could not be saved. Please try again.</translation>
    </message>
</context>
</TS>
