/*
 * Shows the wallet holders with totals, search and row actions, and lets the user settle refills,
 * refunds and charges that are still open. Holder data comes from walletProvider: a watch on it
 * runs rebuild(), which refills the banner, then the cards and table, or shows a loading or error
 * page. Typing filters the table at once and starts a customer search whose ticket tells whether
 * its answer is still wanted. The longer actions are coroutines that wait on a dialog or the
 * provider and check that the screen still exists before touching it. moveBusy_ holds back further
 * banner actions while one is running.
 */
#include "features/wallet/screens/wallet_screen.h"
#include "features/customers/screens/customer_form_screen.h"

#include "core/database/database_helper.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/utils/shown_dates.h"
#include "core/widgets/keyboard_rules.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/navigator.h"
#include "core/widgets/placeholder_page.h"
#include "core/widgets/snack_bar.h"
#include "core/utils/json_read.h"
#include "features/orders/providers/orders_provider.h"
#include "features/wallet/models/wallet_texts.h"
#include "features/wallet/providers/money_moves.h"
#include "features/wallet/providers/wallet_provider.h"
#include "features/wallet/screens/wallet_dialogs.h"
#include "features/wallet/screens/wallet_holders_model.h"
#include "core/widgets/row_button_delegate.h"
#include "core/widgets/plain_label.h"

#include <QBoxLayout>
#include <QColor>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QStandardItemModel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

