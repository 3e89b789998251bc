#pragma once

#include "features/clients/data/client_model.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tallimor {

class Navigator;
class ProviderContainer;

// The client board: every client with its deducted product lines, a search,
// today's hidden clients, and the slip print.
class ClientDetailsScreen : public QWidget {
  Q_OBJECT
 public:
  ClientDetailsScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  static QString hiddenKeyFor(const QDate& day);

  QLineEdit* searchField() const { return search_; }
  QToolButton* clearButton() const { return clear_; }
  QPushButton* hiddenChip() const { return chip_; }
  QPushButton* addClientButton() const { return addClient_; }
  QToolButton* printButton() const { return print_; }
  QScrollArea* tableArea() const { return tableArea_; }
  // The message of the empty view; empty while it is not shown.
  QString emptyMessage() const;
  bool showsLoading() const;
  // One entry per group shown: "number|name|line;line;..." with each line "product=qty".
  QStringList groupTexts() const;
  // A control of the group at `index`: "name", "visibility", "edit", "delete";
  // of its line `line`: "qty", "plus", "editLine", "deleteLine".
  QWidget* control(int index, const QString& name, int line = -1) const;
  const QList<qint64>& hiddenClientIds() const { return hidden_; }
  bool hidesHidden() const { return hideHidden_; }

  void toggleClientVisibility(qint64 id);
  QCoro::Task<void> printDeductedProductsReceipt();
  void showAddClientDialog();
  void showEditClientDialog(const ClientItem& client);
  QCoro::Task<void> showDeleteClientConfirmationDialog(ClientItem client);
  QCoro::Task<void> showClientDetailsViewDialog(ClientItem client);
  void showQuantityInputDialog(const ClientItem& client, const ClientDeductedProduct& line);
  void showAddProductDialog(const ClientItem& client);
  void showEditProductDialog(const ClientItem& client, const ClientDeductedProduct& line);
  QCoro::Task<void> showDeleteConfirmationDialog(ClientItem client, ClientDeductedProduct line);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void loadHiddenClients();
  void rebuild();
  QWidget* buildClientGroupRow(const ClientItem& client, bool last, int number);
  QWidget* buildQtyEditableCell(const ClientItem& client, const ClientDeductedProduct& line);
  // Nothing when the change went through; else the words the form shows.
  QCoro::Task<std::optional<QString>> addClient(struct NewClient c);
  QCoro::Task<std::optional<QString>> editClient(ClientItem opened, struct ClientContact c);
  QCoro::Task<std::optional<QString>> addProduct(qint64 clientId, QString name, double quantity);
  QCoro::Task<std::optional<QString>> editProduct(qint64 clientId, std::optional<QString> clientName, qint64 lineId,
                                                  std::optional<QString> name, std::optional<double> quantity);
  QCoro::Task<std::optional<QString>> saveQuantity(qint64 id, QString productName, double quantity);

  ProviderContainer& ref_;
  Navigator& nav_;
  QLineEdit* search_;
  QToolButton* clear_;
  QPushButton* chip_;
  QPushButton* addClient_;
  QToolButton* print_;
  QStackedWidget* body_;
  QLabel* empty_;
  QScrollArea* tableArea_;
  QVBoxLayout* groups_;
  QList<qint64> hidden_;
  bool hideHidden_ = false;
  bool printingSlip_ = false;
  QList<QWidget*> groupWidgets_;
  QStringList groupTexts_;
};

}  // namespace tallimor
