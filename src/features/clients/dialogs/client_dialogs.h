#pragma once

#include "core/widgets/app_dialog.h"
#include "features/clients/data/client_model.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace tallimor {

// A dialog of labelled fields, each with its error line, and a confirm button
// that runs `check` and, when it passes, `onConfirm` and closes.
class ClientFormDialog : public AppDialog {
  Q_OBJECT
 public:
  ClientFormDialog(QWidget* parent, const QString& title, const QString& text = {});
  // A field; `numeric` keeps only digits with at most one point (from the first other character on, the text is cut).
  QLineEdit* addField(const QString& key, const QString& label, const QString& hint = {}, const QString& text = {},
                      bool numeric = false);
  void addNote(QWidget* w);
  QLineEdit* field(const QString& key) const { return fields_.value(key); }
  QString value(const QString& key) const;
  void setError(const QString& key, const QString& error);
  QString error(const QString& key) const;
  AppButton* addConfirm(const QString& text, std::function<bool()> check, std::function<void()> onConfirm);
  // A confirm that waits for its change, disabled and saying so: the dialog
  // closes once `save` went through; otherwise it stays, as typed, with the
  // words `save` answered.
  using Saving = std::function<QCoro::Task<std::optional<QString>>()>;
  AppButton* addSavingConfirm(const QString& text, std::function<bool()> check, Saving save);
  AppButton* confirmButton() const { return confirm_; }
  // The words of the last refused save; empty when none is shown.
  QString saveError() const;

 private:
  QWidget* body_;
  QHash<QString, QLineEdit*> fields_;
  QHash<QString, QLabel*> errors_;
  AppButton* confirm_ = nullptr;
  QLabel* saveError_ = nullptr;
};

// Keeps the leading part of `text` made of digits with at most one point.
QString numericPrefix(const QString& text);

struct NewClient {
  QString name;
  std::optional<QString> phone, email, address, website, productName;
  double quantity = 1;
};
// `save` answers nothing when the client was added, else the words to show.
ClientFormDialog* makeAddClientDialog(QWidget* parent, std::function<QCoro::Task<std::optional<QString>>(NewClient)> save);

struct ClientContact {
  QString name, phone, email, address, website;
};
ClientFormDialog* makeEditClientDialog(QWidget* parent, const ClientItem& client,
                                      std::function<QCoro::Task<std::optional<QString>>(ClientContact)> save);

// Accepted means "Permanently Delete".
AppDialog* makeDeleteClientDialog(QWidget* parent, const ClientItem& client);

// A read-only view of the client; closes with one of these or Rejected.
enum ClientDetailsChoice { EditChosen = 10, AddProductChosen = 11, DeleteChosen = 12 };
AppDialog* makeClientDetailsDialog(QWidget* parent, const ClientItem& client);

ClientFormDialog* makeQuantityDialog(QWidget* parent, const ClientItem& client, const ClientDeductedProduct& line,
                                     std::function<QCoro::Task<std::optional<QString>>(double)> save);
// The value a quick step gives, or none when the step does nothing.
std::optional<QString> quickStep(const QString& text, int step);

// `save` answers nothing when the line was taken, else the words to show. The
// edit gives `save` only the fields changed from the line as opened.
ClientFormDialog* makeAddProductDialog(QWidget* parent, const ClientItem& client,
                                       std::function<QCoro::Task<std::optional<QString>>(QString, double)> save);
ClientFormDialog* makeEditProductDialog(
    QWidget* parent, const ClientItem& client, const ClientDeductedProduct& line,
    std::function<QCoro::Task<std::optional<QString>>(std::optional<QString>, std::optional<QString>, std::optional<double>)>
        save);
// Accepted means "Delete Product".
AppDialog* makeDeleteProductDialog(QWidget* parent, const ClientItem& client, const ClientDeductedProduct& line);

}  // namespace tallimor