namespace tallimor {
namespace {

// One opener shared by all wallet screens, made on first use. It is returned by reference so that
// setProfileOpener() can assign to it; while it is empty, handleCustomerSelection() builds the
// profile screen itself.
WalletProfileOpener& profileOpener() {
  static WalletProfileOpener opener;
  return opener;
}

// Reads a field as text whatever its JSON type, so the number 42 gives "42". The second key is
// tried only when the first is missing or null: an empty string under the first key counts as an
// answer and is returned as it is.
QString text(const QJsonObject& o, const char* key, const char* second = nullptr) {
  QJsonValue v = o.value(QLatin1String(key));
  if ((v.isUndefined() || v.isNull()) && second) v = o.value(QLatin1String(second));
  if (v.isUndefined() || v.isNull()) return {};
  return v.isString() ? v.toString() : v.toVariant().toString();
}

// The flag may come as the number 1 or as the text "1", so both are accepted. A non-blank ID
// number is enough by itself, even when the flag is 0 or absent.
bool holdsWallet(const QJsonObject& hit) {
  const QJsonValue flag = hit.value(QStringLiteral("is_wallet_customer"));
  const bool one = flag.isDouble() ? flag.toDouble() == 1 : flag.toVariant().toString() == QLatin1String("1");
  return one || !text(hit, "id_no").trimmed().isEmpty();
}


}  // namespace

// Takes effect for every wallet screen, those already open included, because the opener is looked
// up at the moment a customer is chosen. An empty opener brings the built-in profile screen back.
void WalletScreen::setProfileOpener(WalletProfileOpener opener) { profileOpener() = std::move(opener); }

WalletScreen::WalletScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav) {
  setObjectName(QStringLiteral("WalletScreen"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  auto* bar = new AppBar(this);
  bar->setTitle(QStringLiteral("WALLET MANAGEMENT"));
  // Decided once, while the screen is being built: a navigator that counts no page at that moment
  // gives a screen without a back button.
  if (nav_.count() > 0) connect(bar->addBackButton(), &QToolButton::clicked, this, [this] { nav_.pop(); });
  auto* portal = new QPushButton(QStringLiteral("\u25A3 Parent Recharge QR"));
  portal->setObjectName(QStringLiteral("parentRechargeQr"));
  connect(portal, &QPushButton::clicked, this, [this] { showRechargePortalDialog(std::nullopt); });
  bar->addAction(portal);
  auto* refresh = new QToolButton;
  refresh->setObjectName(QStringLiteral("refreshWallets"));
  refresh->setText(QStringLiteral("\u21BB"));
  refresh->setToolTip(QStringLiteral("Refresh Wallets"));
  connect(refresh, &QToolButton::clicked, this, [this] { ref_.read(walletProvider).fetchWallets(); });
  bar->addAction(refresh);
  root->addWidget(bar);

  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(10);
  auto* searchBox = new QFrame;
  searchBox->setObjectName(QStringLiteral("walletSearchBox"));
  searchBox->setStyleSheet(QStringLiteral("#walletSearchBox{background:white; border:1px solid #d1c4e9; border-radius:10px;}"));
  auto* searchRow = new QHBoxLayout(searchBox);
  searchRow->setContentsMargins(10, 4, 6, 4);
  searchRow->addWidget(plainLabel(QString::fromUtf8("\U0001F50D")));
  search_ = new QLineEdit;
  focusWhenShown(this, search_);
  search_->setObjectName(QStringLiteral("walletSearch"));
  search_->setFrame(false);
  search_->setPlaceholderText(QStringLiteral("Search by Contact No, Customer Name, or ID / Roll No..."));
  searchRow->addWidget(search_, 1);
  spinner_ = plainLabel(QStringLiteral("\u231B"));
  spinner_->setObjectName(QStringLiteral("searchSpinner"));
  spinner_->hide();
  searchRow->addWidget(spinner_);
  clear_ = new QToolButton;
  clear_->setObjectName(QStringLiteral("clearSearch"));
  clear_->setText(QStringLiteral("\u2715"));
  clear_->setAutoRaise(true);
  clear_->hide();
  // The blocker keeps clear() from firing textChanged, so the search state is reset once, by the
  // direct call below, and not twice.
  connect(clear_, &QToolButton::clicked, this, [this] {
    const QSignalBlocker block(search_);
    search_->clear();
    onSearchChanged(QString());
  });
  searchRow->addWidget(clear_);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) { onSearchChanged(t); });
  column->addWidget(searchBox);

  suggestions_ = new QListWidget;
  suggestions_->setObjectName(QStringLiteral("walletSuggestions"));
  suggestions_->setStyleSheet(QStringLiteral("QListWidget{background:white; border:1px solid #e0e0e0; border-radius:8px;}"
                                             "QListWidget::item{border-bottom:1px solid #eeeeee;}"));
  suggestions_->hide();
  // A list row is also the index into hits_, because showSuggestions() adds the rows in that
  // order. The "more" line comes after them, so its row equals hits_.size() and the bound leaves
  // it out.
  connect(suggestions_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    const int row = suggestions_->row(item);
    if (row >= 0 && row < hits_.size()) handleCustomerSelection(hits_.at(row));
  });
  column->addWidget(suggestions_);

  movesBanner_ = new QFrame;
  movesBanner_->setObjectName(QStringLiteral("walletMovesBanner"));
  movesBanner_->setStyleSheet(QStringLiteral("#walletMovesBanner{background:#fff8e1; border:1px solid #ffb300; border-radius:10px;}"));
  auto* banner = new QVBoxLayout(movesBanner_);
  banner->setContentsMargins(10, 8, 10, 8);
  journalProblem_ = plainLabel({}, QStringLiteral("color:#c62828; font-weight:600;"));
  journalProblem_->setObjectName(QStringLiteral("walletJournalProblem"));
  journalProblem_->setWordWrap(true);
  banner->addWidget(journalProblem_);
  movesModel_ = new QStandardItemModel(this);
  movesView_ = new QListView;
  movesView_->setObjectName(QStringLiteral("walletMoves"));
  movesView_->setModel(movesModel_);
  movesView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  movesView_->setSelectionMode(QAbstractItemView::SingleSelection);
  movesView_->setMaximumHeight(120);
  banner->addWidget(movesView_);
  auto* moveRow = new QHBoxLayout;
  // The first string of each pair is at once the button's object name, the action actOnMove()
  // compares and the key moveButton() looks up. A changed name has to be changed in all of these
  // places.
  const std::pair<const char*, const char*> actions[] = {{"passbook", "Open passbook"},
                                                         {"applied", "Applied"},
                                                         {"sendAgain", "Not applied: send again"},
                                                         {"chargeAgain", "Charge again"},
                                                         {"moveToCredit", "Move to credit"},
                                                         {"sendRefillAgain", "Send again"},
                                                         {"letGo", "Let go"},
                                                         {"payRefund", "Pay refund"}};
  for (const auto& [name, label] : actions) {
    auto* b = new QPushButton(QLatin1String(label));
    b->setObjectName(QLatin1String(name));
    b->setMinimumHeight(40);  // a finger's height, as every button off the till
    const QString action = QLatin1String(name);
    // The action is copied into the lambda and again into the coroutine's parameter, since
    // actOnMove() goes on after this click handler has returned.
    connect(b, &QPushButton::clicked, this, [this, action] { actOnMove(action); });
    moveRow->addWidget(b);
    moveButtons_ << b;
  }
  moveRow->addStretch();
  banner->addLayout(moveRow);
  // setModel() gives the view a new selection model, so this connection has to come after it.
  // Setting another model later would leave the buttons deaf to the selection.
  connect(movesView_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { updateMoveButtons(); });
  movesBanner_->hide();
  column->addWidget(movesBanner_);

  stats_ = new QWidget;
  stats_->setObjectName(QStringLiteral("walletStats"));
  statsLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, stats_);
  statsLayout_->setContentsMargins(0, 0, 0, 0);
  statsLayout_->setSpacing(10);
  column->addWidget(stats_);

  body_ = new QStackedWidget;
  loadingPage_ = plainLabel(QStringLiteral("Loading..."), QStringLiteral("color:#9e9e9e;"));
  static_cast<QLabel*>(loadingPage_)->setAlignment(Qt::AlignCenter);
  body_->addWidget(loadingPage_);
  messagePage_ = new QWidget;
  auto* msg = new QVBoxLayout(messagePage_);
  msg->addStretch();
  bodyIcon_ = plainLabel({}, QStringLiteral("font-size:48px; color:#b39ddb;"));
  bodyIcon_->setAlignment(Qt::AlignCenter);
  msg->addWidget(bodyIcon_);
  bodyTitle_ = plainLabel({}, QStringLiteral("font-size:17px; font-weight:700; color:#455a64;"));
  bodyTitle_->setObjectName(QStringLiteral("walletBodyTitle"));
  bodyTitle_->setAlignment(Qt::AlignCenter);
  bodyTitle_->setWordWrap(true);
  msg->addWidget(bodyTitle_);
  bodyText_ = plainLabel({}, QStringLiteral("color:#78909c;"));
  bodyText_->setAlignment(Qt::AlignCenter);
  bodyText_->setWordWrap(true);
  msg->addWidget(bodyText_);
  auto* retry = new AppButton(QStringLiteral("Retry"));
  retry->setObjectName(QStringLiteral("retryWallets"));
  connect(retry, &QPushButton::clicked, this, [this] { ref_.read(walletProvider).fetchWallets(); });
  retry_ = retry;
  msg->addWidget(retry, 0, Qt::AlignHCenter);
  msg->addStretch();
  body_->addWidget(messagePage_);

  table_ = new QTableView;
  table_->setObjectName(QStringLiteral("walletTable"));
  // The model and its filter have the table as parent and go with it. The table sees only the
  // filter, so every index it reports has to be mapped back before holder() is asked.
  holdersModel_ = new WalletHoldersModel(table_);
  holdersFilter_ = new WalletHoldersFilter(table_);
  holdersFilter_->setSourceModel(holdersModel_);
  table_->setModel(holdersFilter_);
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  new RowKeys(table_);
  table_->setShowGrid(false);
  table_->setMouseTracking(true);
  table_->setStyleSheet(QStringLiteral("QTableView{background:white; border:1px solid #e0e0e0;}"
                                       "QTableView::item{border-bottom:1px solid #eeeeee; padding-left:8px;}"));
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // 984 in all, above the 850 the table keeps: a narrower window scrolls it sideways.
  // The first mark's column is wide enough for the "ACTIONS" title above it.
  const int widths[] = {120, 180, 150, 130, 170, 84, 40, 40, 70};
  // widths needs one entry for each column up to ColumnCount, nine now; a column added to the enum
  // without a width would make this loop read past the array. The last width is only a starting
  // value, as the last section stretches.
  for (int c = 0; c < WalletHoldersModel::ColumnCount; ++c) table_->setColumnWidth(c, widths[c]);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->horizontalHeader()->setMinimumSectionSize(40);
  // Rows of one height: thousands of holders are laid out without measuring each.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(58);
  auto* buttons = new RowButtonDelegate(table_);
  // Relies on Qr, Freeze, History and Refill standing next to each other in the enum. A column put
  // between them would get the button delegate too.
  for (int c = WalletHoldersModel::Qr; c <= WalletHoldersModel::Refill; ++c) table_->setItemDelegateForColumn(c, buttons);
  connect(buttons, &RowButtonDelegate::pressed, this, [this](const QModelIndex& index) {
    // A filtered row number is not a row of the holder list: if the filter keeps only source rows
    // 4 and 9, a press on the second shown row arrives as row 1 and maps to 9.
    const QModelIndex at = holdersFilter_->mapToSource(index);
    if (!at.isValid()) return;
    // A copy, because a refresh can replace the model's list while the dialog opened from here is
    // still waiting.
    const WalletCustomer w = holdersModel_->holder(at.row());
    switch (at.column()) {
      case WalletHoldersModel::Qr: showRechargePortalDialog(w); break;
      case WalletHoldersModel::Freeze: toggleFreeze(w); break;
      case WalletHoldersModel::History: showTransactionHistory(w); break;
      case WalletHoldersModel::Refill: showRefillDialog(w); break;
    }
  });
  // Only the columns before Qr open the passbook on a click. The others belong to the button
  // delegate; without this test a press on Refill would open the passbook as well.
  connect(table_, &QTableView::clicked, this, [this](const QModelIndex& index) {
    const QModelIndex at = holdersFilter_->mapToSource(index);
    if (at.isValid() && at.column() < WalletHoldersModel::Qr) showTransactionHistory(holdersModel_->holder(at.row()));
  });
  body_->addWidget(table_);
  column->addWidget(body_, 1);
  root->addWidget(page, 1);

  // The watch and the first rebuild() come last because rebuild() uses the banner, cards, table
  // and message widgets made above. The direct call shows the provider's present state without
  // waiting for its next change.
  watch(ref_, walletProvider, this, [this] { rebuild(); });
  rebuild();
  // The list is read again each time the screen opens.
  QTimer::singleShot(0, this, [this] { ref_.read(walletProvider).fetchWallets(); });
}

