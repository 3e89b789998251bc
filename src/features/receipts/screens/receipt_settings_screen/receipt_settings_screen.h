#pragma once

#include "features/receipts/logic/receipt_settings_form.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tallimor {

class AppBar;
class ImageTile;
class LabelledTextField;
class Navigator;
class ProviderContainer;
class RadioRow;
class RefusalLine;
class SettingsSection;
class SwitchTile;

// The page on which the owner decides what every receipt shows. It edits a
// copy of the receipt settings and writes nothing before Save; Save stores
// the whole record and sends the shop's name, phone, address and logo
// address to its profile.
class ReceiptSettingsScreen : public QWidget {
  Q_OBJECT
 public:
  ReceiptSettingsScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  // The page's state; its texts are the fields' as of the last Save.
  const ReceiptSettingsFormState& form() const { return form_; }
  bool isSaving() const { return saving_; }

  AppBar* appBar() const { return bar_; }
  QToolButton* closeButton() const { return close_; }
  QToolButton* saveButton() const { return save_; }
  QWidget* savingLayer() const { return layer_; }
  QList<SettingsSection*> sections() const { return sections_; }
  // By the field's English label ("Business Name", "Website", ...).
  LabelledTextField* field(const QString& label) const { return fields_.value(label); }
  // By the switch's English title.
  SwitchTile* switchTile(const QString& title) const { return switches_.value(title); }
  RadioRow* orderByRow() const { return orderBy_; }
  RadioRow* shareAppRow() const { return shareApp_; }
  RadioRow* templateRow() const { return template_; }
  ImageTile* logoTile() const { return logoTile_; }
  QCheckBox* showLogoBox() const { return showLogo_; }
  QPushButton* selectQrButton() const { return selectQr_; }
  QWidget* qrPreview() const { return qrPreview_; }
  QToolButton* removeQrButton() const { return removeQr_; }
  // Where a refusal of the back end stays said until the next edit or Save.
  RefusalLine* refusalLine() const { return refusalLine_; }

 private:
  QString tr(const QString& label) const;
  // Sets a text now and again whenever the language changes.
  void translated(std::function<void(const QString&)> set, const QString& label, const QString& suffix = {});
  void retranslate();
  void buildBusiness(QWidget* host);
  void buildLogo(QWidget* host);
  void buildCustomization(QWidget* host);
  void buildTemplate(QWidget* host);
  void buildSocial(QWidget* host);
  void buildToggles(QWidget* host);
  void buildOrdering(QWidget* host);
  void buildSharing(QWidget* host);
  SettingsSection* section(const QString& title, QWidget* host);
  LabelledTextField* textField(SettingsSection* section, const char* label, QString hint, bool translateHint,
                               QString ReceiptSettingsModel::*field, bool ReceiptSettingsModel::*shown = nullptr,
                               bool translateLabel = true, const QString& labelSuffix = {});
  void showForm();
  void showLogo();
  void showQr();
  void readTexts();
  void setSaving(bool saving);

  QCoro::Task<void> saveSettings();
  QCoro::Task<void> pickAndProcessImage();
  QCoro::Task<void> uploadQrCode();

  ProviderContainer& ref_;
  Navigator& nav_;
  ReceiptSettingsFormState form_;
  bool saving_ = false;

  AppBar* bar_;
  QToolButton* close_;
  QToolButton* save_;
  QStackedWidget* saveSlot_;
  QWidget* layer_;
  QList<SettingsSection*> sections_;
  QHash<QString, LabelledTextField*> fields_;
  QList<std::pair<LabelledTextField*, QString ReceiptSettingsModel::*>> texts_;
  QHash<QString, SwitchTile*> switches_;
  QHash<QCheckBox*, bool ReceiptSettingsModel::*> boxes_;
  RadioRow* orderBy_;
  RadioRow* shareApp_;
  RadioRow* template_;
  ImageTile* logoTile_;
  QCheckBox* showLogo_;
  SwitchTile* qrSwitch_;
  QPushButton* selectQr_;
  QWidget* qrPreview_;
  QLabel* qrImage_;
  QToolButton* removeQr_;
  RefusalLine* refusalLine_;
  QList<std::pair<std::function<void(const QString&)>, std::pair<QString, QString>>> labels_;
};

}  // namespace tallimor
