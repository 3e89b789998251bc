#pragma once

#include "core/state/provider.h"
#include "core/state/state_notifier.h"
#include "features/clients/data/client_model.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <memory>
#include <optional>

namespace tallimor {

class ApiClient;

struct ClientsState {
  QList<ClientItem> clients;
  bool isLoading = false;
  QString searchQuery;

  // The clients whose name, or one of whose product names, holds the trimmed
  // search text (any case); all of them for a blank text. Lines are not filtered.
  QList<ClientItem> filteredClients() const;
  bool operator==(const ClientsState&) const = default;
};

// The shop's institutional clients, kept only on the back end: the list here
// is what the last fetch brought. Changes answer true only when the back end
// accepted them; nothing is queued.
class ClientsNotifier : public StateNotifier<ClientsState> {
 public:
  explicit ClientsNotifier(std::shared_ptr<ApiClient> api);

  QCoro::Task<void> fetchClients();
  void setSearchQuery(const QString& query);
  // `refusal`, when given, receives what the back end said (or why nothing
  // was answered) when the change was not accepted.
  QCoro::Task<bool> addClient(QString name, std::optional<QString> phone, std::optional<QString> email,
                              std::optional<QString> address, std::optional<QString> websiteUrl,
                              std::optional<QString> productName, double quantity, QString* refusal = nullptr);
  // Sends only the contact fields `edited` changed from `opened`, laid over
  // the client as the back end holds it just before: another till's change
  // to another field meanwhile stands. Nothing changed sends nothing (true).
  // A client the back end no longer lists, or a list it could not give, is
  // refused with a reason and nothing is sent.
  QCoro::Task<bool> editClient(ClientItem opened, ClientItem edited, QString* refusal = nullptr);
  // Optimistic: the client leaves the list at once and comes back on a refusal.
  QCoro::Task<bool> deleteClient(qint64 id, QString* refusal = nullptr);
  QCoro::Task<bool> addProduct(qint64 clientId, QString productName, double quantity, QString* refusal = nullptr);
  // Sends only what is given: a field left out stays as the back end holds it.
  QCoro::Task<bool> editProduct(qint64 clientId, std::optional<QString> clientName, qint64 productId,
                                std::optional<QString> productName, std::optional<double> quantity,
                                QString* refusal = nullptr);
  QCoro::Task<bool> deleteProduct(qint64 productId);
  QCoro::Task<bool> updateQuantity(qint64 productId, double quantity, QString* refusal = nullptr);

 private:
  // The clients as the back end lists them; none when it could not be read.
  static QCoro::Task<std::optional<QList<ClientItem>>> readClients(std::shared_ptr<ApiClient> api);
  // Sends and answers whether the status is one of `accepted`; a failed
  // request is false. `refusal` receives the reason of a false.
  QCoro::Task<bool> send(QString method, QString path, QJsonObject body, QList<int> accepted, QString queryId = {},
                         QString* refusal = nullptr);

  std::shared_ptr<ApiClient> api_;
  // Counts the changes shown here (a deletion before its answer, a quantity
  // after it): a list asked for before one of them is older than the screen
  // and is not laid over it.
  quint64 localChanges_ = 0;
};

// The body keys of the contact fields whose trimmed texts differ.
QStringList changedClientFields(const ClientItem& opened, const ClientItem& edited);

extern const Provider<ClientsNotifier> clientsProvider;

}  // namespace tallimor