// The open moves are filled in whatever the state of the holder list, so they stay within reach
// while it loads or has failed. Data goes before an error: the error page appears only when there
// is no list to show.
void WalletScreen::rebuild() {
  fillMoves();
  const auto state = ref_.read(walletProvider).state();
  if (state.hasData()) {
    fillStats(state.value());
    fillTable(state.value());
  } else {
    // takeAt() hands the layout item over but leaves the card alive as a child of stats_, so both
    // have to be deleted.
    while (QLayoutItem* item = statsLayout_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    stats_->hide();
    // Emptied so that shownHolders() does not go on reporting the earlier holders behind the
    // loading or error page.
    holdersModel_->setHolders({});
    if (state.hasError()) {
      bodyIcon_->setText(QStringLiteral("\u26A0"));
      bodyTitle_->setText(QStringLiteral("Failed to load wallet list: ") + state.errorMessage());
      // An empty second line also makes bodyMessage() return the title alone.
      bodyText_->clear();
      retry_->show();
      body_->setCurrentWidget(messagePage_);
    } else {
      body_->setCurrentWidget(loadingPage_);
    }
  }
}

namespace {

// kMoveByHand: the row waits on something only a person can settle (its
// holder cannot be found, say), so "Applied" settles it by hand.
enum MoveRole { kMoveKind = Qt::UserRole + 1, kMoveKey, kMoveBody, kMoveByHand };

}  // namespace

// Gathers everything still open into one list, in a fixed order: unconfirmed refills, refunds
// owed, refunds and charges whose amount is not known yet, then refused moves. Each item carries a
// kind, the key the provider knows it by and the whole entry; updateMoveButtons() and actOnMove()
// work from these roles and not from the text.
void WalletScreen::fillMoves() {
  const WalletNotifier& wallets = ref_.read(walletProvider);
  const QString problem = wallets.journalProblem();
  journalProblem_->setText(problem);
  journalProblem_->setVisible(!problem.isEmpty());
  QList<QStandardItem*> rows;
  for (const QJsonObject& move : wallets.unconfirmedMoves()) {
    const QString when =
        shown_dates::longMoment(QDateTime::fromMSecsSinceEpoch(json::readWhole(move.value(QStringLiteral("created_at")), 0)));
    auto* item = new QStandardItem(shownText(QStringLiteral("%1 refill unconfirmed for %2 (%3): check the passbook"),
                                             {walletMoney(json::readReal(move.value(QStringLiteral("amount")), 0)),
                                              holderName(move), when}));
    item->setData(QStringLiteral("unconfirmed"), kMoveKind);
    item->setData(move.value(QStringLiteral("ref")).toString(), kMoveKey);
    item->setData(move.toVariantMap(), kMoveBody);
    rows << item;
  }
  for (const QJsonObject& owed : wallets.refundsOwed()) {
    QString text = shownText(QStringLiteral("Refund owed: %1 to %2 for bill %3"),
                             {walletMoney(json::readReal(owed.value(QStringLiteral("amount")), 0)), holderName(owed),
                              owed.value(QStringLiteral("bill")).toString()});
    const QString reason = owed.value(QStringLiteral("reason")).toString();
    if (!reason.isEmpty()) text += shownText(QStringLiteral(" (refused: %1)"), {reason});
    // One answer serves two ends: its text tells the user what the refund waits for, and its being
    // non-empty marks the row for settling by hand. An entry can carry both notes, first
    // "(refused: ...)" and then "(waiting: ...)".
    const QString unpayable = wallets.whyUnpayable(owed);
    if (!unpayable.isEmpty()) text += shownText(QStringLiteral(" (waiting: %1)"), {unpayable});
    auto* item = new QStandardItem(text);
    item->setData(QStringLiteral("refund"), kMoveKind);
    item->setData(!unpayable.isEmpty(), kMoveByHand);
    item->setData(owed.value(QStringLiteral("ref")).toString(), kMoveKey);
    item->setData(owed.toVariantMap(), kMoveBody);
    rows << item;
  }
  // Shared by refunds and charges that wait for their amount. The text names holder and bill but
  // no sum, and the row is always marked for settling by hand, so it offers "Applied" and no
  // payment.
  const auto addWaiting = [&](const QJsonObject& waiting, const QString& what) {
    QString text = shownText(what, {holderName(waiting), waiting.value(QStringLiteral("bill")).toString()}) +
                   shownText(QStringLiteral("; the amount is read from the passbook as soon as it can be"));
    const QString reason = waiting.value(QStringLiteral("reason")).toString();
    if (!reason.isEmpty()) text += shownText(QStringLiteral(" (waiting: %1)"), {reason});
    auto* item = new QStandardItem(text);
    item->setData(QStringLiteral("learning"), kMoveKind);
    item->setData(true, kMoveByHand);
    item->setData(waiting.value(QStringLiteral("ref")).toString(), kMoveKey);
    item->setData(waiting.toVariantMap(), kMoveBody);
    rows << item;
  };
  for (const QJsonObject& waiting : wallets.refundsToLearn())
    addWaiting(waiting, QStringLiteral("Refund pending: %1 for bill %2"));
  for (const QJsonObject& waiting : wallets.chargesToLearn())
    addWaiting(waiting, QStringLiteral("Charge pending: %1 for restored bill %2"));
  for (const NotDelivered& entry : wallets.refusedMoves()) {
    // The amount is kept in whole cents here, so it is divided first: 12550 becomes 125.5. These
    // rows leave kMoveByHand unset, which reads back as false.
    auto* item = new QStandardItem(shownText(QStringLiteral("Not delivered: %1, %2: %3"),
                                             {entry.what, walletMoney(double(entry.amountCents) / 100.0), entry.reason}));
    item->setData(QStringLiteral("refused"), kMoveKind);
    item->setData(entry.key, kMoveKey);
    item->setData(entry.body.toVariantMap(), kMoveBody);
    rows << item;
  }
  // The same rows leave the model and the selection as they are.
  bool same = rows.size() == movesModel_->rowCount();
  // A row counts as unchanged when its text and key both match. For a refund the refusal and the
  // waiting cause are part of the text, so a change in either is noticed and the row's roles are
  // replaced with it. Rows are compared only when both lists have the same length, which keeps
  // item(i) within the model.
  for (int i = 0; same && i < rows.size(); ++i)
    same = movesModel_->item(i)->text() == rows.at(i)->text() &&
           movesModel_->item(i)->data(kMoveKey) == rows.at(i)->data(kMoveKey);
  // Unused items still belong to this function and are deleted here; otherwise appendRow() gives
  // them to the model. After the deletion rows holds dead pointers, so only its emptiness may be
  // asked below.
  if (same) {
    qDeleteAll(rows);
  } else {
    movesModel_->clear();
    for (QStandardItem* item : rows) movesModel_->appendRow(item);
    // A refilled list selects its first row, so the buttons have something to act on at once.
    if (!rows.isEmpty()) movesView_->setCurrentIndex(movesModel_->index(0, 0));
  }
  movesBanner_->setVisible(!rows.isEmpty() || !problem.isEmpty());
  movesView_->setVisible(!rows.isEmpty());
  // Needed even when no row changed: actOnMove(), payRefund() and sendRefillAgain() clear
  // moveBusy_ and then call fillMoves(), counting on this to switch the buttons on again.
  updateMoveButtons();
}

// Picks the best name at hand: the listed holder's name, or the ID number if the name is blank;
// then, for an entry without ids, its phone or ID number; last the bare id. An unlisted entry with
// customer_id 7 and a phone gives "customer 7", while the same phone without any id gives the
// phone.
QString WalletScreen::holderName(const QJsonObject& move) const {
  const qint64 customerId = json::readWhole(move.value(QStringLiteral("customer_id")), 0);
  const qint64 walletId = json::readWhole(move.value(QStringLiteral("wallet_id")), 0);
  const QString phone = move.value(QStringLiteral("phone")).toString().trimmed();
  const QString idNo = move.value(QStringLiteral("id_no")).toString().trimmed();
  if (const auto w = ref_.read(walletProvider).holderNamedBy(move))
    return w->customerName.isEmpty() ? w->idNo : w->customerName;
  if (customerId <= 0 && walletId <= 0 && !(phone.isEmpty() && idNo.isEmpty())) return phone.isEmpty() ? idNo : phone;
  return customerId > 0 ? QStringLiteral("customer %1").arg(customerId) : QStringLiteral("wallet %1").arg(walletId);
}

// updateMoveButtons() only asks whether there is a result and actOnMove() opens it, so the
// passbook button is enabled by the same rule that finds the holder. A holder built from ids has
// no name filled in.
std::optional<WalletCustomer> WalletScreen::passbookHolder(const QJsonObject& move) const {
  if (auto w = ref_.read(walletProvider).holderNamedBy(move)) return w;
  // Not on the list: a customer or wallet id still names a passbook; a phone
  // or ID number nobody holds names none.
  WalletCustomer holder;
  holder.customerId = json::readWhole(move.value(QStringLiteral("customer_id")), 0);
  holder.id = json::readWhole(move.value(QStringLiteral("wallet_id")), 0);
  if (holder.customerId <= 0 && holder.id <= 0) return std::nullopt;
  return holder;
}

// Gives null for an unknown name. updateMoveButtons() uses the result unchecked, so each name it
// asks for has to be in the constructor's list of actions.
QPushButton* WalletScreen::moveButton(const QString& action) const {
  for (QPushButton* b : moveButtons_)
    if (b->objectName() == action) return b;
  return nullptr;
}

// Derives every button from the current row and moveBusy_. Without a row all the roles read as
// empty or false: passbook, "Applied" and "Not applied: send again" then stay visible but
// disabled, so the row of buttons does not vanish.
void WalletScreen::updateMoveButtons() {
  const QModelIndex at = movesView_->currentIndex();
  const QString kind = at.isValid() ? at.data(kMoveKind).toString() : QString();
  // This is the kind inside the stored entry, not the row's own kind. It splits the refused rows:
  // "pay" is a bill's charge, which can be charged again or moved to credit; anything else is
  // treated as a refill, which can be sent again or let go.
  const bool pay = at.data(kMoveBody).toMap().value(QStringLiteral("kind")).toString() == QLatin1String("pay");
  const bool unconfirmed = kind == QLatin1String("unconfirmed");
  const bool refused = kind == QLatin1String("refused");
  const bool refusedRefill = refused && !pay;
  // What waits on something only a person can settle is settled by hand; a
  // refund the back end refused (it may never take it) can also have been
  // paid outside the wallet, whether or not it can be paid into it again.
  const bool refusedRefund = kind == QLatin1String("refund") &&
                             !at.data(kMoveBody).toMap().value(QStringLiteral("reason")).toString().isEmpty();
  // A refund with no reason that can be paid offers only "Pay refund". With a refusal reason it
  // offers "Applied" beside it, and when it waits on something it offers "Applied" alone.
  const bool byHand = at.data(kMoveByHand).toBool() || refusedRefund;
  const bool payable = kind == QLatin1String("refund") && !at.data(kMoveByHand).toBool();
  moveButton(QStringLiteral("passbook"))
      ->setEnabled(!kind.isEmpty() && passbookHolder(QJsonObject::fromVariantMap(at.data(kMoveBody).toMap())));
  moveButton(QStringLiteral("applied"))->setEnabled(!moveBusy_ && (unconfirmed || byHand));
  moveButton(QStringLiteral("sendAgain"))->setEnabled(!moveBusy_ && unconfirmed);
  moveButton(QStringLiteral("chargeAgain"))->setEnabled(!moveBusy_ && refused && pay);
  moveButton(QStringLiteral("moveToCredit"))->setEnabled(!moveBusy_ && refused && pay);
  moveButton(QStringLiteral("payRefund"))->setEnabled(!moveBusy_ && payable);
  moveButton(QStringLiteral("payRefund"))->setVisible(payable);
  moveButton(QStringLiteral("applied"))->setVisible(unconfirmed || byHand || kind.isEmpty());
  moveButton(QStringLiteral("sendAgain"))->setVisible(unconfirmed || kind.isEmpty());
  for (const char* name : {"chargeAgain", "moveToCredit"}) moveButton(QLatin1String(name))->setVisible(refused && pay);
  for (const char* name : {"sendRefillAgain", "letGo"}) {
    moveButton(QLatin1String(name))->setVisible(refusedRefill);
    moveButton(QLatin1String(name))->setEnabled(!moveBusy_ && refusedRefill);
  }
}

// Runs one banner button on the current row. Key and entry are copied out first, because each
// later step may refill the model. A click while another action runs, or with no row chosen, does
// nothing.
QCoro::Task<void> WalletScreen::actOnMove(QString action) {
  QPointer<WalletScreen> self(this);
  const QModelIndex at = movesView_->currentIndex();
  if (!at.isValid() || moveBusy_) co_return;
  const QString key = at.data(kMoveKey).toString();
  const QJsonObject move = QJsonObject::fromVariantMap(at.data(kMoveBody).toMap());
  // Read before acting: settling a row refills the model, and `at` with it.
  const bool refund = at.data(kMoveKind).toString() == QLatin1String("refund") &&
                     !move.value(QStringLiteral("reason")).toString().isEmpty();
  const bool byHand = at.data(kMoveByHand).toBool() || refund;
  WalletNotifier& wallets = ref_.read(walletProvider);
  if (action == QLatin1String("passbook")) {
    if (const auto holder = passbookHolder(move)) showTransactionHistory(*holder);
    co_return;
  }
  // This branch and the next leave early because payRefund() and sendRefillAgain() open a dialog,
  // look after moveBusy_ and report their own outcome. The shared steps below would do that a
  // second time.
  if (action == QLatin1String("payRefund")) {
    co_await payRefund(key, move);
    co_return;
  }
  if (action == QLatin1String("sendRefillAgain")) {
    co_await sendRefillAgain(key, move);
    co_return;
  }
  // From here each path has to reach the reset below, or the buttons stay off for as long as the
  // screen is open.
  moveBusy_ = true;
  updateMoveButtons();
  // Starts as a success, so the branches that get only a yes or no overwrite it just on failure,
  // while the awaited charge and credit calls replace it whole.
  QVariantMap result{{QStringLiteral("success"), true}};
  QString done;
  // "Applied" means two things. For a row settled by hand it strikes the entry through
  // settleByHand(); for an unconfirmed refill it answers the open question with true. This test
  // has to come first, since the next one matches the same action.
  if (action == QLatin1String("applied") && byHand) {
    if (!wallets.settleByHand(key))
      result = {{QStringLiteral("success"), false}, {QStringLiteral("error"), QStringLiteral("The list could not be saved")}};
    done = refund
               // Only this till knows it: the passbook shows a refund paid
               // outside the wallet as one never paid.
               ? QStringLiteral("Refund for bill %1 recorded as paid outside the wallet; if the bill is restored on "
                                "this till, the wallet is charged for it once. Another till cannot see this payment")
                     .arg(move.value(QStringLiteral("bill")).toString())
               : QStringLiteral("Bill %1 recorded as settled").arg(move.value(QStringLiteral("bill")).toString());
  } else if (action == QLatin1String("applied")) {
    wallets.resolveUnconfirmed(key, true);
    done = QStringLiteral("Refill recorded as applied");
  } else if (action == QLatin1String("sendAgain")) {
    // The answer false says the refill did not arrive, and the delivery that follows tries the
    // pending moves right away instead of leaving them for later.
    wallets.resolveUnconfirmed(key, false);
    co_await wallets.deliverPendingMoves();
    // The list is looked at again after the delivery: an entry still under this key has not been
    // settled, so the user sees the warning about syncing later and not "Refill sent again".
    const auto still = money_moves::find(QLatin1String(money_moves::kWalletKey), key);
    if (still) result.insert(QStringLiteral("pending"), true);
    done = QStringLiteral("Refill sent again");
  } else if (action == QLatin1String("chargeAgain")) {
    result = co_await wallets.chargeAgain(key);
    done = QStringLiteral("Bill %1 charged to the wallet").arg(move.value(QStringLiteral("bill")).toString());
  } else if (action == QLatin1String("letGo")) {
    if (!wallets.letGo(key))
      result = {{QStringLiteral("success"), false}, {QStringLiteral("error"), QStringLiteral("The list could not be saved")}};
    done = QStringLiteral("Refill let go");
  } else if (action == QLatin1String("moveToCredit")) {
    result = co_await wallets.moveToCredit(key, ref_.read(ordersProvider));
    done = QStringLiteral("Bill %1 moved to credit").arg(move.value(QStringLiteral("bill")).toString());
  }
  // The screen may have been closed during one of the waits, and then no member may be touched.
  // The provider's work is done by this point either way.
  if (!self) co_return;
  // Cleared before fillMoves(), whose last step reads it; the other way round the buttons would be
  // drawn as still busy.
  moveBusy_ = false;
  fillMoves();
  showMoveResult(result, done);
}

// Turns a provider answer into one message. Failure is tested first, then pending, so an answer
// with both success and pending true gives the warning and never the done text.
void WalletScreen::showMoveResult(const QVariantMap& result, const QString& done) {
  if (!result.value(QStringLiteral("success")).toBool())
    SnackBar::show(this, result.value(QStringLiteral("error")).toString(), SnackBar::Kind::Error, 4000);
  else if (result.value(QStringLiteral("pending")).toBool())
    SnackBar::show(this, QStringLiteral("Saved on this device; will sync when online."), SnackBar::Kind::Warning, 4000);
  else
    SnackBar::show(this, done, SnackBar::Kind::Success, 4000);
}

// Asks for the password, then pays the owed amount through the provider. Both arguments are
// copies, because the row they came from may be gone from the model when the dialog closes.
QCoro::Task<void> WalletScreen::payRefund(QString ref, QJsonObject owed) {
  QPointer<WalletScreen> self(this);
  auto* dialog = new AppDialog(this, QStringLiteral("Pay refund"),
                               shownText(QStringLiteral("Refund %1 to %2 for bill %3 as a wallet refill."),
                                         {walletMoney(json::readReal(owed.value(QStringLiteral("amount")), 0)),
                                          holderName(owed), owed.value(QStringLiteral("bill")).toString()}));
  dialog->setObjectName(QStringLiteral("refundDialog"));
  auto* field = new QLineEdit;
  field->setObjectName(QStringLiteral("refundPassword"));
  field->setPlaceholderText(QStringLiteral("Accountant password"));
  field->setEchoMode(QLineEdit::Password);
  dialog->setBody(field);
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  dialog->addButton(QStringLiteral("Pay refund"), QDialog::Accepted, true);
  // The typed text is copied out at the moment of acceptance into a string that the handler and
  // this coroutine share. The field belongs to the dialog and may not outlive it, so it is not
  // read after the wait.
  auto password = std::make_shared<QString>();
  connect(dialog, &QDialog::accepted, dialog, [field, password] { *password = field->text(); });
  // One refund at a time: the buttons stay off while the dialog is open and the refill travels.
  moveBusy_ = true;
  updateMoveButtons();
  const int code = co_await openAndWait(dialog);
  if (!self) co_return;
  // Cancelling and accepting an empty password both give the buttons back without calling the
  // provider; only the second is told what was lacking.
  if (code != QDialog::Accepted || password->isEmpty()) {
    moveBusy_ = false;
    updateMoveButtons();
    if (code == QDialog::Accepted) SnackBar::show(this, QStringLiteral("Enter the accountant password"), SnackBar::Kind::Error, 4000);
    co_return;
  }
  // moveBusy_ stays set across this second wait, so the same refund cannot be started again from
  // the banner while it is being paid.
  const QVariantMap result = co_await ref_.read(walletProvider).payRefund(ref, *password);
  if (!self) co_return;
  moveBusy_ = false;
  fillMoves();
  showMoveResult(result, QStringLiteral("Refund of bill %1 paid").arg(owed.value(QStringLiteral("bill")).toString()));
}

// Opens the refill dialog for an entry the back end refused. The holder comes from the list when
// it is there; otherwise one is put together from the entry's ids and the name holderName() finds,
// which is also the name used in the closing message.
QCoro::Task<void> WalletScreen::sendRefillAgain(QString key, QJsonObject refill) {
  QPointer<WalletScreen> self(this);
  WalletCustomer holder;
  if (const auto listed = ref_.read(walletProvider).holderNamedBy(refill)) {
    holder = *listed;
  } else {
    holder.customerName = holderName(refill);
    holder.customerId = json::readWhole(refill.value(QStringLiteral("customer_id")), 0);
    holder.id = json::readWhole(refill.value(QStringLiteral("wallet_id")), 0);
  }
  auto* dialog = new RefillDialog(ref_, holder, this);
  // Has to come before the dialog opens, as it turns it from a new refill into the repeat of the
  // entry under this key.
  dialog->sendListedAgain(key);
  QPointer<RefillDialog> alive(dialog);
  // One resolution at a time: the buttons stay off while the dialog is open.
  moveBusy_ = true;
  updateMoveButtons();
  const int code = co_await openAndWait(dialog);
  if (!self) co_return;
  moveBusy_ = false;
  // The list is filled again after a cancel too, which also switches the buttons back on.
  fillMoves();
  // The answer lives in the dialog, so without it there is nothing to report; the banner is
  // already up to date by then.
  if (code != QDialog::Accepted || !alive) co_return;
  showMoveResult(alive->result(), QStringLiteral("Refill of %1 for %2 sent again")
                                      .arg(walletMoney(json::readReal(refill.value(QStringLiteral("amount")), 0)),
                                           holder.customerName));
}

// Builds one card and returns it without a parent; the layout it is added to takes it over. The
// object names given here are what statTexts() searches for.
QWidget* WalletScreen::buildStatCard(const QString& title, const QString& value, const QString& icon,
                                     const QString& colour, const QString& background) {
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("statCard"));
  // The style is tied to the card's object name. A plain rule would also reach the labels inside,
  // which are frames themselves, and draw a border round each.
  card->setStyleSheet(QStringLiteral("#statCard{background:white; border:1px solid #e0e0e0; border-radius:12px;}"));
  // Side by side they share whatever width there is; the screen switches to a column below 600.
  card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(14, 10, 14, 10);
  auto* glyph = plainLabel(icon, QStringLiteral("font-size:22px; color:%1; background:%2; border-radius:8px;").arg(colour, background));
  glyph->setFixedSize(44, 44);
  glyph->setAlignment(Qt::AlignCenter);
  row->addWidget(glyph);
  auto* texts = new QVBoxLayout;
  auto* t = plainLabel(shownText(title).toUpper(), QStringLiteral("color:#546e7a; font-size:12px; font-weight:600;"));
  t->setObjectName(QStringLiteral("statTitle"));
  texts->addWidget(t);
  auto* v = plainLabel(value, QStringLiteral("color:%1; font-size:20px; font-weight:700;").arg(colour));
  v->setObjectName(QStringLiteral("statValue"));
  texts->addWidget(v);
  row->addLayout(texts, 1);
  return card;
}

