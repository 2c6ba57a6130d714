#pragma once

// The mail page of the main window: folder tree, mail list, preview and the
// toolbar above them.
//
// The implementation is split by concern:
//   MailInfoForm.cpp          construction, widget look-up, fixed wiring,
//                             window and page buttons
//   MailInfoForm_layout.cpp   width-driven toolbar, preview layouts, the
//                             blank / conversation page switch
//   MailInfoForm_pending.cpp  slots whose behaviour comes with later work
//                             (tree, list, receive, actions); they log once
//   MailInfoForm_popup.cpp    the new-mail announcement

#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class QMenu;
class QPushButton;

namespace Ui {
class MailInfoForm;
}

class MailInfoForm : public QWidget {
  Q_OBJECT

 public:
  // Preview pane positions, as the layout menu offers them.
  enum PreviewLayout { PreviewRight = 0, PreviewBottom = 1, PreviewNone = 2 };
  Q_ENUM(PreviewLayout)

  MailInfoForm(bool cameFromLogin, QWidget* parent);
  ~MailInfoForm() override;

  // Announces new mail of a receive run: pop-up, then sound.
  void popupNewMailTip(int newCount, QString account, QString mailId, QString box);

  // Shows an account's first box with a search text (contacts page request).
  void selectAccountBoxWithSearch(QString account, QString text);

  PreviewLayout previewLayout() const { return m_previewLayout; }
  void setPreviewLayout(PreviewLayout layout);

  // True while the conversation pane (not the blank page) is shown.
  bool conversationPageShown() const;

 signals:
  // 0 minimise, 1 maximise/restore, 2 close.
  void signalMainWindowButtonClicked(int button);
  // 0 mail, 1 contacts, 2 calendar.
  void signalWidgetMainMenuClicked(int page);
  void signalShowLoginForm();
  void signalShowSystemSettingForm(int page, int account, int subPage);

 public slots:
  // restored: true when the window has just returned to normal size.
  void slotMailInfoFormMaximized(bool restored);
  void slotUpdateTreeWidgetMailFormBoxNoSignal(QString account, bool added);
  void slotUpdateThreadAutoStatus(QString account, bool on);
  void slotSendMailOverProcess(QString account, bool ok, QStringList info);
  void slotSendDraftProcess(QString account, QString mailId, QString result);
  void slotShowViewMailForm(QString account, QString mailId, QString box);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void findFormWidgets();
  void connectMailFormSignals();
  void notAvailableYet(const char* what);

  Ui::MailInfoForm* ui = nullptr;
  bool m_cameFromLogin = false;
  PreviewLayout m_previewLayout = PreviewRight;
  QSet<QByteArray> m_loggedPending;
};