// Builds the cards anew from the full list, so the totals do not move while the user filters the
// table. Two holders with balances of 100 and 50.5 give 2 accounts and 150.5 available, even if
// the filter shows one of them.
void WalletScreen::fillStats(const QList<WalletCustomer>& all) {
  while (QLayoutItem* item = statsLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  double available = 0, recharged = 0;
  for (const WalletCustomer& w : all) {
    available += w.availableBalance;
    recharged += w.totalRecharged;
  }
  statsLayout_->addWidget(buildStatCard(QStringLiteral("Wallet Accounts"), QString::number(all.size()),
                                        QString::fromUtf8("\U0001F465"), QStringLiteral("#5e35b1"), QStringLiteral("#ede7f6")));
  statsLayout_->addWidget(buildStatCard(QStringLiteral("Total Available"), walletMoney(available),
                                        QString::fromUtf8("\U0001F45B"), QStringLiteral("#2e7d32"), QStringLiteral("#e8f5e9")));
  statsLayout_->addWidget(buildStatCard(QStringLiteral("Total Recharged"), walletMoney(recharged),
                                        QStringLiteral("\u2191"), QStringLiteral("#1565c0"), QStringLiteral("#e3f2fd")));
  stats_->show();
}

// Gives each card as title and value with a bar between them; the title is in capitals, as
// buildStatCard() made it. isHidden() is true only after an explicit hide, so the cards are
// reported even before the window itself is on screen.
QStringList WalletScreen::statTexts() const {
  QStringList out;
  if (stats_->isHidden()) return out;
  for (QFrame* card : stats_->findChildren<QFrame*>(QStringLiteral("statCard"), Qt::FindDirectChildrenOnly))
    out << card->findChild<QLabel*>(QStringLiteral("statTitle"))->text() + QLatin1Char('|') +
               card->findChild<QLabel*>(QStringLiteral("statValue"))->text();
  return out;
}

void WalletScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The width of the whole screen decides: at 600 the cards stand in a row, at 599 in a column.
  const auto direction = event->size().width() >= 600 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  if (statsLayout_->direction() == direction) return;
  statsLayout_->setDirection(direction);
  // The cards need a different height in the new direction, so the column around them has to ask
  // for it again.
  stats_->updateGeometry();
}

// The holders go in first, because showFiltered() counts the filtered rows straight away to choose
// between table and message.
void WalletScreen::fillTable(const QList<WalletCustomer>& all) {
  holdersModel_->setHolders(all);
  showFiltered();
}

// Applies filter_ and picks the page. No holders at all and no holder that matches look the same
// here and give the same message. Callers make sure that a list has been read, as this replaces
// whatever page is showing.
void WalletScreen::showFiltered() {
  holdersFilter_->setText(filter_);
  if (holdersFilter_->rowCount() == 0) {
    bodyIcon_->setText(QString::fromUtf8("\U0001F4B3"));
    bodyTitle_->setText(QStringLiteral("No Wallet Customers Found"));
    bodyText_->setText(QStringLiteral("Search for a customer by contact number above, tap their name, and assign an "
                                      "ID/Roll No to activate their wallet."));
    // Hidden because the same page serves the load error, which shows the button.
    retry_->hide();
    body_->setCurrentWidget(messagePage_);
    return;
  }
  body_->setCurrentWidget(table_);
}

// Walks the filter's rows from top to bottom, so the result has the order and the choice of rows
// the user sees.
QList<WalletCustomer> WalletScreen::shownHolders() const {
  QList<WalletCustomer> out;
  for (int r = 0; r < holdersFilter_->rowCount(); ++r)
    out << holdersModel_->holder(holdersFilter_->mapToSource(holdersFilter_->index(r, 0)).row());
  return out;
}

// Empty unless the message page is the one showing; texts left on it from an earlier message are
// not reported.
QString WalletScreen::bodyMessage() const {
  if (body_->currentWidget() != messagePage_) return {};
  return bodyText_->text().isEmpty() ? bodyTitle_->text() : bodyTitle_->text() + QLatin1Char('\n') + bodyText_->text();
}

// Returns an index of the filtered model, the one the table works with, so row counts shown rows.
// An unknown action or a row out of range gives an invalid index.
QModelIndex WalletScreen::actionIndex(int row, const QString& action) const {
  const std::pair<const char*, int> columns[] = {{"qr", WalletHoldersModel::Qr},
                                                 {"freeze", WalletHoldersModel::Freeze},
                                                 {"history", WalletHoldersModel::History},
                                                 {"refill", WalletHoldersModel::Refill}};
  for (const auto& [name, column] : columns)
    if (action == QLatin1String(name)) return holdersFilter_->index(row, column);
  return {};
}

// Does two things with each change of text: filters the loaded holders at once and starts a wider
// customer search, whose suggestions arrive later.
void WalletScreen::onSearchChanged(const QString& textNow) {
  moreHits_ = 0;
  const QString trimmed = textNow.trimmed();
  filter_ = trimmed.toLower();
  clear_->setVisible(!textNow.isEmpty() && !searching_);
  // Without this test typing during the first load or after a failure would replace that page with
  // "No Wallet Customers Found".
  if (ref_.read(walletProvider).state().hasData()) showFiltered();
  // Raised for an emptied field as well. If the search for "ann" left with ticket 5 and the text
  // is then erased, the ticket is 6 and the late answer is dropped instead of bringing suggestions
  // back under an empty field.
  const quint64 ticket = ++searchTicket_;
  if (trimmed.isEmpty()) {
    hits_.clear();
    searching_ = false;
    spinner_->hide();
    // The untrimmed text decides here: a field with only spaces starts no search, yet it still
    // holds something to clear.
    clear_->setVisible(!textNow.isEmpty());
    showSuggestions();
    return;
  }
  searching_ = true;
  spinner_->show();
  clear_->hide();
  search(textNow, ticket);
}

// Takes its text and ticket by value, since the field may hold something else by the time the
// answer comes. Several searches can be under way at once; the ticket picks the one that counts.
QCoro::Task<void> WalletScreen::search(QString textNow, quint64 ticket) {
  QPointer<WalletScreen> self(this);
  QList<QJsonObject> found;
  bool failed = false;
  // An exception is kept as a flag so that the ticket is still checked first: an older search that
  // fails must not hide the spinner of the newer one.
  try {
    found = co_await ref_.read(walletProvider).searchCustomers(textNow);
  } catch (const std::exception&) {
    failed = true;
  }
  // Only the answer to the latest text counts: an older one would replace newer suggestions.
  if (!self || ticket != searchTicket_) co_return;
  searching_ = false;
  spinner_->hide();
  clear_->setVisible(!search_->text().isEmpty());
  // A failed search shows no message and leaves hits_ and the suggestion list as they were; the
  // spinner is already off.
  if (failed) co_return;
  hits_ = found;
  // The count is kept in the provider and not in the answer, so it is fetched only once this
  // answer is known to be the latest.
  moreHits_ = ref_.read(walletProvider).localHitsMore();
  showSuggestions();
}

// Rebuilds the suggestion list from hits_, one row per hit and in the same order. The click
// handler depends on that, so a hit may not be skipped or sorted here.
void WalletScreen::showSuggestions() {
  suggestions_->clear();
  for (const QJsonObject& hit : hits_) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(8, 6, 8, 6);
    // Decides both the mark and the chip. A customer flagged as a wallet holder but without an ID
    // number gets the wallet look with nothing after "ID: ".
    const bool wallet = holdsWallet(hit);
    auto* disc = plainLabel(wallet ? QString::fromUtf8("\U0001F45B") : QString::fromUtf8("\U0001F464"),
                       wallet ? QStringLiteral("background:#ede7f6; border-radius:16px;")
                              : QStringLiteral("background:#eceff1; border-radius:16px;"));
    disc->setFixedSize(32, 32);
    disc->setAlignment(Qt::AlignCenter);
    h->addWidget(disc);
    auto* texts = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    const QString name = text(hit, "name", "full_name");
    top->addWidget(plainLabel(name.isEmpty() ? QStringLiteral("Unnamed") : name, QStringLiteral("font-weight:700;")));
    auto* chip = plainLabel(wallet ? QStringLiteral("ID: ") + text(hit, "id_no") : QStringLiteral("No ID (Click to Assign)"),
                       wallet ? QStringLiteral("background:#e8f5e9; color:#2e7d32; border-radius:8px; padding:1px 8px;")
                              : QStringLiteral("background:#fff3e0; color:#ef6c00; border-radius:8px; padding:1px 8px;"));
    chip->setObjectName(QStringLiteral("suggestionChip"));
    top->addWidget(chip);
    top->addStretch();
    texts->addLayout(top);
    texts->addWidget(plainLabel(QStringLiteral("Contact: ") + text(hit, "phone", "mobile_number"), QStringLiteral("color:#78909c;")));
    h->addLayout(texts, 1);
    h->addWidget(plainLabel(QStringLiteral("\u203A"), QStringLiteral("font-size:20px; color:#9e9e9e;")));
    // Giving the list as parent also appends the item. The list does not measure a widget placed
    // on an item, so the row's size is passed on by hand, and the height below is summed from the
    // same hints.
    auto* item = new QListWidgetItem(suggestions_);
    item->setSizeHint(row->sizeHint());
    suggestions_->setItemWidget(item, row);
  }
  // With no hits the count is ignored, so callers can close the list just by emptying hits_,
  // whatever moreHits_ still holds.
  if (!hits_.isEmpty() && moreHits_ > 0) {
    // The list stops at the first matches; the rest are counted, not built.
    auto* more = new QListWidgetItem(QStringLiteral("%1 more: type more of the name or number").arg(moreHits_), suggestions_);
    more->setFlags(Qt::NoItemFlags);
    more->setForeground(QColor(0x78, 0x90, 0x9c));
    more->setSizeHint(QSize(0, 32));
  }
  int height = 4;
  for (int i = 0; i < suggestions_->count(); ++i) height += suggestions_->item(i)->sizeHint().height();
  // The list is as tall as its rows, up to 250, and scrolls beyond that. Three rows of 52 give 4 +
  // 156 = 160; five would give 264 and are cut to 250.
  suggestions_->setFixedHeight(std::min(250, height));
  suggestions_->setVisible(!hits_.isEmpty());
}

QString WalletScreen::moreHitsText() const {
  const int n = suggestions_->count();
  // The extra line is known only by the list having more rows than there are hits, and it is
  // always the last one.
  return n > hits_.size() ? suggestions_->item(n - 1)->text() : QString();
}

// Opens the profile of a chosen suggestion and reads the wallets again once it closes. The hit has
// to be a copy: hits_, where it came from, is emptied a few lines below.
QCoro::Task<void> WalletScreen::handleCustomerSelection(QJsonObject hit) {
  QPointer<WalletScreen> self(this);
  search_->clearFocus();
  // Makes any search still under way stale, so its answer cannot open the suggestions again over
  // the profile. As search() then returns early, the spinner has to be switched off here.
  ++searchTicket_;
  searching_ = false;
  spinner_->hide();
  hits_.clear();
  showSuggestions();
  const QJsonValue idValue = hit.value(QStringLiteral("id"));
  const qint64 customerId = json::readWhole(idValue, 0);
  const QString idNo = text(hit, "id_no").trimmed();
  std::optional<Customer> customer;
  try {
    // The stored customer row is preferred to the hit, which carries only some of the fields. Ids
    // are compared as text, so it does not matter whether the row holds a number or a string.
    const QList<QVariantMap> rows = co_await DatabaseHelper::instance().getCustomers();
    for (const QVariantMap& row : rows)
      if (row.value(QStringLiteral("id")).toString() == QString::number(customerId)) {
        customer = Customer::fromMap(row);
        break;
      }
  } catch (const std::exception&) {
    customer.reset();
  }
  // Reached when the customer is not among the stored rows and also when reading them failed, so
  // the profile opens in both cases with what the hit knew.
  if (!customer) {
    Customer c;
    c.id = customerId;
    c.mobileNumber = text(hit, "phone", "mobile_number");
    c.fullName = text(hit, "name", "full_name");
    c.emailAddress = text(hit, "email", "email_address");
    c.idNo = idNo;
    c.rfidQrCode = text(hit, "rfid_qr_code");
    customer = c;
  }
  // Up to here only local values were used after the wait; the lines below need the screen and its
  // navigator.
  if (!self) co_return;
  // A warning only: the profile still opens, as that is where the ID number can be filled in.
  if (idNo.isEmpty())
    SnackBar::show(this, QStringLiteral("ID / Roll No is mandatory to qualify this customer for Wallet. Please fill the ID field."),
                   SnackBar::Kind::Warning, 4000);
  // Taken as a local reference so that neither the opener nor the builder below reaches the
  // navigator through this screen, which may close while the profile is open.
  Navigator& nav = nav_;
  if (profileOpener()) {
    co_await profileOpener()(nav, *customer);
  } else {
    // Built outside the await: GCC 12 destroys a builder made inside it twice.
    ProviderContainer& ref = ref_;
    // Captures the container by reference and the customer by value, and not the screen, so the
    // builder does not depend on this object.
    ScreenBuilder profile = [&ref, chosen = *customer](Navigator& n) -> QWidget* {
      return new CustomerProfileScreen(ref, n, chosen, true);
    };
    co_await nav.pushForResult(std::move(profile));
  }
  if (!self) co_return;
  {
    // With signals blocked onSearchChanged() does not run, so the lines after this block reset the
    // filter, the clear button and the suggestions by hand. The emptied filter_ reaches the table
    // with the next showFiltered().
    const QSignalBlocker block(search_);
    search_->clear();
  }
  filter_.clear();
  clear_->hide();
  hits_.clear();
  showSuggestions();
  co_await ref_.read(walletProvider).fetchWallets();
}

// Opens the refill dialog for one holder and reports how it ended. A cancel, or a screen closed in
// the meantime, ends it without a message.
QCoro::Task<void> WalletScreen::showRefillDialog(WalletCustomer holder) {
  QPointer<WalletScreen> self(this);
  auto* dialog = new RefillDialog(ref_, holder, this);
  QPointer<RefillDialog> alive(dialog);
  const int code = co_await openAndWait(dialog);
  if (code != QDialog::Accepted || !self) co_return;
  const double amount = alive ? alive->refilledAmount() : 0;
  // The dialog closes as accepted for a refill that was merely taken as well, so the answer it
  // keeps has to be asked whether the server has confirmed it.
  const bool pending = alive && alive->result().value(QStringLiteral("pending")).toBool();
  if (pending) {
    // Not confirmed by the server yet: saying "added" would claim more than is known.
    SnackBar::show(this, walletMoney(amount) + QStringLiteral(" refill for ") + holder.customerName +
                             QStringLiteral(" is waiting for the server's answer; check the passbook."),
                   SnackBar::Kind::Warning, 4000);
    co_return;
  }
  SnackBar::show(this, walletMoney(amount) + QStringLiteral(" added to ") + holder.customerName +
                           QStringLiteral("'s wallet successfully!"),
                 SnackBar::Kind::Success, 4000);
  // Reads the list again so that the row and the totals show the new balance. A pending refill has
  // returned before this point.
  co_await ref_.read(walletProvider).fetchWallets();
}

void WalletScreen::showRechargePortalDialog(std::optional<WalletCustomer> holder) {
  auto* dialog = new RechargePortalDialog(std::move(holder), this);
  // Not awaited, because nothing here depends on how the dialog ends.
  openAndWait(dialog);
}

// Asks first, then sends the opposite of the state the holder had when the row was pressed. The
// holder is a copy, so a refresh while the question is open cannot turn the request round. It does
// not read the list again itself.
QCoro::Task<void> WalletScreen::toggleFreeze(WalletCustomer holder) {
  QPointer<WalletScreen> self(this);
  const int code = co_await openAndWait(makeFreezeDialog(holder, this));
  if (code != QDialog::Accepted || !self) co_return;
  const QVariantMap result = co_await ref_.read(walletProvider).toggleFreeze(!holder.isFrozen, holder.id);
  if (!self) co_return;
  if (result.value(QStringLiteral("success")).toBool()) {
    const QString message = result.value(QStringLiteral("data")).toMap().value(QStringLiteral("message")).toString();
    // holder still has the old state: a card that was frozen has just been reactivated.
    const QString fallback = holder.isFrozen ? QStringLiteral("Card reactivated") : QStringLiteral("Card frozen");
    // A freeze that worked uses the error kind too, so the kind alone does not tell success from
    // failure; the text does.
    SnackBar::show(this, message.isEmpty() ? fallback : message,
                   holder.isFrozen ? SnackBar::Kind::Success : SnackBar::Kind::Error, 4000);
  } else {
    SnackBar::show(this, result.value(QStringLiteral("error")).toString(), SnackBar::Kind::Error, 4000);
  }
}

// The History mark, a click on a holder's row and the banner's passbook button all end here, so
// the passbook opens the same way from each.
void WalletScreen::showTransactionHistory(const WalletCustomer& holder) { openPassbook(ref_, holder, this); }

}  // namespace tallimor
